// Parsed CSS selectors: a complex selector is its compound selectors from right to left (the subject first),
// each with the combinator written before it. Selector lists are split by the callers; a comma means nothing
// here. Parsed selectors are cached by their exact text for the life of the program. Logic thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace css {

enum class Combinator : int32_t
{
    Descendant = 0, // white space: the left compound is an ancestor
    Child = 1,      // ">": the left compound is the parent
    Adjacent = 2,   // "+": the left compound is the nearest preceding element sibling
    Sibling = 3     // "~": the left compound is any preceding element sibling
};

enum class AttributeOp : int32_t
{
    Present = 0, // also any operator text not listed below ("==")
    Equals = 1,      // =
    Includes = 2,    // ~=
    Prefix = 3,      // ^=
    Suffix = 4,      // $=
    Contains = 5,    // *=
    DashMatch = 6    // |=
};

struct AttributeSelector
{
    std::string name; // lower-cased
    std::string value; // as written, without quotes
    AttributeOp op = AttributeOp::Present;
};

struct CompoundSelector
{
    std::string tag; // lower-cased; empty for none or "*"
    std::string id;
    std::vector<std::string> classes;
    std::vector<AttributeSelector> attributes;
    // The text after each ':' (name and argument, case kept); may hold empty strings.
    std::vector<std::string> pseudoClasses;

    // Holds "node-all", "all-node" or "nodes": the compound may match text nodes.
    bool matchesTextNodes() const;
};

struct SelectorStep
{
    CompoundSelector compound;
    Combinator combinator = Combinator::Descendant;
};

// Right to left; empty matches nothing.
struct ComplexSelector
{
    std::vector<SelectorStep> steps;
};

// The cached selector for `text`, parsed on first use. The reference stays valid for the program's life.
const ComplexSelector& parseSelector(std::string_view text);
// A fresh parse of `text`, behind the cache.
ComplexSelector parseComplexSelector(std::string_view text);
// Compound tokens and the combinator tokens ">", "+", "~"; white space inside (), [] and quoted strings does
// not split.
std::vector<std::string> tokenizeSelector(std::string_view text);
CompoundSelector parseCompoundSelector(std::string_view token);

} // namespace css
