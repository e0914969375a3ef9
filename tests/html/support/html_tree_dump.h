// A node tree as text, one node per line indented two spaces per depth: `<tag a="v">` with the attributes
// sorted (an element's own text follows as ` "text"`), `"text"`, `{{expr}}`, `<!--text-->`, `<!text>`.
// Shared by the HTML tests and the benchmark's answer files.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "html/html_node.h"

inline void dumpHtmlNode(const HtmlNode& node, int depth, std::string& out)
{
    out.append(static_cast<size_t>(depth) * 2, ' ');
    switch (node.type) {
    case HtmlNode::Element: {
        std::vector<std::pair<std::string, std::string>> attributes(node.attributes.begin(), node.attributes.end());
        std::sort(attributes.begin(), attributes.end());
        out += '<' + node.tag;
        for (const auto& [name, value] : attributes)
            out += ' ' + name + "=\"" + value + '"';
        out += '>';
        if (!node.text.empty())
            out += " \"" + node.text + '"';
        break;
    }
    case HtmlNode::Text:
        out += node.isExpression ? "{{" + node.text + "}}" : '"' + node.text + '"';
        break;
    case HtmlNode::Comment:
        out += "<!--" + node.text + "-->";
        break;
    case HtmlNode::Declaration:
        out += "<!" + node.text + '>';
        break;
    }
    out += '\n';
    for (const HtmlNodePtr& child : node.children)
        dumpHtmlNode(*child, depth + 1, out);
}

inline std::string dumpHtmlTree(const HtmlNode& root)
{
    std::string out;
    dumpHtmlNode(root, 0, out);
    return out;
}
