/*
 * Answers selector queries and the id, class and tag lookups on a node. querySelector and
 * querySelectorAll split the list first; runQuery then hands each selector to
 * collectSelectorCandidates, whose candidates come from the root's id, class or tag index
 * (filtered to the query scope) or from a depth-first walk, and each candidate is tested with
 * css::matchSelector. The getElementById and getElementsBy lookups read the root's indexes
 * directly, so they cover the whole document and not only the descendants of the calling node.
 */
#include "html/html_selector_query.h"

#include <absl/container/flat_hash_set.h>

#include <cctype>
#include <span>

#include "html/css_bracket_depth.h"
#include "html/css_selector_matching.h"

namespace {

// Whether an index entry may be a candidate: an element inside the running query's scope. A scope without
// parent is the root whose indexes are read, so everything listed lies within it.
bool isWithinQueryScope(const HtmlNode& node)
{
    const HtmlNode* scope = css::currentQueryScope();
    if (!scope || scope->parent.expired())
        return true;
    return node.isDescendantOf(scope);
}

// Collects `scope` and every node below it, depth-first with an explicit stack. Children are
// pushed in order, so the last child is popped first. The stack holds addresses of the pointers
// inside the children vectors, so the tree must not change during the walk. Text nodes are
// collected only with `withTexts`.
void walkSubtree(const HtmlNodePtr& scope, bool withTexts, std::vector<HtmlNodePtr>& out)
{
    const HtmlNode* queryScope = css::currentQueryScope();
    // When the walk starts at the query scope, every node it visits lies inside that scope, so the
    // per-node ancestor test is skipped.
    const bool checkScope = queryScope && queryScope != scope.get();
    std::vector<const HtmlNodePtr*> stack{&scope};
    while (!stack.empty()) {
        const HtmlNodePtr& node = *stack.back();
        stack.pop_back();
        const bool kind = node->type == HtmlNode::Element || (withTexts && node->type == HtmlNode::Text);
        if (kind && (!checkScope || node->isDescendantOf(queryScope)))
            out.push_back(node);
        for (const HtmlNodePtr& child : node->children)
            stack.push_back(&child);
    }
}

// Appends the live elements of an index list that lie within the query scope; false when none did.
bool appendIndexed(const HtmlNode::IndexList& entries, const std::string& tag,
                   std::vector<HtmlNodePtr>& out)
{
    // `any` turns true for a live element in scope even when the tag filter then drops it, because
    // the index has answered and the caller must not fall back. Example: the class entries are a
    // div and a span, both in scope, and the tag is "span": only the span is appended, and true is
    // returned.
    bool any = false;
    for (const std::weak_ptr<HtmlNode>& entry : entries) {
        HtmlNodePtr node = entry.lock();
        if (!node || node->type != HtmlNode::Element || !isWithinQueryScope(*node))
            continue;
        any = true;
        if (tag.empty() || node->tag == tag)
            out.push_back(std::move(node));
    }
    return any;
}

// Lowers ASCII letters. The unsigned char cast keeps std::tolower defined for bytes above 127.
std::string lowerTag(std::string_view tag)
{
    std::string lowered(tag);
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

template<typename Found>
void runQuery(HtmlNode& scope, std::span<const std::string> pieces, Found&& found)
{
    if (pieces.empty())
        return;
    // The node must be owned by a shared pointer, because the candidate search takes it as an
    // HtmlNodePtr.
    const HtmlNodePtr self = scope.shared_from_this();
    // The helpers above read css::currentQueryScope(). This guard, built from `scope`, lives until
    // the query returns.
    const css::QueryScope queryScope(&scope);
    std::vector<HtmlNodePtr> candidates;
    for (const std::string& piece : pieces) {
        const css::ComplexSelector& selector = css::parseSelector(piece);
        // A piece that parsed to no steps is skipped, and the other pieces still run.
        if (selector.steps.empty())
            continue;
        candidates.clear();
        collectSelectorCandidates(self, selector, candidates);
        for (const HtmlNodePtr& candidate : candidates) {
            // Walk candidates include the scope itself, hence the first check. When `found`
            // returns true, the whole query ends, not just this piece.
            if (candidate.get() != &scope && css::matchSelector(candidate.get(), selector, 0) && found(candidate))
                return;
        }
    }
}

} // namespace

std::vector<std::string> splitSelectorList(std::string_view text)
{
    std::vector<std::string> pieces;
    css::BracketDepth depth;
    size_t start = 0;
    // Example: "a,,b[x=','] ,c" gives "a", "b[x=','] " and "c". The empty piece is dropped, the
    // bracketed comma does not split, and nothing is trimmed.
    for (size_t i = 0; i <= text.size(); ++i) {
        // The end closes the last piece, even inside an unclosed string or bracket.
        const bool end = i == text.size();
        if (!end && (depth.step(text[i]) || text[i] != ',' || !depth.atTop()))
            continue;
        if (i > start)
            pieces.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    return pieces;
}

void collectSelectorCandidates(const HtmlNodePtr& scope, const css::ComplexSelector& selector,
                               std::vector<HtmlNodePtr>& out)
{
    if (selector.steps.empty())
        return;
    // The first step is the compound tested against the candidate itself, since matching starts at
    // step 0.
    const css::CompoundSelector& subject = selector.steps.front().compound;
    // Subjects that match text nodes have no index, so the whole subtree is walked with its text
    // nodes included.
    if (subject.matchesTextNodes()) {
        walkSubtree(scope, true, out);
        return;
    }
    const HtmlNodePtr root = scope->getRoot();
    // An id decides alone: a missing, expired or out-of-scope entry yields no candidates, and
    // there is no fallback.
    if (!subject.id.empty()) {
        if (const auto found = root->idIndex.find(subject.id); found != root->idIndex.end()) {
            HtmlNodePtr node = found->second.lock();
            if (node && node->type == HtmlNode::Element && isWithinQueryScope(*node))
                out.push_back(std::move(node));
        }
        return;
    }
    const bool namedTag = !subject.tag.empty() && subject.tag != "*";
    if (!subject.classes.empty()) {
        // Only the first class is looked up. The rest of the compound is left to matchSelector.
        if (const auto found = root->classIndex.find(subject.classes.front()); found != root->classIndex.end()) {
            if (appendIndexed(found->second, namedTag ? subject.tag : std::string(), out))
                return;
        }
    }
    // This is reached when the class index held nothing live in scope. A tag of "*" counts as no
    // tag.
    if (namedTag) {
        if (const auto found = root->tagIndex.find(lowerTag(subject.tag)); found != root->tagIndex.end()) {
            if (appendIndexed(found->second, std::string(), out))
                return;
        }
    }
    // This is the fallback for subjects with no id, class or tag, and for subjects whose indexes
    // held nothing live in scope.
    walkSubtree(scope, false, out);
}

std::vector<HtmlNodePtr> selectMatchingNodes(HtmlNode& scope, const std::string& selector)
{
    std::vector<HtmlNodePtr> nodes;
    // The single piece is never split. `found` returns false, so every match is kept, in candidate
    // order.
    runQuery(scope, std::span(&selector, 1), [&nodes](const HtmlNodePtr& node) {
        nodes.push_back(node);
        return false;
    });
    return nodes;
}

HtmlNodePtr HtmlNode::querySelector(std::string_view selectors)
{
    HtmlNodePtr first;
    // Stops at the first match in list order. For "a, b", a match of a wins over a match of b that
    // comes earlier in the tree.
    runQuery(*this, splitSelectorList(selectors), [&first](const HtmlNodePtr& node) {
        first = node;
        return true;
    });
    return first;
}

std::vector<HtmlNodePtr> HtmlNode::querySelectorAll(std::string_view selectors)
{
    std::vector<HtmlNodePtr> nodes;
    // A node matched by several pieces is kept once, at the position where its first matching
    // piece put it.
    absl::flat_hash_set<const HtmlNode*> seen;
    runQuery(*this, splitSelectorList(selectors), [&](const HtmlNodePtr& node) {
        if (seen.insert(node.get()).second)
            nodes.push_back(node);
        return false;
    });
    return nodes;
}

HtmlNodePtr HtmlNode::getElementById(std::string_view id)
{
    // Looks in the root's index, so the element need not lie below this node. An expired entry
    // gives null.
    const HtmlNodePtr root = getRoot();
    const auto found = root->idIndex.find(std::string(id));
    return found == root->idIndex.end() ? nullptr : found->second.lock();
}

std::vector<HtmlNodePtr> HtmlNode::getElementsByClassName(std::string_view name)
{
    std::vector<HtmlNodePtr> nodes;
    const HtmlNodePtr root = getRoot();
    if (const auto found = root->classIndex.find(std::string(name)); found != root->classIndex.end()) {
        // Expired entries are skipped, and the order is the index's order.
        for (const std::weak_ptr<HtmlNode>& entry : found->second) {
            if (HtmlNodePtr node = entry.lock())
                nodes.push_back(std::move(node));
        }
    }
    return nodes;
}

std::vector<HtmlNodePtr> HtmlNode::getElementsByTagName(std::string_view tag)
{
    std::vector<HtmlNodePtr> nodes;
    const HtmlNodePtr root = getRoot();
    // The name is lowered before the lookup, so "DIV" and "div" find the same list.
    if (const auto found = root->tagIndex.find(lowerTag(tag)); found != root->tagIndex.end()) {
        for (const std::weak_ptr<HtmlNode>& entry : found->second) {
            if (HtmlNodePtr node = entry.lock())
                nodes.push_back(std::move(node));
        }
    }
    return nodes;
}
