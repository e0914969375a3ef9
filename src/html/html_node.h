// HtmlNode: one node of an HTML document tree (an element, a text, a comment or a declaration), with the
// document indexes kept on the root and the style values the cascade stores. A parent owns its children;
// parent and sibling links are weak. A node and the widget built for it hold each other strongly until the
// widget is destroyed. Made only through create(), so every node can hand out a shared pointer to itself.
//
// Threads: the logic thread only (the thread that runs Lua and the UI).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class UIWidget;
class HtmlNode;
using HtmlNodePtr = std::shared_ptr<HtmlNode>;

// A declaration a style sheet gave a node: its value, the html id of the widget that handed it down by
// inheritance (empty when a rule set it), and the rule's "!important" and "*" marks.
struct HtmlStyleValue
{
    std::string value;
    std::string source;
    bool important = false;
    bool universal = false;
};

class HtmlNode : public std::enable_shared_from_this<HtmlNode>
{
public:
    enum NodeType : int32_t
    {
        Element = 0,
        Text = 1,
        Comment = 2,
        Declaration = 3
    };

    static HtmlNodePtr create() { return HtmlNodePtr(new HtmlNode()); }
    HtmlNode(const HtmlNode&) = delete;
    HtmlNode& operator=(const HtmlNode&) = delete;

    // The attribute's value (name lower-cased first); empty when absent.
    std::string getAttr(std::string_view name) const;
    bool hasAttr(std::string_view name) const;
    // The inline value of the property, else the first style-sheet group's that holds it, else empty.
    std::string getStyle(std::string_view property) const;
    // A text's text; an element's own text followed by its children's text content.
    std::string getTextContent() const;
    // The nearest ancestor tagged "table", or null.
    HtmlNodePtr closestTable() const;
    // The topmost ancestor; throws std::bad_weak_ptr for a node not owned by a shared pointer.
    HtmlNodePtr getRoot();

    bool hovered = false;
    bool focused = false;
    bool active = false;
    NodeType type = Element;
    std::string tag;
    std::unordered_map<std::string, std::string> attributes;
    std::vector<std::string> classes;
    std::vector<HtmlNodePtr> children;
    std::string text;
    std::weak_ptr<HtmlNode> parent;
    std::weak_ptr<HtmlNode> prev;
    std::weak_ptr<HtmlNode> next;
    // Document indexes, used on the root only.
    std::unordered_map<std::string, std::weak_ptr<HtmlNode>> idIndex;
    std::unordered_map<std::string, std::vector<std::weak_ptr<HtmlNode>>> classIndex;
    std::unordered_map<std::string, std::vector<std::weak_ptr<HtmlNode>>> tagIndex;
    // Per group ("styles", "$state", "$!state"): property to value.
    std::unordered_map<std::string, std::map<std::string, HtmlStyleValue>> sheetStyles;
    std::unordered_map<std::string, std::map<std::string, std::string>> inheritedStyles;
    std::map<std::string, std::string> inlineStyles;
    std::shared_ptr<UIWidget> widget;
    int32_t elementIndex = -1;
    int32_t typeIndex = -1;
    bool isExpression = false;
    bool attributesApplied = false;

private:
    HtmlNode() = default;
};
