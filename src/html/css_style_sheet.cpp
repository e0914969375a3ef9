/*
 * Parses style-sheet text into rules. Comments are removed first, then the top-level blocks are
 * split. Each at-rule body is split again and its rules are added as if they stood at the top
 * level. For every other block, the prelude is split into selectors: each gives a stripped
 * selector and its state conditions, in parallel lists, and the body gives the declarations.
 * walkNested is the one scanner used both to split lists at commas and to end values at
 * semicolons.
 */
#include "html/css_style_sheet.h"

#include "html/css_state_pseudo_classes.h"

namespace css {
namespace {

// At-rule blocks nested deeper than this are skipped: style sheets may come from scripts.
constexpr int MaxAtRuleDepth = 256;

// Every byte up to 0x20, control bytes included, counts as space. The unsigned cast keeps bytes
// from 0x80 on out of it.
bool isCssSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

size_t skipCssSpace(std::string_view text, size_t position)
{
    while (position < text.size() && isCssSpace(text[position]))
        ++position;
    return position;
}

std::string trimmed(std::string_view text)
{
    std::string copy(text);
    trim(copy);
    return copy;
}

std::string lowerAsciiCopy(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// The position of the '}' that closes the block whose '{' is at `open`, or npos when the text ends first.
size_t findBlockEnd(std::string_view text, size_t open)
{
    // Quoted text is skipped with its escapes, so braces inside strings do not count. A string or
    // block left open makes the result npos.
    int depth = 1;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Walks a list the way splitCommaList and the declaration values do: strings with backslash escapes, and
// three nesting counters. `atTopLevel` is asked for each byte outside strings; returning true stops the walk
// at that byte, whose position is returned (npos at the end).
template<typename Stop>
size_t walkNested(std::string_view text, size_t start, Stop&& stopAt)
{
    // The counters only decide whether a byte is at the top level; a comma inside "rgb(1, 2, 3)"
    // or "[a=\"x,y\"]" therefore never stops the walk.
    int parentheses = 0;
    int brackets = 0;
    int braces = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            continue;
        }
        // The stop test comes before the counters change, so a byte is judged by the nesting
        // around it.
        const bool topLevel = parentheses == 0 && brackets == 0 && braces == 0;
        if (topLevel && stopAt(c))
            return i;
        switch (c) {
        case '(': ++parentheses; break;
        case ')': --parentheses; break;
        case '[': ++brackets; break;
        case ']': --brackets; break;
        case '{': ++braces; break;
        case '}': --braces; break;
        default: break;
        }
    }
    return std::string_view::npos;
}

void handleBlocks(const std::vector<detail::RawBlock>& blocks, StyleSheet& sheet, int depth)
{
    // Rules are appended in source order across all nesting levels, so an at-rule's rules sit
    // where the at-rule stood.
    for (const detail::RawBlock& block : blocks) {
        if (block.isAtRule) {
            // Blocks past the depth limit are skipped with everything inside them.
            if (depth < MaxAtRuleDepth)
                handleBlocks(detail::splitBlocks(block.body), sheet, depth + 1);
            continue;
        }
        const std::vector<std::string> selectors = splitCommaList(block.prelude);
        // A block whose prelude has no non-empty piece yields no rule.
        if (selectors.empty())
            continue;
        Rule rule;
        // selectors[i] and stateConditions[i] describe the same piece of the selector list, so
        // both vectors always have the same length.
        for (const std::string& selector : selectors) {
            std::vector<StateCondition> conditions;
            collectStateConditions(selector, false, conditions);
            rule.selectors.push_back(stripStatePseudoClasses(selector));
            rule.stateConditions.push_back(std::move(conditions));
        }
        rule.declarations = parseDeclarations(block.body);
        sheet.rules.push_back(std::move(rule));
    }
}

} // namespace

void trim(std::string& text)
{
    size_t end = text.size();
    // The end is found first and erased first, so `begin` stays a valid index when the front is
    // erased.
    while (end > 0 && isCssSpace(text[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && isCssSpace(text[begin]))
        ++begin;
    text.erase(end);
    text.erase(0, begin);
}

std::string stripComments(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const size_t open = text.find("/*", position);
        if (open == std::string_view::npos) {
            out.append(text.substr(position));
            break;
        }
        out.append(text.substr(position, open - position));
        const size_t close = text.find("*/", open + 2);
        if (close == std::string_view::npos)
            break;
        position = close + 2;
    }
    return out;
}

namespace detail {

std::vector<RawBlock> splitBlocks(std::string_view text)
{
    std::vector<RawBlock> blocks;
    size_t position = 0;
    while (true) {
        position = skipCssSpace(text, position);
        if (position >= text.size())
            break;
        RawBlock block;
        size_t open = 0;
        if (text[position] == '@') {
            // An at-rule ends at whichever comes first: a ';', which makes it a statement at-rule,
            // or a '{', which opens a block.
            open = text.find_first_of("{;", position);
            if (open == std::string_view::npos)
                break;
            // A statement at-rule such as "@import x;" is dropped, and the scan resumes after its
            // ';'.
            if (text[open] == ';') {
                position = open + 1;
                continue;
            }
            block.isAtRule = true;
            block.atRulePrelude = trimmed(text.substr(position, open - position));
        } else {
            // Text with no '{' after it cannot start a rule and is dropped.
            open = text.find('{', position);
            if (open == std::string_view::npos)
                break;
            block.prelude = text.substr(position, open - position);
        }
        const size_t close = findBlockEnd(text, open);
        // An unclosed block takes the rest of the text as its body and ends the split.
        const size_t stop = close == std::string_view::npos ? text.size() : close;
        block.body = text.substr(open + 1, stop - open - 1);
        blocks.push_back(std::move(block));
        if (close == std::string_view::npos)
            break;
        position = close + 1;
    }
    return blocks;
}

} // namespace detail

std::vector<std::string> splitCommaList(std::string_view text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // The "<=" lets a final piece after the last comma be read. Empty pieces are dropped: "a,,b"
    // gives "a" and "b", and an empty text gives none.
    while (start <= text.size()) {
        const size_t comma = walkNested(text, start, [](char c) { return c == ','; });
        const size_t stop = comma == std::string_view::npos ? text.size() : comma;
        std::string piece = trimmed(text.substr(start, stop - start));
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return pieces;
}

std::vector<Declaration> parseDeclarations(std::string_view body)
{
    static constexpr std::string_view Important = "!important";
    std::vector<Declaration> declarations;
    size_t position = 0;
    while (true) {
        position = skipCssSpace(body, position);
        if (position >= body.size())
            break;
        // The property ends at the first ':', ';', '{' or '}'.
        const size_t terminator = body.find_first_of(":;{}", position);
        const size_t propertyEnd = terminator == std::string_view::npos ? body.size() : terminator;
        std::string property = lowerAsciiCopy(trimmed(body.substr(position, propertyEnd - position)));
        // A piece with no name or no ':' is skipped up to the next ';'. For "color red; margin: 0"
        // the first piece ends at its ';' and only margin is kept.
        if (property.empty() || terminator == std::string_view::npos || body[terminator] != ':') {
            const size_t semicolon = terminator == std::string_view::npos ? std::string_view::npos
                                                                            : body.find(';', terminator);
            if (semicolon == std::string_view::npos)
                break;
            position = semicolon + 1;
            continue;
        }
        // The value ends at the first ';' outside strings and brackets, so "url(\"a;b\")" stays
        // whole.
        const size_t valueEnd = walkNested(body, terminator + 1, [](char c) { return c == ';'; });
        const size_t stop = valueEnd == std::string_view::npos ? body.size() : valueEnd;
        Declaration declaration;
        declaration.value = trimmed(body.substr(terminator + 1, stop - terminator - 1));
        const std::string_view value = declaration.value;
        // The last ten bytes are compared without case. "red !IMPORTANT" gives "red" and
        // important; "red ! important" keeps its text and is not important, because its last ten
        // bytes are " important".
        if (value.size() >= Important.size() &&
            lowerAsciiCopy(value.substr(value.size() - Important.size())) == Important) {
            declaration.important = true;
            declaration.value.erase(declaration.value.rfind('!'));
            trim(declaration.value);
        }
        // A custom property loses its dashes after it has been lower-cased: "--Main" becomes
        // "main".
        if (property.size() >= 2 && property.starts_with("--"))
            property.erase(0, 2);
        declaration.property = std::move(property);
        declarations.push_back(std::move(declaration));
        if (valueEnd == std::string_view::npos)
            break;
        position = valueEnd + 1;
    }
    return declarations;
}

StyleSheet parse(std::string_view text)
{
    StyleSheet sheet;
    // Comments go before block splitting, so braces inside comments never open blocks.
    handleBlocks(detail::splitBlocks(stripComments(text)), sheet, 0);
    return sheet;
}

} // namespace css
