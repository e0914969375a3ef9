// HtmlNode: one node of an HTML document tree (an element, a text, a comment or a declaration), with the
// document indexes kept on the root and the style values the cascade stores. A parent owns its children;
// parent and sibling links are weak. The widget built for a node always holds the node; the node holds its
// widget strongly only while it is in a tree (a document keeps its widgets), weakly once out of one, so a
// removed pair goes with the last outside reference to it. Made only through create(), so every node can
// hand out a shared pointer to itself.
//
// Threads: the logic thread only (the thread that runs Lua and the UI).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/two_ended_vector.h"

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

    // A new element with an empty tag; the node and its reference count share one allocation.
    static HtmlNodePtr create();
    HtmlNode(const HtmlNode&) = delete;
    HtmlNode& operator=(const HtmlNode&) = delete;
    // Releases the subtree without recursing, so a deeply nested document cannot exhaust the stack.
    ~HtmlNode();

    // The attribute's value (name lower-cased first); empty when absent.
    std::string getAttr(std::string_view name) const;
    bool hasAttr(std::string_view name) const;
    // The inline value of the property, else the style sheets' unconditional value, else the value of the
    // first state group (by name) that holds it, else empty.
    std::string getStyle(std::string_view property) const;
    // A text's text; an element's own text followed by its children's text content.
    std::string getTextContent() const;
    // The nearest ancestor tagged "table", or null.
    HtmlNodePtr closestTable() const;
    // The topmost ancestor; throws std::bad_weak_ptr for a node not owned by a shared pointer.
    HtmlNodePtr getRoot();
    // The attribute's value trimmed and ASCII-lower-cased (for presentational attributes).
    std::string getAttrKeyword(std::string_view name) const;
    // As getAttrKeyword, and records the name in `consumed` when the attribute exists; empty when it does not.
    std::string takeAttrKeyword(std::string_view name, std::unordered_set<std::string>& consumed) const;

    // Lists every element of `subtree` in the indexes of this node's root (a later id replaces an earlier).
    void registerIds(const HtmlNodePtr& subtree);
    // Drops every element of `subtree` from the indexes of this node's root; nothing for a null subtree.
    void unregisterIds(const HtmlNodePtr& subtree);
    // As unregisterIds for each subtree: a few elements are looked up from the nearer end of each list they
    // are in, more with one pass over each index list for all of them.
    void unregisterSubtrees(std::span<const HtmlNodePtr> subtrees);
    // Clears the cached positions of the children, of this node and of its ancestors after a child change.
    void invalidatePositions();
    // As invalidatePositions, but walks the children only when the matcher has filled their positions since
    // the last clearing: edits one after another then cost one walk, not one each.
    void invalidatePositionsAfterEdit();
    // Lists one element (not "root", not a non-element) under its tag, id and classes in `root`'s indexes.
    static void registerElement(HtmlNode& root, const HtmlNodePtr& element);
    static void unregisterElement(HtmlNode& root, const HtmlNodePtr& element);

    // The first node below this one that the selector list selects; pieces are tried in order, so with
    // "a, b" an "a" wins over an earlier "b". Never this node itself.
    HtmlNodePtr querySelector(std::string_view selectors);
    // Every node below this one that the selector list selects, once each: grouped by piece, in the order
    // the candidates are found within a piece.
    std::vector<HtmlNodePtr> querySelectorAll(std::string_view selectors);
    // Lookups in the document's indexes (exact names; the tag is lower-cased first).
    HtmlNodePtr getElementById(std::string_view id);
    std::vector<HtmlNodePtr> getElementsByClassName(std::string_view name);
    std::vector<HtmlNodePtr> getElementsByTagName(std::string_view tag);
    // True when `node` is this node or one of its ancestors.
    bool isDescendantOf(const HtmlNode* node) const;

    // The widget built for the node, or null: none was built, or the node left its tree and nothing else
    // kept the widget.
    std::shared_ptr<UIWidget> getWidget() const { return m_widgetHold ? m_widgetHold : m_widget.lock(); }
    bool hasWidget() const { return m_widgetHold || !m_widget.expired(); }
    // Binds the widget (null unbinds): held strongly while the node has a parent, weakly otherwise.
    void setWidget(const std::shared_ptr<UIWidget>& widget);

    // Edits (html_node_edits). A child that has a parent leaves it first; the indexes of the documents
    // involved and the cached positions follow. The index is clamped to the children (counted without the
    // child when it moves within this node). Inserting this node or one of its ancestors is refused with a
    // warning: the tree would loop. A removed node keeps its subtree; it holds its widget weakly from then on,
    // and strongly again once inserted.
    // Throw std::bad_weak_ptr for a node that no shared pointer owns.
    void insertChild(const HtmlNodePtr& child, size_t index);
    void appendChild(const HtmlNodePtr& child) { insertChild(child, children.size()); }
    void prependChild(const HtmlNodePtr& child) { insertChild(child, 0); }
    // Nothing when `child` is not one of the children.
    void removeChild(const HtmlNodePtr& child);
    // Takes this node out of its parent; nothing without one.
    void remove();
    void detachAllChildren();
    // Erases the attribute (name lower-cased first); true when it was there.
    bool removeAttr(std::string_view name);

    // The outer HTML of the node (html_node_serializer). Text and attribute values are escaped, script and
    // style text and {{ }} expressions are not; nesting deeper than MaxSerializedDepth is left out.
    std::string toHtml() const;
    static constexpr int MaxSerializedDepth = 256;

    bool hovered = false;
    bool focused = false;
    bool active = false;
    NodeType type = Element;
    std::string tag;
    std::unordered_map<std::string, std::string> attributes;
    std::vector<std::string> classes;
    // Children often leave one by one from either end: the list takes them out there in O(1).
    stdext::two_ended_vector<HtmlNodePtr> children;
    std::string text;
    std::weak_ptr<HtmlNode> parent;
    std::weak_ptr<HtmlNode> prev;
    std::weak_ptr<HtmlNode> next;
    // Document indexes, used on the root only.
    std::unordered_map<std::string, std::weak_ptr<HtmlNode>> idIndex;
    using IndexList = stdext::two_ended_vector<std::weak_ptr<HtmlNode>>;
    std::unordered_map<std::string, IndexList> classIndex;
    std::unordered_map<std::string, IndexList> tagIndex;
    // Per group ("styles", "$state", "$!state"): property to value.
    std::unordered_map<std::string, std::map<std::string, HtmlStyleValue>> sheetStyles;
    std::unordered_map<std::string, std::map<std::string, std::string>> inheritedStyles;
    std::map<std::string, std::string> inlineStyles;
    int32_t elementIndex = -1;
    int32_t typeIndex = -1;
    // Some child may hold a filled elementIndex or typeIndex.
    bool childPositionsFilled = false;
    bool isExpression = false;
    bool attributesApplied = false;

private:
    struct Factory;
    HtmlNode() = default;
    // Holds the bound widget strongly (in a tree) or only weakly (out of one).
    void holdWidget(bool strongly);

    std::weak_ptr<UIWidget> m_widget;
    // The bound widget while the node is in a tree, else null.
    std::shared_ptr<UIWidget> m_widgetHold;
};
