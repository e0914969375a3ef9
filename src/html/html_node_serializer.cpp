// Writing a node back as HTML text.
#include "html/html_node.h"
#include "html/html_vocabulary.h"

namespace {

void appendEscaped(std::string& out, std::string_view text, bool attributeValue)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': attributeValue ? out += c : out += "&lt;"; break;
        case '>': attributeValue ? out += c : out += "&gt;"; break;
        case '"': attributeValue ? out += "&quot;" : out += c; break;
        default: out += c; break;
        }
    }
}

void appendText(std::string& out, std::string_view text, bool raw)
{
    if (raw)
        out += text;
    else
        appendEscaped(out, text, false);
}

// The parser decodes references before it looks for the braces, so the text is escaped as text is; a closing
// brace at its end is kept apart from the closing pair, which the parser would otherwise find one early.
void appendExpression(std::string& out, std::string_view text)
{
    out += "{{";
    appendEscaped(out, text, false);
    out += text.ends_with('}') ? " }}" : "}}";
}

void serialize(const HtmlNode& node, int depth, bool rawText, std::string& out)
{
    if (depth > HtmlNode::MaxSerializedDepth)
        return;
    switch (node.type) {
    case HtmlNode::Text:
        if (node.isExpression)
            appendExpression(out, node.text);
        else
            appendText(out, node.text, rawText);
        return;
    case HtmlNode::Comment:
        out += "<!--" + node.text + "-->";
        return;
    case HtmlNode::Declaration:
        out += "<!" + node.text + ">";
        return;
    case HtmlNode::Element:
        break;
    }
    if (node.tag == "root") {
        for (const HtmlNodePtr& child : node.children)
            serialize(*child, depth + 1, false, out);
        return;
    }
    out += '<' + node.tag;
    for (const auto& [name, value] : node.attributes) {
        out += ' ' + name;
        if (!value.empty()) {
            out += "=\"";
            appendEscaped(out, value, true);
            out += '"';
        }
    }
    if (node.children.empty() && node.text.empty()) {
        out += " />";
        return;
    }
    out += '>';
    const bool raw = isHtmlRawScanElement(node.tag);
    for (const HtmlNodePtr& child : node.children)
        serialize(*child, depth + 1, raw, out);
    appendText(out, node.text, raw);
    out += "</" + node.tag + '>';
}

} // namespace

std::string HtmlNode::toHtml() const
{
    std::string out;
    serialize(*this, 0, false, out);
    return out;
}
