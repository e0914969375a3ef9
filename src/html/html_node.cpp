#include "html/html_node.h"

#include <algorithm>
#include <cctype>

namespace {

std::string asciiLower(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

} // namespace

std::string HtmlNode::getAttr(std::string_view name) const
{
    const auto it = attributes.find(asciiLower(name));
    return it == attributes.end() ? std::string() : it->second;
}

bool HtmlNode::hasAttr(std::string_view name) const { return attributes.contains(asciiLower(name)); }

std::string HtmlNode::getStyle(std::string_view property) const
{
    const std::string key(property);
    if (const auto it = inlineStyles.find(key); it != inlineStyles.end())
        return it->second;
    for (const auto& [group, values] : sheetStyles) {
        if (const auto it = values.find(key); it != values.end())
            return it->second.value;
    }
    return {};
}

std::string HtmlNode::getTextContent() const
{
    if (type == Text)
        return text;
    if (type != Element)
        return {};
    std::string content = text;
    for (const HtmlNodePtr& child : children)
        content += child->getTextContent();
    return content;
}

HtmlNodePtr HtmlNode::closestTable() const
{
    for (HtmlNodePtr node = parent.lock(); node; node = node->parent.lock()) {
        if (node->tag == "table")
            return node;
    }
    return nullptr;
}

HtmlNodePtr HtmlNode::getRoot()
{
    HtmlNodePtr node = shared_from_this();
    while (HtmlNodePtr up = node->parent.lock())
        node = std::move(up);
    return node;
}
