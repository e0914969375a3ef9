// Reads VTML text into a document: indentation by two spaces, "tag: value" lines, list items, null nodes,
// inline lists, block texts, URL keys and comments; then resolves the "&" variables. One parser per
// document (VTMLDocument::parse makes it); nothing is shared between parses.
#pragma once

#include <iosfwd>
#include <string>
#include <unordered_map>

#include "core/vtml_document.h"

class VTMLParser
{
public:
    VTMLParser(VTMLDocumentPtr document, std::istream& in, const VTMLVariables& outerVariables);

    // Reads every line into the document, then resolves its variables. Throws VTMLException naming the
    // document's source and the line, also for nesting deeper than VTMLNode::MaxDepth levels.
    void parse();

    // Resolves the "&" definitions and "$" references below `node` with `scope` visible (scope is only read).
    // Problems are logged, never thrown. With a document given, the node's own definitions also become the
    // document's global variables.
    static void resolveVariables(const VTMLNodePtr& node, const VTMLVariables& scope,
                                 VTMLDocument* document = nullptr);

private:
    // `level` is the node's level below the node the resolution started at; children deeper than
    // VTMLNode::MaxDepth are logged and left as they are.
    static void resolveVariablesAt(const VTMLNodePtr& node, const VTMLVariables& scope, VTMLDocument* document,
                                   int level);
    // The next line without its line feed; false at the end of the input.
    bool nextLine(std::string& line);
    // The next nextLine returns `line` again.
    void putBack(std::string line);
    void handleLine(const std::string& line);
    void parseNodeLine(std::string text);
    // The text of the following lines deeper than the current depth.
    std::string readBlock(const std::string& header);
    [[noreturn]] void fail(std::string_view error) const;

    VTMLDocumentPtr m_document;
    std::istream& m_in;
    const VTMLVariables& m_outerVariables;
    int m_currentDepth = 0;
    int m_lineNumber = 0;
    VTMLNodePtr m_currentParent;
    VTMLNodePtr m_previousNode;
    // Node -> its parent, for going up levels.
    std::unordered_map<const VTMLNode*, VTMLNodePtr> m_parents;
    std::string m_pendingLine;
    bool m_hasPendingLine = false;
};
