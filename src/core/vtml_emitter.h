// Writes VTML trees back as text that the parser reads again. Stateless; any thread (one tree at a time).
#pragma once

#include <string>

class VTMLNode;

class VTMLEmitter
{
public:
    // The node's line at `depth` (two spaces a level) and its subtree, children one level deeper, lines
    // joined by line feeds without a final one. A negative depth leaves the node's own line out. A tree
    // nested deeper than VTMLNode::MaxDepth throws VTMLException: the parser would refuse its text.
    //
    // A value is written as its text cast: on the node's line, or as a block when it spans several lines.
    // A value that would read back from that form as something else (blanks at its ends, "~", "[a]", "|",
    // "$name", a text in double quotes, a block with blank lines or with entries below it) is written in
    // double quotes with escapes instead, or, when the quotes cannot hold it either, as a block.
    static std::string emitNode(const VTMLNode& node, int depth);

    // Why the node's own value (its text cast) would not read back from the emitted text as the same
    // text, say "it would read back as a list, and quoting cannot hold its backslash sequences"; empty
    // when it reads back. Null nodes and empty values always read back.
    static std::string valueProblem(const VTMLNode& node);
};
