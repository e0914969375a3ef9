/*
 * Splits a selector into its widget-state pseudo-classes and the selector text left without them,
 * for the style-sheet parser. Both walks, collect and strip, scan byte by byte with the same
 * helpers. Strings and [attribute] brackets are copied or skipped whole, so a ':' inside them is
 * never read as a pseudo-class. Names after ':' are lower-cased. The argument of
 * :not/:is/:has/:where is split at commas and walked recursively, one level deeper each time, up
 * to MaxLogicalNesting.
 */
#include "html/css_state_pseudo_classes.h"

#include <unordered_set>

namespace css {
namespace {

// Logical pseudo-classes nested deeper than this are dropped: selectors may come from scripts.
constexpr int MaxLogicalNesting = 256;

bool isIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The position just past the string that starts with the quote at `position`.
size_t skipString(std::string_view text, size_t position)
{
    // A backslash skips the byte after it, so an escaped quote does not close the string; an
    // unclosed string runs to the end of the text.
    const char quote = text[position];
    for (++position; position < text.size(); ++position) {
        if (text[position] == '\\')
            ++position;
        else if (text[position] == quote)
            return position + 1;
    }
    return text.size();
}

// The position just past the ']' that closes the '[' at `position` (brackets nest, strings are skipped).
size_t skipBrackets(std::string_view text, size_t position)
{
    // Depth counts nested brackets, so in "[a=\"]\"]" the quoted ']' is skipped with its string
    // and the block ends only at the last byte.
    int depth = 0;
    while (position < text.size()) {
        const char c = text[position];
        if (c == '"' || c == '\'') {
            position = skipString(text, position);
            continue;
        }
        ++position;
        if (c == '[')
            ++depth;
        else if (c == ']' && --depth == 0)
            return position;
    }
    return text.size();
}

// Reads the name after a ':' at `position`; returns where it ends.
size_t readName(std::string_view text, size_t position, std::string& name)
{
    const size_t start = position;
    while (position < text.size() && isIdentifierChar(text[position]))
        ++position;
    // The name is empty when the ':' is followed by no letter, digit, '-' or '_'.
    name.assign(text.substr(start, position - start));
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return position;
}

// The argument of the '(' at `open` and the position after its ')' (or the end of the text).
std::pair<std::string_view, size_t> readArgument(std::string_view text, size_t open)
{
    // Parentheses nest and strings are skipped. For ":not(:is(a))", with `open` at the first '(',
    // the argument is ":is(a)" and the position is just past the last ')'; an unclosed '(' takes
    // the rest of the text.
    int depth = 1;
    size_t position = open + 1;
    while (position < text.size()) {
        const char c = text[position];
        if (c == '"' || c == '\'') {
            position = skipString(text, position);
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return {text.substr(open + 1, position - open - 1), position + 1};
        ++position;
    }
    return {text.substr(open + 1), text.size()};
}

bool isLogical(std::string_view name) { return name == "not" || name == "is" || name == "has" || name == "where"; }

// Adds a condition each time a state name appears after ':', whether bare or followed by an
// argument that is not logical.
void collect(std::string_view selector, bool negated, std::vector<StateCondition>& conditions, int depth)
{
    size_t position = 0;
    std::string name;
    while (position < selector.size()) {
        const char c = selector[position];
        if (c == '"' || c == '\'') {
            position = skipString(selector, position);
        } else if (c == '[') {
            position = skipBrackets(selector, position);
        } else if (c == ':') {
            // After "::" an argument is never read, so the scan goes on from the '(' byte by byte.
            const bool doubled = position + 1 < selector.size() && selector[position + 1] == ':';
            position = readName(selector, position + (doubled ? 2 : 1), name);
            if (!doubled && position < selector.size() && selector[position] == '(') {
                const auto [argument, after] = readArgument(selector, position);
                position = after;
                if (isLogical(name)) {
                    // At the nesting limit the argument has already been skipped, so none of its
                    // state pseudo-classes are collected.
                    if (depth >= MaxLogicalNesting)
                        continue;
                    // Once a piece is inside :not, it and everything nested in it stay negated:
                    // ":not(:is(:focus))" gives focus negated.
                    for (const std::string& piece : splitCommaList(argument))
                        collect(piece, name == "not" ? true : negated, conditions, depth + 1);
                } else if (isStatePseudoClass(name)) {
                    conditions.push_back({name, negated});
                }
            } else if (isStatePseudoClass(name)) {
                conditions.push_back({name, negated});
            }
        } else {
            ++position;
        }
    }
}

std::string strip(std::string_view selector, int depth);

// Each piece is rewritten on its own, and pieces that strip down to "*" are left out. For ":hover,
// a:focus" the pieces give "*" and "a", so the result is "a". When every piece goes, the result is
// empty.
std::string stripList(std::string_view list, int depth)
{
    std::string joined;
    for (const std::string& piece : splitCommaList(list)) {
        std::string rewritten = strip(piece, depth);
        trim(rewritten);
        if (rewritten == "*")
            continue;
        if (!joined.empty())
            joined += ',';
        joined += rewritten;
    }
    return joined;
}

// Copies everything except pseudo-classes. Only logical ones with something left, nth ones and the
// kept structural ones are written back, lower-cased.
std::string strip(std::string_view selector, int depth)
{
    std::string out;
    out.reserve(selector.size());
    size_t position = 0;
    std::string name;
    while (position < selector.size()) {
        const char c = selector[position];
        if (c == '"' || c == '\'') {
            const size_t end = skipString(selector, position);
            out.append(selector.substr(position, end - position));
            position = end;
        } else if (c == '[') {
            const size_t end = skipBrackets(selector, position);
            out.append(selector.substr(position, end - position));
            position = end;
        } else if (c == ':' && position + 1 < selector.size() && selector[position + 1] == ':') {
            // A pseudo-element: its name stays as plain text, which matches no element.
            position += 2;
        } else if (c == ':') {
            position = readName(selector, position + 1, name);
            if (position < selector.size() && selector[position] == '(') {
                const auto [argument, after] = readArgument(selector, position);
                position = after;
                if (isLogical(name)) {
                    // At the nesting limit the whole logical pseudo-class, argument included, is
                    // left out of the output.
                    if (depth >= MaxLogicalNesting)
                        continue;
                    std::string rewritten = stripList(argument, depth + 1);
                    trim(rewritten);
                    // An empty list drops the pseudo-class entirely: "a:not(:hover)" becomes "a",
                    // because ":hover" strips to "*", which stripList discards.
                    if (!rewritten.empty())
                        out += ':' + name + '(' + rewritten + ')';
                } else if (isNthPseudoClass(name)) {
                    // The nth argument is copied as written, spaces and case included.
                    out += ':' + name + '(' + std::string(argument) + ')';
                }
            } else if (!name.empty() && isKeptPseudoClass(name)) {
                out += ':' + name;
            }
        } else {
            out += c;
            ++position;
        }
    }
    trim(out);
    // A selector made only of state pseudo-classes, such as ":hover", matches any element this
    // way.
    return out.empty() ? "*" : out;
}

} // namespace

bool isStatePseudoClass(std::string_view name)
{
    static const std::unordered_set<std::string_view> names = {
        "hover",    "focus",         "active",       "pressed", "checked",
        "disabled", "dragging",      "focus-visible", "focus-within", "enabled"};
    return names.contains(name);
}

bool isNthPseudoClass(std::string_view name)
{
    // The names are matched as prefixes, so any name that begins with one of these four is treated
    // as nth.
    return name.starts_with("nth-child") || name.starts_with("nth-last-child") || name.starts_with("nth-of-type") ||
           name.starts_with("nth-last-of-type");
}

bool isKeptPseudoClass(std::string_view name)
{
    static const std::unordered_set<std::string_view> names = {
        "first-child",  "last-child", "only-child", "first-of-type", "last-of-type",
        "only-of-type", "empty",      "root",       "scope"};
    return isNthPseudoClass(name) || names.contains(name);
}

void collectStateConditions(std::string_view selector, bool negated, std::vector<StateCondition>& conditions)
{
    collect(selector, negated, conditions, 0);
}

std::string stripStatePseudoClasses(std::string_view selector) { return strip(selector, 0); }

std::string stripStatePseudoClassesInList(std::string_view list) { return stripList(list, 0); }

} // namespace css
