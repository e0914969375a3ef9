/*
 * Decides whether an HTML node is matched by a parsed selector. matchSelector gives each call a
 * fresh StepMatcher. The StepMatcher tests the subject compound with matchCompound, then follows
 * each combinator to the parent, to ancestors or to preceding element siblings. It remembers
 * failed attempts when a selector has more than one searching combinator. matchCompound checks the
 * tag, id, classes, attributes and pseudo-classes. Structural pseudo-classes fill cached child
 * positions on the parent, and logical ones recurse into matchCompound or matchSelector under a
 * per-thread depth limit. Thread-local state holds the query scope set by QueryScope and the
 * current logical nesting depth.
 */
#include "html/css_selector_matching.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <cstdint>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "html/html_selector_query.h"

namespace css {
namespace {

// Logical pseudo-classes nested deeper than this are ignored: selectors may come from scripts.
constexpr int MaxLogicalDepth = 256;

// The node ":scope" compares against, installed and restored by QueryScope; being per thread, it
// is invisible to queries on other threads.
thread_local const HtmlNode* t_queryScope = nullptr;
// How many logical pseudo-classes (":not", ":is", ":where", ":has") are being evaluated on this
// thread right now.
thread_local int t_logicalDepth = 0;

// Raises the depth for its lifetime, so every exit from a logical branch, early returns included,
// lowers it again.
struct LogicalDepthGuard
{
    LogicalDepthGuard() { ++t_logicalDepth; }
    ~LogicalDepthGuard() { --t_logicalDepth; }
    LogicalDepthGuard(const LogicalDepthGuard&) = delete;
    LogicalDepthGuard& operator=(const LogicalDepthGuard&) = delete;
};

bool isMatchSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A base-10 signed 32-bit number as a standard string-to-integer conversion reads it: a sign, then at least
// one digit, stopping at the first non-digit.
bool readInt32(std::string_view text, int64_t& result)
{
    // Bytes after the digits are ignored, so "3x" reads as 3, while an empty text or a lone sign
    // fails.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    const size_t digitsStart = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The value may reach the int32 maximum plus one so that "-2147483648" can be read.
        // Anything larger fails at once, which also keeps long digit strings from overflowing 64
        // bits.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return false;
    }
    if (i == digitsStart)
        return false;
    result = negative ? -value : value;
    return result >= std::numeric_limits<int32_t>::min() && result <= std::numeric_limits<int32_t>::max();
}

bool isElement(const HtmlNode& node) { return node.type == HtmlNode::Element; }

// Fills the cached positions of all element children of `parent` in one pass.
void fillElementIndexes(HtmlNode& parent)
{
    // Positions are 1-based and count element children only: for children text, <p>, <div>, p gets
    // 1 and div gets 2.
    parent.childPositionsFilled = true;
    int32_t position = 0;
    for (const HtmlNodePtr& child : parent.children) {
        if (isElement(*child))
            child->elementIndex = ++position;
    }
}

void fillTypeIndexes(HtmlNode& parent)
{
    parent.childPositionsFilled = true;
    // Counted per tag, so children p, div, p get type indexes 1, 1, 2. The keys view the
    // children's tag strings, which outlive the map.
    std::unordered_map<std::string_view, int32_t> counts;
    for (const HtmlNodePtr& child : parent.children) {
        if (isElement(*child))
            child->typeIndex = ++counts[child->tag];
    }
}

int32_t elementIndexOf(const HtmlNode& node, HtmlNode& parent)
{
    // -1 means not yet filled. The first query fills every sibling at once, so later queries under
    // the same parent are plain reads.
    if (node.elementIndex == -1)
        fillElementIndexes(parent);
    return node.elementIndex;
}

int32_t typeIndexOf(const HtmlNode& node, HtmlNode& parent)
{
    if (node.typeIndex == -1)
        fillTypeIndexes(parent);
    return node.typeIndex;
}

int64_t countElements(const HtmlNode& parent, const std::string* tag)
{
    int64_t count = 0;
    for (const HtmlNodePtr& child : parent.children) {
        if (isElement(*child) && (!tag || child->tag == *tag))
            ++count;
    }
    return count;
}

const HtmlNode* firstElement(const HtmlNode& parent, const std::string* tag)
{
    for (const HtmlNodePtr& child : parent.children) {
        if (isElement(*child) && (!tag || child->tag == *tag))
            return child.get();
    }
    return nullptr;
}

const HtmlNode* lastElement(const HtmlNode& parent, const std::string* tag)
{
    for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it) {
        if (isElement(**it) && (!tag || (*it)->tag == *tag))
            return it->get();
    }
    return nullptr;
}

bool isDisabled(const HtmlNode& node)
{
    // A "disabled" attribute of any value counts; aria-disabled counts only when it is exactly
    // "true" or "1".
    if (node.hasAttr("disabled"))
        return true;
    const std::string aria = node.getAttr("aria-disabled");
    return aria == "true" || aria == "1";
}

template<typename Visit>
bool anyElementDescendant(const HtmlNode& node, Visit&& visit)
{
    // An explicit stack keeps tree depth off the call stack. A non-element node is skipped
    // together with its whole subtree. The visit order is not document order, which only affects
    // which match ends the walk.
    std::vector<const HtmlNode*> stack;
    for (const HtmlNodePtr& child : node.children)
        stack.push_back(child.get());
    while (!stack.empty()) {
        const HtmlNode* current = stack.back();
        stack.pop_back();
        if (!isElement(*current))
            continue;
        if (visit(*current))
            return true;
        for (const HtmlNodePtr& child : current->children)
            stack.push_back(child.get());
    }
    return false;
}

// The argument of "name(...)" when `text` starts with `prefix` ("name(") and ends with ')'.
bool argumentOf(std::string_view text, std::string_view prefix, std::string_view& argument)
{
    if (!text.starts_with(prefix) || !text.ends_with(')'))
        return false;
    argument = text.substr(prefix.size(), text.size() - prefix.size() - 1);
    return true;
}

bool anyPieceMatches(const HtmlNode& node, std::string_view list, bool& anyUsable)
{
    anyUsable = false;
    for (const std::string& piece : splitSelectorList(list)) {
        const ComplexSelector& selector = parseSelector(piece);
        if (selector.steps.empty())
            continue;
        anyUsable = true;
        // Only each piece's subject compound is tested against the node itself; further compounds
        // and combinators in a piece have no effect. Pieces that parse to no steps are skipped.
        if (matchCompound(node, selector.steps.front().compound))
            return true;
    }
    return false;
}

bool matchLogical(const HtmlNode& node, std::string_view text, bool& decided)
{
    // `decided` tells the caller whether `text` was a logical form; when it was not, the returned
    // true carries no meaning.
    decided = true;
    std::string_view argument;
    bool usable = false;
    if (argumentOf(text, "not(", argument)) {
        // Beyond the nesting limit a logical pseudo-class counts as matched, like an unknown one,
        // so deeply nested selectors from scripts stop recursing.
        if (t_logicalDepth >= MaxLogicalDepth)
            return true;
        LogicalDepthGuard guard;
        // ":not" matches when no piece's subject compound matches the node.
        return !anyPieceMatches(node, argument, usable);
    }
    if (argumentOf(text, "is(", argument) || argumentOf(text, "where(", argument)) {
        if (t_logicalDepth >= MaxLogicalDepth)
            return true;
        LogicalDepthGuard guard;
        return anyPieceMatches(node, argument, usable);
    }
    if (argumentOf(text, "has(", argument)) {
        if (t_logicalDepth >= MaxLogicalDepth)
            return true;
        LogicalDepthGuard guard;
        // The argument of ":has" is parsed as one complex selector and is not split at commas.
        // Each element descendant is matched against it from the subject, and its further steps
        // follow that descendant's own ancestors.
        const ComplexSelector& selector = parseSelector(argument);
        if (selector.steps.empty())
            return false;
        return anyElementDescendant(node, [&selector](const HtmlNode& descendant) {
            return matchSelector(&descendant, selector, 0);
        });
    }
    decided = false;
    return true;
}

bool matchStructural(const HtmlNode& node, std::string_view text, bool& decided)
{
    decided = true;
    // A node without a live parent fails every test below except ":empty".
    const HtmlNodePtr parent = node.parent.lock();
    std::string_view argument;
    if (text == "first-child")
        return parent && firstElement(*parent, nullptr) == &node;
    if (text == "last-child")
        return parent && lastElement(*parent, nullptr) == &node;
    if (text == "only-child")
        return parent && countElements(*parent, nullptr) == 1;
    if (text == "only-of-type")
        return parent && countElements(*parent, &node.tag) == 1;
    if (text == "empty") {
        for (const HtmlNodePtr& child : node.children) {
            // Only element children and non-empty text children make a node non-empty.
            if (isElement(*child) || (child->type == HtmlNode::Text && !child->text.empty()))
                return false;
        }
        return true;
    }
    if (argumentOf(text, "nth-child(", argument))
        return parent && matchNth(elementIndexOf(node, *parent), argument);
    if (argumentOf(text, "nth-last-child(", argument))
        return parent && matchNth(countElements(*parent, nullptr) - elementIndexOf(node, *parent) + 1, argument);
    if (text == "first-of-type")
        return parent && firstElement(*parent, &node.tag) == &node;
    if (text == "last-of-type")
        return parent && lastElement(*parent, &node.tag) == &node;
    if (argumentOf(text, "nth-of-type(", argument))
        return parent && matchNth(typeIndexOf(node, *parent), argument);
    if (argumentOf(text, "nth-last-of-type(", argument))
        return parent && matchNth(countElements(*parent, &node.tag) - typeIndexOf(node, *parent) + 1, argument);
    decided = false;
    return true;
}

// The index of `node` among its parent's children, or npos.
size_t indexInParent(const HtmlNode& node, const HtmlNode& parent)
{
    for (size_t i = 0; i < parent.children.size(); ++i) {
        if (parent.children[i].get() == &node)
            return i;
    }
    return std::string_view::npos;
}

// One match of a complex selector. Without memory, a selector with several descendant or sibling combinators
// retries the same (node, step) pair once per way of reaching it, which grows with the binomial of the depth
// and the compounds. Remembered instead: the pairs that failed, and the nodes whose ancestors (or preceding
// siblings) were all searched for a step in vain, so each pair is tried once and each link followed once per
// step. A selector with at most one such combinator reaches every pair once anyway and keeps no memory.
class StepMatcher
{
public:
    explicit StepMatcher(const ComplexSelector& selector) : m_selector(selector), m_remember(backtracks(selector)) {}

    bool match(const HtmlNode* node, size_t step)
    {
        // A null node comes, for instance, from a Child step above the root. A pair already known
        // to fail returns without any work.
        if (!node || knownToFail(node, step, Kind::Match))
            return false;
        const bool matched = tryStep(*node, step);
        if (!matched && m_remember)
            m_failed.insert(key(node, step, Kind::Match));
        return matched;
    }

private:
    // A failed match of the node itself, or a failed search of its ancestors or preceding element siblings.
    enum class Kind : uint8_t
    {
        Match,
        Ancestors,
        PrecedingSiblings
    };
    // The node's address with the step and the kind in the low bits, which the steps' bound keeps apart.
    static constexpr size_t MaxRememberedSteps = size_t{1} << 14;
    // The kind uses bits 0 and 1 and the step uses bits 2 to 15, so distinct steps and kinds of
    // one address never share a key. Example: step 3 with kind Ancestors gives low bits 3<<2 | 1 =
    // 13.
    static uint64_t key(const HtmlNode* node, size_t step, Kind kind)
    {
        return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) << 16) | (step << 2) |
               static_cast<uint64_t>(kind);
    }

    static bool backtracks(const ComplexSelector& selector)
    {
        // More steps would not fit the 14-bit step field of the key, so such selectors run without
        // memory.
        if (selector.steps.size() > MaxRememberedSteps)
            return false;
        int searches = 0;
        // The last step's combinator leads nowhere and is not counted. "a b c" has two Descendant
        // links and keeps memory; "ul > li a" has one and keeps none.
        for (size_t i = 0; i + 1 < selector.steps.size(); ++i) {
            const Combinator combinator = selector.steps[i].combinator;
            if (combinator == Combinator::Descendant || combinator == Combinator::Sibling)
                ++searches;
        }
        return searches > 1;
    }

    bool knownToFail(const HtmlNode* node, size_t step, Kind kind) const
    {
        return m_remember && m_failed.contains(key(node, step, kind));
    }

    // A search that failed is noted for every node it passed, as each of them would have searched the same
    // rest of the chain. A success ends the whole match, so it needs no note.
    void noteFailedSearch(size_t firstPassed, size_t step, Kind kind)
    {
        for (size_t i = firstPassed; i < m_passed.size(); ++i)
            m_failed.insert(key(m_passed[i], step, kind));
        // Cutting the stack back leaves it as this search found it, for the search that encloses
        // this one.
        m_passed.resize(firstPassed);
    }

    bool searchAncestors(const HtmlNode& node, size_t step)
    {
        // The nodes a search passes are kept on one stack, above those of the searches it runs within.
        const size_t firstPassed = m_passed.size();
        const HtmlNode* from = &node;
        for (HtmlNodePtr up = node.parent.lock(); up; up = up->parent.lock()) {
            // `from` is the node whose ancestors are still unsearched. If a search from it already
            // failed for this step, nothing higher can match either.
            if (knownToFail(from, step, Kind::Ancestors))
                break;
            // match() may recurse into later steps, which push and pop their own entries above
            // this search's part of m_passed.
            if (match(up.get(), step))
                return true;
            if (m_remember)
                m_passed.push_back(from);
            from = up.get();
        }
        // Example: a failed search from X through its parent P up to the root G notes X and P; G
        // has no ancestors left to search.
        noteFailedSearch(firstPassed, step, Kind::Ancestors);
        return false;
    }

    bool searchPrecedingSiblings(const HtmlNode& node, size_t step, bool nearestOnly)
    {
        const HtmlNodePtr parent = node.parent.lock();
        if (!parent)
            return false;
        const size_t index = indexInParent(node, *parent);
        if (index == std::string_view::npos)
            return false;
        const size_t firstPassed = m_passed.size();
        const HtmlNode* from = &node;
        for (size_t i = index; i-- > 0;) {
            const HtmlNode* sibling = parent->children[i].get();
            if (!isElement(*sibling))
                continue;
            // For '+' only the nearest preceding element sibling is tried. Its result is returned
            // without noting a failed search.
            if (nearestOnly)
                return match(sibling, step);
            // Same pattern as searchAncestors, walking leftwards: a failed search from `from`
            // covers every element before it.
            if (knownToFail(from, step, Kind::PrecedingSiblings))
                break;
            if (match(sibling, step))
                return true;
            if (m_remember)
                m_passed.push_back(from);
            from = sibling;
        }
        noteFailedSearch(firstPassed, step, Kind::PrecedingSiblings);
        return false;
    }

    bool tryStep(const HtmlNode& node, size_t step)
    {
        const SelectorStep& current = m_selector.steps[step];
        if (!matchCompound(node, current.compound))
            return false;
        if (step + 1 == m_selector.steps.size())
            return true;
        switch (current.combinator) {
        case Combinator::Descendant:
            return searchAncestors(node, step + 1);
        case Combinator::Child:
            // Child: the parent must match the next step. At the root the null parent makes
            // match() return false.
            return match(node.parent.lock().get(), step + 1);
        case Combinator::Adjacent:
            return searchPrecedingSiblings(node, step + 1, true);
        case Combinator::Sibling:
            return searchPrecedingSiblings(node, step + 1, false);
        }
        return false;
    }

    const ComplexSelector& m_selector;
    const bool m_remember;
    absl::flat_hash_set<uint64_t> m_failed;
    std::vector<const HtmlNode*> m_passed;
};

} // namespace

const HtmlNode* currentQueryScope() { return t_queryScope; }

// Saves the scope in force before installing the new one, so a nested query restores the outer
// scope when it ends.
QueryScope::QueryScope(const HtmlNode* scope) : m_previous(t_queryScope) { t_queryScope = scope; }

QueryScope::~QueryScope() { t_queryScope = m_previous; }

bool matchNth(int64_t position, std::string_view formula)
{
    // Case and all white space are dropped first, so " 2N + 1 " reads as "2n+1".
    std::string compact;
    compact.reserve(formula.size());
    for (const char c : formula) {
        if (!isMatchSpace(c))
            compact += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (compact == "odd")
        return position % 2 != 0;
    if (compact == "even")
        return position % 2 == 0;
    // `a` is the text before 'n' and `b` the text after it. The sign stays with b, so "2n-1" gives
    // b = -1, and "n" alone gives a = 1, b = 0.
    const size_t n = compact.find('n');
    if (n == std::string::npos) {
        int64_t value = 0;
        // Without an 'n' the formula must be a plain number such as "4"; any other text fails.
        return readInt32(compact, value) && position == value;
    }
    const std::string_view aText = std::string_view(compact).substr(0, n);
    const std::string_view bText = std::string_view(compact).substr(n + 1);
    int64_t a = 1;
    if (aText == "-")
        a = -1;
    else if (!aText.empty() && aText != "+" && !readInt32(aText, a))
        return false;
    int64_t b = 0;
    if (!bText.empty() && !readInt32(bText, b))
        return false;
    // Positions and both numbers fit 32 bits, so these 64-bit sums cannot overflow.
    if (a == 0)
        return position == b;
    // Matches when position = a*k + b for some k >= 0. For "-n+3" (a = -1, b = 3), position 2
    // gives offset -1 and k = 1, so it matches; position 4 gives k = -1, so it does not. For
    // "2n+1", position 5 gives k = 2.
    const int64_t offset = position - b;
    return offset % a == 0 && offset / a >= 0;
}

bool matchAttributeValue(std::string_view actual, const AttributeSelector& selector)
{
    const std::string_view value = selector.value;
    switch (selector.op) {
    case AttributeOp::Equals:
        return actual == value;
    case AttributeOp::Includes: {
        // An empty value never matches, since the loop below never produces an empty word.
        if (value.empty())
            return false;
        size_t start = 0;
        // Cuts `actual` at white-space runs and compares whole words, so "a bc" includes "bc" but
        // not "b".
        while (start < actual.size()) {
            while (start < actual.size() && isMatchSpace(actual[start]))
                ++start;
            size_t end = start;
            while (end < actual.size() && !isMatchSpace(actual[end]))
                ++end;
            if (end > start && actual.substr(start, end - start) == value)
                return true;
            start = end;
        }
        return false;
    }
    case AttributeOp::Prefix:
        return actual.starts_with(value);
    case AttributeOp::Suffix:
        return actual.ends_with(value);
    case AttributeOp::Contains:
        return actual.find(value) != std::string_view::npos;
    case AttributeOp::DashMatch:
        // Either exact, or the value followed by '-': "en" matches "en" and "en-US" but not
        // "english".
        return actual == value ||
               (actual.size() > value.size() && actual.starts_with(value) && actual[value.size()] == '-');
    case AttributeOp::Present:
        break;
    }
    return false;
}

bool matchPseudoClass(const HtmlNode& node, std::string_view text)
{
    if (text == "node-all" || text == "all-node" || text == "nodes")
        return true;
    if (text == "hover")
        return node.hovered;
    if (text == "focus" || text == "focus-visible")
        return node.focused;
    if (text == "active")
        return node.active;
    if (text == "focus-within")
        return node.focused || anyElementDescendant(node, [](const HtmlNode& d) { return d.focused; });
    if (text == "disabled")
        return isDisabled(node);
    if (text == "enabled")
        return !isDisabled(node);
    if (text == "checked") {
        const std::string aria = node.getAttr("aria-checked");
        return aria == "true" || aria == "1" || node.hasAttr("checked");
    }
    if (text == "root")
        return node.parent.expired();
    // Outside any QueryScope the scope is null, so ":scope" matches no node.
    if (text == "scope")
        return t_queryScope == &node;
    // Fixed names first, then structural forms, then logical ones. Text none of them recognises
    // passes, including the empty texts that "::" produces.
    bool decided = false;
    const bool structural = matchStructural(node, text, decided);
    if (decided)
        return structural;
    const bool logical = matchLogical(node, text, decided);
    if (decided)
        return logical;
    return true;
}

bool matchCompound(const HtmlNode& node, const CompoundSelector& compound)
{
    // A text node matches only a compound that has a text-node marker and no tag, id, class or
    // attribute; its other pseudo-classes are not evaluated.
    if (node.type == HtmlNode::Text) {
        return compound.matchesTextNodes() && compound.tag.empty() && compound.id.empty() &&
               compound.classes.empty() && compound.attributes.empty();
    }
    if (node.type != HtmlNode::Element)
        return false;
    if (!compound.tag.empty() && compound.tag != "*" && node.tag != compound.tag)
        return false;
    if (!compound.id.empty()) {
        const auto id = node.attributes.find("id");
        if (id == node.attributes.end() || id->second != compound.id)
            return false;
    }
    for (const std::string& name : compound.classes) {
        if (std::find(node.classes.begin(), node.classes.end(), name) == node.classes.end())
            return false;
    }
    for (const AttributeSelector& attribute : compound.attributes) {
        const auto found = node.attributes.find(attribute.name);
        if (attribute.op == AttributeOp::Present) {
            if (found == node.attributes.end())
                return false;
        } else if (!matchAttributeValue(found == node.attributes.end() ? std::string_view() : found->second,
                                        attribute)) {
            return false;
        }
    }
    for (const std::string& pseudo : compound.pseudoClasses) {
        if (!matchPseudoClass(node, pseudo))
            return false;
    }
    return true;
}

bool matchSelector(const HtmlNode* node, const ComplexSelector& selector, size_t step)
{
    if (!node || step >= selector.steps.size())
        return false;
    // Each call builds its own matcher, so remembered failures last for this one call only.
    StepMatcher matcher(selector);
    return matcher.match(node, step);
}

bool matchSelector(const HtmlNodePtr& node, const ComplexSelector& selector, size_t step)
{
    return matchSelector(node.get(), selector, step);
}

} // namespace css
