/*
 * Each query reads only the node, its parent's list of children, and the node's style and
 * attributes. The local helpers test a byte for HTML white space and turn an attribute's text into
 * a bounded span.
 */
#include "ui/html_node_queries.h"

#include <algorithm>
#include <string>

#include "core/string_utils.h"

namespace {

bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The parsed value is clamped in 64 bits before it is narrowed to int. So "5000" gives 1000, and
// "0" or a negative value gives 1.
int readSpan(const std::string& value)
{
    return static_cast<int>(std::clamp<int64_t>(stdext::parseRoundedInt(value), 1, MaxHtmlSpan));
}

} // namespace

bool isInlineHtmlNode(const HtmlNodePtr& node)
{
    if (!node)
        return false;
    if (node->type == HtmlNode::Text)
        return true;
    if (node->type != HtmlNode::Element)
        return false;
    const std::string display = node->getStyle("display");
    // "inline", "inline-block" and "inline-table" all count as inline; "block" and "flex" do not.
    return display.empty() || (display.size() >= 6 && display.starts_with("inline"));
}

std::pair<bool, bool> inlineSpaceJoins(const HtmlNodePtr& node, std::string_view text)
{
    if (!node || text.empty())
        return {false, false};
    const HtmlNodePtr parent = node->parent.lock();
    if (!parent)
        return {false, false};
    // This is a linear search of the parent's children. A node that its parent no longer lists is
    // treated as detached.
    const auto it = std::find(parent->children.begin(), parent->children.end(), node);
    if (it == parent->children.end())
        return {false, false};
    // Each end is judged only by its own neighbour. For " a", leading is true when the previous
    // sibling is a text node, even if the next sibling is a block element.
    const bool leading = isHtmlSpace(text.front()) && it != parent->children.begin() && isInlineHtmlNode(*(it - 1));
    const bool trailing = isHtmlSpace(text.back()) && it + 1 != parent->children.end() && isInlineHtmlNode(*(it + 1));
    return {leading, trailing};
}

int readHtmlSpanAttribute(const HtmlNodePtr& node, std::string_view name, std::string_view fallback)
{
    if (!node)
        return 1;
    if (const std::string value = node->getAttr(name); !value.empty())
        return readSpan(value);
    if (!fallback.empty()) {
        if (const std::string value = node->getAttr(fallback); !value.empty())
            return readSpan(value);
    }
    return 1;
}
