/*
 * Implements the VTML tree node: creation, child lookup that hides null children, adding by the
 * unique rule, deep and shallow copies, merges and value conversion. addChild is where the unique
 * rule is applied, and clone, copy and both merges all add children through it, so deep copies and
 * merges pass through the rule again. Deep copies go through cloneAt, which counts levels and
 * throws past VTMLNode::MaxDepth, so the recursion stays bounded. The valueAs specializations
 * parse m_value and throw VTMLException through throwCastError when the text does not convert.
 */
#include "core/vtml_node.h"

#include <algorithm>

#include "core/string_utils.h"
#include "core/vtml_emitter.h"

namespace {

// Opens the constructor to make_shared, so that a node and its count take one allocation: styles copy
// thousands of nodes while a layout loads.
struct SharedVTMLNode final : VTMLNode
{
    SharedVTMLNode(std::string tag, bool unique) : VTMLNode(std::move(tag), unique) {}
};

} // namespace

VTMLNodePtr VTMLNode::create(std::string tag, bool unique)
{
    return std::make_shared<SharedVTMLNode>(std::move(tag), unique);
}

VTMLNodePtr VTMLNode::create(std::string tag, std::string value)
{
    VTMLNodePtr node = create(std::move(tag), true);
    node->m_value = std::move(value);
    return node;
}

bool VTMLNode::hasChildren() const
{
    // Null children count as absent here, as in children and findChild, though allChildren still
    // lists them.
    return std::any_of(m_children.begin(), m_children.end(), [](const VTMLNodePtr& child) { return !child->m_null; });
}

VTMLNodeList VTMLNode::children() const
{
    VTMLNodeList visible;
    visible.reserve(m_children.size());
    for (const VTMLNodePtr& child : m_children) {
        if (!child->m_null)
            visible.push_back(child);
    }
    return visible;
}

VTMLNodePtr VTMLNode::findChild(const std::string& tag) const
{
    for (const VTMLNodePtr& child : m_children) {
        if (child->m_tag == tag && !child->m_null)
            return child;
    }
    return nullptr;
}

VTMLNodePtr VTMLNode::requireChild(const std::string& tag) const
{
    VTMLNodePtr child = findChild(tag);
    if (!child)
        throw VTMLException(*this, fmt::format("child node with tag '{}' not found", tag));
    return child;
}

void VTMLNode::addChild(const VTMLNodePtr& child)
{
    // Tagless children are list items: they always append, so a list keeps every item in its
    // order.
    if (child->m_tag.empty()) {
        m_children.push_back(child);
        return;
    }

    // A match needs the same tag and either side unique. Example: with children [x, x], both not
    // unique, adding another non-unique x appends a third; adding a unique x replaces the first in
    // place, and the erase below drops the second.
    const auto existing = std::find_if(m_children.begin(), m_children.end(), [&](const VTMLNodePtr& node) {
        return node->m_tag == child->m_tag && (node->m_unique || child->m_unique);
    });
    if (existing == m_children.end()) {
        m_children.push_back(child);
        return;
    }

    child->m_unique = true;
    const VTMLNodePtr replaced = *existing;
    if (replaced->hasChildren() && child->hasChildren()) {
        // The later entry keeps the earlier one's value and flags and gets both sets of sub-entries.
        const VTMLNodePtr merged = replaced->clone();
        merged->mergeFrom(*child);
        child->copy(*merged);
    }
    *existing = child;

    // Removes every other child with this tag, so after a replacement the tag appears once.
    std::erase_if(m_children, [&](const VTMLNodePtr& node) { return node != child && node->m_tag == child->m_tag; });
}

void VTMLNode::appendValue(std::string value)
{
    VTMLNodePtr item = create();
    item->m_value = std::move(value);
    addChild(item);
}

bool VTMLNode::removeChild(const VTMLNodePtr& child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    return true;
}

bool VTMLNode::replaceChild(const VTMLNodePtr& child, const VTMLNodePtr& replacement)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return false;
    *it = replacement;
    return true;
}

VTMLNodePtr VTMLNode::clone() const
{
    return cloneAt(0);
}

VTMLNodePtr VTMLNode::cloneSharingChildren() const
{
    VTMLNodePtr node = copyWithoutChildren();
    // Only the vector is copied: changing a child through either node changes it in both.
    node->m_children = m_children;
    return node;
}

VTMLNodePtr VTMLNode::copyWithoutChildren() const
{
    VTMLNodePtr node = create(m_tag, m_unique);
    node->m_value = m_value;
    node->m_null = m_null;
    node->m_source = m_source;
    return node;
}

VTMLNodePtr VTMLNode::cloneAt(int level) const
{
    // The start node is level 0, so a node 1000 levels below it is still copied and one at 1001
    // throws.
    if (level > MaxDepth)
        throwTooDeep();
    VTMLNodePtr node = copyWithoutChildren();
    node->m_children.reserve(m_children.size());
    // Children go through addChild again, so the copy holds what the unique rule keeps of them.
    for (const VTMLNodePtr& child : m_children)
        node->addChild(child->cloneAt(level + 1));
    return node;
}

VTMLNodeList VTMLNode::cloneChildren(int level) const
{
    VTMLNodeList clones;
    clones.reserve(m_children.size());
    for (const VTMLNodePtr& child : m_children)
        clones.push_back(child->cloneAt(level));
    return clones;
}

void VTMLNode::copy(const VTMLNode& other)
{
    // Cloned before anything changes: `other` may be this node or one of its descendants.
    const VTMLNodeList clones = other.cloneChildren(1);

    m_tag = other.m_tag;
    m_value = other.m_value;
    m_unique = other.m_unique;
    m_null = other.m_null;
    m_source = other.m_source;
    m_children.clear();
    for (const VTMLNodePtr& clone : clones)
        addChild(clone);
}

void VTMLNode::mergeFrom(const VTMLNode& other)
{
    // All clones are made before any is added, so merging a node into itself adds copies of its
    // original children only.
    const VTMLNodeList clones = other.cloneChildren(1);
    for (const VTMLNodePtr& clone : clones)
        addChild(clone);
    m_tag = other.m_tag;
    m_source = other.m_source;
}

void VTMLNode::mergeFromSharingNonUnique(const VTMLNode& other)
{
    const auto hasUniqueChildTagged = [this](const std::string& tag) {
        return std::any_of(m_children.begin(), m_children.end(),
                           [&](const VTMLNodePtr& node) { return node->m_unique && node->m_tag == tag; });
    };
    // Held apart: `other` may be this node or one of its descendants.
    const VTMLNodeList children = other.m_children;
    for (const VTMLNodePtr& child : children) {
        // A child is added as itself only when addChild cannot alter it: a unique child of this
        // node with its tag would make addChild set the child unique and possibly copy a merge
        // into it. Merging a node into itself always clones, so no child is added again as itself.
        const bool shareable = &other != this && !child->m_unique && !hasUniqueChildTagged(child->m_tag);
        addChild(shareable ? child : child->cloneAt(1));
    }
    m_tag = other.m_tag;
    m_source = other.m_source;
}

std::string VTMLNode::emit()
{
    // Depth 0 writes the node's own line as well as its subtree.
    return VTMLEmitter::emitNode(*this, 0);
}

void VTMLNode::throwTooDeep() const
{
    throw VTMLException(*this, fmt::format("nesting deeper than {} levels", MaxDepth));
}

void VTMLNode::throwCastError(const std::string& typeName) const
{
    throw VTMLException(*this, fmt::format("failed to cast node value '{}' to type '{}'", m_value, typeName));
}

template<>
std::string VTMLNode::valueAs<std::string>() const
{
    // Example: the text "a\"b" in its quotes becomes a"b; a text without surrounding quotes is
    // returned unchanged, escapes and all.
    std::string text = m_value;
    if (!text.empty() && text.front() == '"' && text.back() == '"') {
        // A lone double quote is both the first and the last character.
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        stdext::replace_all(text, "\\\\", "\\");
        stdext::replace_all(text, "\\\"", "\"");
        stdext::replace_all(text, "\\t", "\t");
        stdext::replace_all(text, "\\n", "\n");
        stdext::replace_all(text, "\\'", "'");
    }
    return text;
}

template<>
int VTMLNode::valueAs<int>() const
{
    int32_t value = 0;
    // Out-of-range texts are refused rather than wrapped.
    if (!stdext::castStringToInt(m_value, value))
        throwCastError(stdext::demangle_type<int>());
    return value;
}

template<>
double VTMLNode::valueAs<double>() const
{
    double value = 0;
    if (!stdext::castStringToDouble(m_value, value))
        throwCastError(stdext::demangle_type<double>());
    return value;
}

template<>
float VTMLNode::valueAs<float>() const
{
    // Parsed with the double reader, then narrowed to float.
    double value = 0;
    if (!stdext::castStringToDouble(m_value, value))
        throwCastError(stdext::demangle_type<float>());
    return static_cast<float>(value);
}

template<>
bool VTMLNode::valueAs<bool>() const
{
    bool value = false;
    if (!stdext::castStringToBool(m_value, value))
        throwCastError(stdext::demangle_type<bool>());
    return value;
}

template<>
Size VTMLNode::valueAs<Size>() const
{
    // Both numbers are read by castStringToIntPair into 32-bit ints; any text it refuses throws
    // with the Size type name.
    int32_t width = 0, height = 0;
    if (!stdext::castStringToIntPair(m_value, width, height))
        throwCastError(stdext::demangle_type<Size>());
    return {width, height};
}
