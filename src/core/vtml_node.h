// One node of a VTML tree: tag, value, ordered children, where it came from, and the unique and null flags.
// Nodes are always held by shared pointer (made by create, clone or the parser) and know no parent: trees
// are walked downwards only. Every VTML reader of the client (styles, layouts, module descriptors,
// settings...) works on these trees.
//
// A tree is not locked: one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/demangle.h"
#include "core/size.h"
#include "core/stream_read.h"
#include "core/vtml_exception.h"

class VTMLNode;
using VTMLNodePtr = std::shared_ptr<VTMLNode>;
using VTMLNodeList = std::vector<VTMLNodePtr>;

class VTMLNode : public std::enable_shared_from_this<VTMLNode>
{
public:
    // Levels of nesting below the node a walk starts at that readers, writers, copies and conversions follow.
    // Their walks recurse, so deeper input (a file or a Lua table from outside) would exhaust the stack;
    // no real document comes near this.
    static constexpr int MaxDepth = 1000;

    virtual ~VTMLNode() = default;

    static VTMLNodePtr create(std::string tag = {}, bool unique = false);
    // A unique node with a value.
    static VTMLNodePtr create(std::string tag, std::string value);
    // Without this, a literal value would pick the bool form.
    static VTMLNodePtr create(std::string tag, const char* value) { return create(std::move(tag), std::string(value)); }

    const std::string& tag() const { return m_tag; }
    const std::string& value() const { return m_value; }
    const std::string& source() const { return m_source; }
    bool isUnique() const { return m_unique; }
    bool isNull() const { return m_null; }
    bool hasValue() const { return !m_value.empty(); }
    // True when at least one child is not null.
    bool hasChildren() const;

    void setTag(std::string tag) { m_tag = std::move(tag); }
    void setValue(std::string value) { m_value = std::move(value); }
    void setSource(std::string source) { m_source = std::move(source); }
    void setUnique(bool unique) { m_unique = unique; }
    void setNull(bool null) { m_null = null; }

    // The children that are not null, in order.
    VTMLNodeList children() const;
    // Every child, null ones included.
    const VTMLNodeList& allChildren() const { return m_children; }
    // The first non-null child with exactly this tag, or null.
    VTMLNodePtr findChild(const std::string& tag) const;
    // As findChild; throws VTMLException "child node with tag '<tag>' not found".
    VTMLNodePtr requireChild(const std::string& tag) const;

    // Adds by the unique rule: a child with a tag replaces, in place, an earlier child with that tag when
    // either of the two is unique (merging their sub-entries when both have some); other children append.
    void addChild(const VTMLNodePtr& child);
    // Adds a list item (no tag, not unique) holding the value.
    void appendValue(std::string value);
    // Removes that very object; false when it is not a child.
    bool removeChild(const VTMLNodePtr& child);
    // Puts `replacement` where that very object `child` was; false when it is not a child.
    bool replaceChild(const VTMLNodePtr& child, const VTMLNodePtr& replacement);
    void clear() { m_children.clear(); }

    // A deep copy. Like copy and mergeFrom, throws VTMLException "nesting deeper than 1000 levels" for a tree
    // deeper than MaxDepth.
    VTMLNodePtr clone() const;
    // A copy of this node whose children are this node's children themselves, not copies: for a copy that
    // only gains, loses or replaces children and never changes one in place.
    VTMLNodePtr cloneSharingChildren() const;
    // Becomes a deep copy of `other` (tag, value, flags, source and children).
    void copy(const VTMLNode& other);
    // Adds copies of other's children and takes its tag and source; value and flags stay.
    void mergeFrom(const VTMLNode& other);
    // As mergeFrom, except that other's children that are not unique (the child declarations of a layout)
    // are added themselves, not copies, when no unique child of this node has their tag (adding would then
    // change them). For a merge whose result reads those children and lets them go.
    void mergeFromSharingNonUnique(const VTMLNode& other);

    // Throws VTMLException "nesting deeper than 1000 levels" naming this node.
    [[noreturn]] void throwTooDeep() const;

    // The node and its subtree as VTML text, the node at depth 0, without a final line feed.
    virtual std::string emit();

    // The value converted to T: std::string (double quotes and backslash escapes interpreted), int, float,
    // double, bool, and any type with a stream reader that must take the whole text (Point, Size...).
    // Throws VTMLException "failed to cast node value '<value>' to type '<type>'".
    template<typename T>
    T valueAs() const;
    // The child's converted value; `defaultValue` when there is no such child or it is null.
    template<typename T>
    T childValueOr(const std::string& tag, const T& defaultValue) const
    {
        const VTMLNodePtr child = findChild(tag);
        return child ? child->valueAs<T>() : defaultValue;
    }
    std::string childValueOr(const std::string& tag, const char* defaultValue) const
    {
        return childValueOr<std::string>(tag, defaultValue);
    }

protected:
    VTMLNode() = default;
    VTMLNode(std::string tag, bool unique) : m_tag(std::move(tag)), m_unique(unique) {}

private:
    [[noreturn]] void throwCastError(const std::string& typeName) const;
    // The copy of a node `level` levels below the node the copy started at.
    VTMLNodePtr cloneAt(int level) const;
    // A new node with this node's tag, value, flags and source, without children.
    VTMLNodePtr copyWithoutChildren() const;
    VTMLNodeList cloneChildren(int level) const;

    VTMLNodeList m_children;
    std::string m_tag;
    std::string m_value;
    std::string m_source;
    bool m_unique = false;
    bool m_null = false;
};

template<typename T>
T VTMLNode::valueAs() const
{
    T result{};
    if (!stdext::read_whole(m_value, result))
        throwCastError(stdext::demangle_type<T>());
    return result;
}

template<> std::string VTMLNode::valueAs<std::string>() const;
template<> int VTMLNode::valueAs<int>() const;
template<> float VTMLNode::valueAs<float>() const;
template<> double VTMLNode::valueAs<double>() const;
template<> bool VTMLNode::valueAs<bool>() const;
// Sizes are read on every widget's style: without a stream, with the stream's rules.
template<> Size VTMLNode::valueAs<Size>() const;
