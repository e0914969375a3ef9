// Inserting, moving and removing nodes while keeping the sibling links, the document indexes and the
// cached positions right.
#include <algorithm>

#include "core/logger.h"
#include "html/html_node.h"

namespace {

void unlinkFromSiblings(HtmlNode& child)
{
    const HtmlNodePtr before = child.prev.lock();
    const HtmlNodePtr after = child.next.lock();
    if (before)
        before->next = after;
    if (after)
        after->prev = before;
    child.parent.reset();
    child.prev.reset();
    child.next.reset();
}

} // namespace

void HtmlNode::insertChild(const HtmlNodePtr& childRef, size_t index)
{
    if (!childRef)
        return;
    // A copy: the caller's pointer may be an entry of the old parent's list, which the removal below erases.
    const HtmlNodePtr child = childRef;
    const HtmlNodePtr self = shared_from_this();
    if (isDescendantOf(child.get())) {
        g_logger.warning("cannot insert the HTML node <{}> into itself or one of its descendants", child->tag);
        return;
    }
    index = std::min(index, children.size());
    if (const HtmlNodePtr oldParent = child->parent.lock()) {
        oldParent->removeChild(child);
        if (oldParent == self)
            index = std::min(index, children.size());
    }
    if (!children.empty()) {
        if (index > 0) {
            child->prev = children[index - 1];
            children[index - 1]->next = child;
        }
        if (index < children.size()) {
            child->next = children[index];
            children[index]->prev = child;
        }
    }
    child->parent = self;
    child->holdWidget(true);
    // Its positions were counted among its former siblings.
    child->elementIndex = -1;
    child->typeIndex = -1;
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), child);
    registerIds(child);
    invalidatePositionsAfterEdit();
}

void HtmlNode::removeChild(const HtmlNodePtr& child)
{
    if (!child)
        return;
    // From both ends: children taken out one by one in document order, or against it, are found at once.
    const auto it = children.find_from_ends([&child](const HtmlNodePtr& entry) { return entry == child; });
    if (it == children.end())
        return;
    child->unregisterIds(child);
    // Kept alive past the erase: the caller's pointer may be the list entry itself.
    const HtmlNodePtr removed = child;
    unlinkFromSiblings(*removed);
    removed->holdWidget(false);
    children.erase(it);
    invalidatePositionsAfterEdit();
}

void HtmlNode::remove()
{
    const HtmlNodePtr self = shared_from_this();
    if (const HtmlNodePtr owner = parent.lock())
        owner->removeChild(self);
}

void HtmlNode::detachAllChildren()
{
    if (children.empty())
        return;
    const HtmlNodePtr self = shared_from_this();
    unregisterSubtrees(children);
    for (const HtmlNodePtr& child : children) {
        child->parent.reset();
        child->prev.reset();
        child->next.reset();
        child->holdWidget(false);
    }
    children.clear();
    invalidatePositions();
}

bool HtmlNode::removeAttr(std::string_view name)
{
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return attributes.erase(key) > 0;
}
