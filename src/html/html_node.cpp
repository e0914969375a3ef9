#include "html/html_node.h"

#include <algorithm>
#include <cctype>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace {

std::string asciiLower(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

} // namespace

struct HtmlNode::Factory : HtmlNode
{
};

HtmlNodePtr HtmlNode::create() { return std::make_shared<Factory>(); }

HtmlNode::~HtmlNode()
{
    std::vector<HtmlNodePtr> pending(std::make_move_iterator(children.begin()), std::make_move_iterator(children.end()));
    children.clear();
    while (!pending.empty()) {
        HtmlNodePtr node = std::move(pending.back());
        pending.pop_back();
        // Its tree is going: a node kept by its widget must not keep that widget in turn. Let go first, so a
        // node whose widget held it dies here with the rest rather than in a nested destructor.
        node->holdWidget(false);
        // Only a node this loop owns alone would die here with its children: take them over first.
        if (node.use_count() == 1) {
            for (HtmlNodePtr& child : node->children)
                pending.push_back(std::move(child));
            node->children.clear();
        }
    }
}

void HtmlNode::setWidget(const std::shared_ptr<UIWidget>& widget)
{
    m_widget = widget;
    m_widgetHold = parent.expired() ? nullptr : widget;
}

void HtmlNode::holdWidget(bool strongly)
{
    if (strongly)
        m_widgetHold = m_widget.lock();
    else
        m_widgetHold.reset();
}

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
    // A fixed order whatever the hashing: the unconditional group first, then the state groups by name.
    if (const auto plain = sheetStyles.find("styles"); plain != sheetStyles.end()) {
        if (const auto it = plain->second.find(key); it != plain->second.end())
            return it->second.value;
    }
    const std::string* firstGroup = nullptr;
    const std::string* value = nullptr;
    for (const auto& [group, values] : sheetStyles) {
        if (const auto it = values.find(key); it != values.end() && (!firstGroup || group < *firstGroup)) {
            firstGroup = &group;
            value = &it->second.value;
        }
    }
    return value ? *value : std::string();
}

std::string HtmlNode::getTextContent() const
{
    if (type == Text)
        return text;
    if (type != Element)
        return {};
    std::string content = text;
    // Depth first in document order, without recursion.
    std::vector<std::pair<const HtmlNode*, size_t>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next == node->children.size()) {
            stack.pop_back();
            continue;
        }
        const HtmlNode* child = node->children[next++].get();
        if (child->type == Text)
            content += child->text;
        else if (child->type == Element) {
            content += child->text;
            stack.emplace_back(child, 0);
        }
    }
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

std::string HtmlNode::getAttrKeyword(std::string_view name) const
{
    const std::string value = getAttr(name);
    size_t begin = 0;
    size_t end = value.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(value[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(value[end - 1])))
        --end;
    return asciiLower(std::string_view(value).substr(begin, end - begin));
}

std::string HtmlNode::takeAttrKeyword(std::string_view name, std::unordered_set<std::string>& consumed) const
{
    if (!hasAttr(name))
        return {};
    consumed.insert(std::string(name));
    return getAttrKeyword(name);
}

void HtmlNode::registerElement(HtmlNode& root, const HtmlNodePtr& element)
{
    if (element->type != Element)
        return;
    if (!element->tag.empty() && element->tag != "root")
        root.tagIndex[asciiLower(element->tag)].push_back(element);
    if (const auto id = element->attributes.find("id"); id != element->attributes.end() && !id->second.empty())
        root.idIndex[id->second] = element;
    for (const std::string& name : element->classes)
        root.classIndex[name].push_back(element);
}

namespace {

using IndexLists = std::unordered_map<std::string, HtmlNode::IndexList>;
using LeavingElements = absl::flat_hash_map<std::string, absl::flat_hash_set<const HtmlNode*>>;

// Filters each list once, however many of its elements leave: removing them one by one would cost a pass
// over the list each.
void dropFromIndexLists(IndexLists& index, const LeavingElements& leaving)
{
    for (const auto& [key, elements] : leaving) {
        const auto found = index.find(key);
        if (found == index.end())
            continue;
        found->second.erase_if([&elements](const std::weak_ptr<HtmlNode>& entry) {
            const HtmlNodePtr node = entry.lock();
            return !node || elements.contains(node.get());
        });
    }
}

// Drops the one entry of `element` from the list under `key`, searched from both ends: elements taken out
// one by one in document order, or against it, are found in a few steps.
void dropFromIndexList(IndexLists& index, const std::string& key, const HtmlNodePtr& element)
{
    const auto found = index.find(key);
    if (found == index.end())
        return;
    HtmlNode::IndexList& list = found->second;
    const auto entry = list.find_from_ends([&element](const std::weak_ptr<HtmlNode>& candidate) {
        return !candidate.owner_before(element) && !element.owner_before(candidate);
    });
    if (entry != list.end())
        list.erase(entry);
}

// The elements leaving a root's indexes: a few are dropped one by one from the nearer end of their lists,
// more are gathered per list and dropped with one pass per list.
class IndexRemoval
{
public:
    explicit IndexRemoval(HtmlNode& root) : m_root(root) {}

    void add(const HtmlNodePtr& element)
    {
        if (element->type != HtmlNode::Element)
            return;
        // An id entry that points to another element stays.
        if (const auto id = element->attributes.find("id"); id != element->attributes.end() && !id->second.empty()) {
            if (const auto found = m_root.idIndex.find(id->second);
                found != m_root.idIndex.end() && found->second.lock() == element)
                m_root.idIndex.erase(found);
        }
        m_elements.push_back(element);
    }

    void apply()
    {
        if (m_elements.size() <= OneByOneLimit) {
            for (const HtmlNodePtr& element : m_elements) {
                if (!element->tag.empty() && element->tag != "root")
                    dropFromIndexList(m_root.tagIndex, asciiLower(element->tag), element);
                for (const std::string& name : element->classes)
                    dropFromIndexList(m_root.classIndex, name, element);
            }
            return;
        }
        LeavingElements byTag;
        LeavingElements byClass;
        for (const HtmlNodePtr& element : m_elements) {
            if (!element->tag.empty() && element->tag != "root")
                byTag[asciiLower(element->tag)].insert(element.get());
            for (const std::string& name : element->classes)
                byClass[name].insert(element.get());
        }
        dropFromIndexLists(m_root.tagIndex, byTag);
        dropFromIndexLists(m_root.classIndex, byClass);
    }

private:
    // Past this many elements a pass over each list costs less than a search per element.
    static constexpr size_t OneByOneLimit = 8;

    HtmlNode& m_root;
    std::vector<HtmlNodePtr> m_elements;
};

template<typename Visit>
void visitSubtree(const HtmlNodePtr& top, Visit&& visit)
{
    std::vector<HtmlNodePtr> stack{top};
    while (!stack.empty()) {
        HtmlNodePtr node = std::move(stack.back());
        stack.pop_back();
        visit(node);
        for (const HtmlNodePtr& child : node->children)
            stack.push_back(child);
    }
}

} // namespace

void HtmlNode::unregisterElement(HtmlNode& root, const HtmlNodePtr& element)
{
    IndexRemoval removal(root);
    removal.add(element);
    removal.apply();
}

void HtmlNode::registerIds(const HtmlNodePtr& subtree)
{
    const HtmlNodePtr root = getRoot();
    if (subtree)
        visitSubtree(subtree, [&root](const HtmlNodePtr& node) { registerElement(*root, node); });
}

void HtmlNode::unregisterIds(const HtmlNodePtr& subtree)
{
    if (!subtree)
        return;
    unregisterSubtrees(std::span<const HtmlNodePtr>(&subtree, 1));
}

void HtmlNode::unregisterSubtrees(std::span<const HtmlNodePtr> subtrees)
{
    const HtmlNodePtr root = getRoot();
    if (root->idIndex.empty() && root->tagIndex.empty() && root->classIndex.empty())
        return;
    IndexRemoval removal(*root);
    for (const HtmlNodePtr& subtree : subtrees) {
        if (subtree)
            visitSubtree(subtree, [&removal](const HtmlNodePtr& node) { removal.add(node); });
    }
    removal.apply();
}

void HtmlNode::invalidatePositions()
{
    childPositionsFilled = true;
    invalidatePositionsAfterEdit();
}

void HtmlNode::invalidatePositionsAfterEdit()
{
    if (childPositionsFilled) {
        for (const HtmlNodePtr& child : children) {
            child->elementIndex = -1;
            child->typeIndex = -1;
        }
        childPositionsFilled = false;
    }
    elementIndex = -1;
    typeIndex = -1;
    for (HtmlNodePtr node = parent.lock(); node; node = node->parent.lock()) {
        node->elementIndex = -1;
        node->typeIndex = -1;
    }
}

bool HtmlNode::isDescendantOf(const HtmlNode* node) const
{
    if (!node)
        return false;
    if (node == this)
        return true;
    for (HtmlNodePtr up = parent.lock(); up; up = up->parent.lock()) {
        if (up.get() == node)
            return true;
    }
    return false;
}
