// Whether a node of an HTML tree is matched by a parsed selector: right to left, the subject compound against
// the node, then the further compounds against ancestors or preceding siblings as the combinators demand.
// Structural, attribute, logical and interaction pseudo-classes are evaluated; unknown ones never prevent a
// match. Matching writes only the nodes' cached positions. Logic thread only.
#pragma once

#include <string_view>

#include "html/css_selector.h"
#include "html/html_node.h"

namespace css {

// Matches `node` against `selector` from step `step` on (0 from outside); false for a null node.
bool matchSelector(const HtmlNode* node, const ComplexSelector& selector, size_t step = 0);
bool matchSelector(const HtmlNodePtr& node, const ComplexSelector& selector, size_t step = 0);
bool matchCompound(const HtmlNode& node, const CompoundSelector& compound);
bool matchPseudoClass(const HtmlNode& node, std::string_view pseudoClass);
// The test of an attribute selector whose operator is not Present against the node's value.
bool matchAttributeValue(std::string_view actual, const AttributeSelector& selector);
// Whether the 1-based `position` fits the an+b `formula` ("odd", "2n+1", "-n+3", "4"...).
bool matchNth(int64_t position, std::string_view formula);

// The scope node of the query running on this thread (read by ":scope"), null outside queries.
const HtmlNode* currentQueryScope();

// Sets the query scope for its lifetime and restores the one before.
class QueryScope
{
public:
    explicit QueryScope(const HtmlNode* scope);
    ~QueryScope();
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;

private:
    const HtmlNode* m_previous;
};

} // namespace css
