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
    static std::string emitNode(const VTMLNode& node, int depth);
};
