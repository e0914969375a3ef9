// A parsed CSS style sheet: its rules in source order, each with its selector texts (state pseudo-classes
// taken out into conditions), and its declarations. The parser is lenient: it never fails and never logs;
// what it cannot read it skips. Pure functions; logic thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace css {

// A widget-state pseudo-class that a selector named ("hover"...), negated when it stood inside ":not(...)".
struct StateCondition
{
    std::string name;
    bool negated = false;
};

struct Declaration
{
    std::string property; // trimmed, lower-cased, a leading "--" removed
    std::string value;    // trimmed, case kept, without a trailing "!important"
    bool important = false;
};

struct Rule
{
    // The selector list's pieces without their state and unknown pseudo-classes; "*" when nothing is left.
    std::vector<std::string> selectors;
    // One list per selector: the state pseudo-classes that selector named.
    std::vector<std::vector<StateCondition>> stateConditions;
    std::vector<Declaration> declarations;
};

struct StyleSheet
{
    std::vector<Rule> rules;
};

namespace detail {

struct RawBlock
{
    std::string prelude;
    std::string body;
    bool isAtRule = false;
    std::string atRulePrelude;
};

// The top-level blocks of `text` (comments already removed).
std::vector<RawBlock> splitBlocks(std::string_view text);

} // namespace detail

// The rules of a style sheet. Rules inside any at-rule block count as if they stood at the top level.
StyleSheet parse(std::string_view text);
// `text` without its /* comments */.
std::string stripComments(std::string_view text);
// The pieces of a comma-separated list; commas inside strings, parentheses, brackets and braces don't split.
std::vector<std::string> splitCommaList(std::string_view text);
// Removes bytes 0x00..0x20 from both ends.
void trim(std::string& text);
// The declarations of a block body, in order; a repeated property is kept twice.
std::vector<Declaration> parseDeclarations(std::string_view body);

} // namespace css
