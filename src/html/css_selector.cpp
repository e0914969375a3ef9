/*
 * Turns selector text into ComplexSelector values. tokenizeSelector cuts the text at top-level
 * white space and combinator characters, using BracketDepth so that brackets, parentheses and
 * quoted strings stay whole. parseCompoundSelector then reads the tag, classes, id, attribute
 * selectors and pseudo-class texts of each token. parseComplexSelector pairs each compound with
 * the combinator written before it and reverses the list so the subject comes first. parseSelector
 * keeps every result in a static map, keyed by the exact text.
 */
#include "html/css_selector.h"

#include <absl/container/node_hash_map.h>

#include <algorithm>

#include "html/css_bracket_depth.h"

namespace css {
namespace {

bool isSelectorSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only ASCII letters, digits, '-' and '_' count, so a backslash escape or a non-ASCII byte ends a
// tag, class or id.
bool isIdentChar(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

void lowerInPlace(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

size_t readIdentifier(std::string_view text, size_t position, std::string& out)
{
    const size_t start = position;
    while (position < text.size() && isIdentChar(text[position]))
        ++position;
    out.assign(text.substr(start, position - start));
    return position;
}

size_t skipSelectorSpace(std::string_view text, size_t position)
{
    while (position < text.size() && isSelectorSpace(text[position]))
        ++position;
    return position;
}

AttributeOp attributeOp(std::string_view text)
{
    if (text == "=")
        return AttributeOp::Equals;
    if (text == "~=")
        return AttributeOp::Includes;
    if (text == "^=")
        return AttributeOp::Prefix;
    if (text == "$=")
        return AttributeOp::Suffix;
    if (text == "*=")
        return AttributeOp::Contains;
    if (text == "|=")
        return AttributeOp::DashMatch;
    return AttributeOp::Present;
}

bool isOperatorByte(char c) { return c == '=' || c == '~' || c == '^' || c == '$' || c == '*' || c == '|'; }

// Reads the attribute selector whose '[' is at `position`; returns the position after its ']'.
size_t readAttributeSelector(std::string_view token, size_t position, CompoundSelector& compound)
{
    AttributeSelector attribute;
    // After the '[' and any leading spaces, the name runs up to a space, a ']' or an operator
    // byte, so "[data-x=1]" yields "data-x".
    position = skipSelectorSpace(token, position + 1);
    const size_t nameStart = position;
    while (position < token.size() && !isSelectorSpace(token[position]) && token[position] != ']' &&
           !isOperatorByte(token[position]))
        ++position;
    attribute.name.assign(token.substr(nameStart, position - nameStart));
    lowerInPlace(attribute.name);
    position = skipSelectorSpace(token, position);
    // An operator byte followed by '=' forms a two-byte operator, and "==" maps to Present. A lone
    // '=' is Equals. Any other lone operator byte leaves the op at Present and the position on
    // that byte.
    if (position < token.size() && isOperatorByte(token[position])) {
        if (position + 1 < token.size() && token[position + 1] == '=') {
            attribute.op = attributeOp(token.substr(position, 2));
            position += 2;
        } else if (token[position] == '=') {
            attribute.op = AttributeOp::Equals;
            ++position;
        }
    }
    position = skipSelectorSpace(token, position);
    // A quoted value runs to the next byte equal to its opening quote, with no escapes, or to the
    // end of the token when no such byte exists. Example: "[title='a b']" gives value "a b".
    if (position < token.size() && (token[position] == '"' || token[position] == '\'')) {
        const size_t close = token.find(token[position], position + 1);
        const size_t stop = close == std::string_view::npos ? token.size() : close;
        attribute.value.assign(token.substr(position + 1, stop - position - 1));
        position = close == std::string_view::npos ? token.size() : close + 1;
    } else {
        // An unquoted value runs to the first ']', or to the end, with trailing white space
        // trimmed; leading spaces were skipped above.
        const size_t close = std::min(token.find(']', position), token.size());
        size_t stop = close;
        while (stop > position && isSelectorSpace(token[stop - 1]))
            --stop;
        attribute.value.assign(token.substr(position, stop - position));
        position = close;
    }
    // Anything between the value and the ']' is skipped; without a ']' the rest of the token is
    // consumed.
    const size_t close = token.find(']', position);
    compound.attributes.push_back(std::move(attribute));
    return close == std::string_view::npos ? token.size() : close + 1;
}

} // namespace

bool CompoundSelector::matchesTextNodes() const
{
    for (const std::string& pseudo : pseudoClasses) {
        if (pseudo == "node-all" || pseudo == "all-node" || pseudo == "nodes")
            return true;
    }
    return false;
}

// Each byte goes to BracketDepth before the top-level test, so an opening bracket or quote is
// already counted as inside and a closing one as back at top; both stay in the token. Example:
// "div > a[title='x y']" gives "div", ">" and "a[title='x y']", and "a>b" splits the same way.
std::vector<std::string> tokenizeSelector(std::string_view text)
{
    std::vector<std::string> tokens;
    std::string current;
    BracketDepth depth;
    // The move leaves `current` in an unspecified state, so it is cleared before the next token is
    // collected.
    auto flush = [&] {
        if (!current.empty())
            tokens.push_back(std::move(current));
        current.clear();
    };
    for (const char c : text) {
        depth.step(c);
        if (!depth.atTop()) {
            current += c;
        } else if (c == '>' || c == '+' || c == '~') {
            flush();
            tokens.emplace_back(1, c);
        } else if (isSelectorSpace(c)) {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return tokens;
}

CompoundSelector parseCompoundSelector(std::string_view token)
{
    CompoundSelector compound;
    size_t position = 0;
    // A leading '*' sets no tag. A token starting with a non-letter, such as ".x", also has no
    // tag.
    if (!token.empty() && token[0] == '*') {
        position = 1;
    } else if (!token.empty() && isAsciiLetter(token[0])) {
        position = readIdentifier(token, 0, compound.tag);
        lowerInPlace(compound.tag);
    }
    std::string name;
    while (position < token.size()) {
        switch (token[position]) {
        case '.':
            position = readIdentifier(token, position + 1, name);
            if (!name.empty())
                compound.classes.push_back(name);
            break;
        case '#':
            // A '#' with no identifier after it clears the id, and a later '#' replaces an earlier
            // one.
            position = readIdentifier(token, position + 1, compound.id);
            break;
        case '[':
            position = readAttributeSelector(token, position, compound);
            break;
        case ':': {
            // The text runs to the next ':' outside brackets and quotes, so "a:not(.x:y):hover"
            // gives "not(.x:y)" and "hover". In "::before" the first ':' yields an empty text and
            // the second yields "before".
            const size_t start = position + 1;
            BracketDepth depth;
            size_t end = start;
            for (; end < token.size(); ++end) {
                if (!depth.step(token[end]) && token[end] == ':' && depth.atTop())
                    break;
            }
            compound.pseudoClasses.emplace_back(token.substr(start, end - start));
            position = end;
            break;
        }
        default:
            // Bytes that start no known part are skipped one at a time.
            ++position;
            break;
        }
    }
    return compound;
}

ComplexSelector parseComplexSelector(std::string_view text)
{
    ComplexSelector selector;
    // Example: "ul > li a" pushes (ul, Descendant), (li, Child), (a, Descendant), which the
    // reversal turns into a, li, ul. Step i's combinator then tells how step i+1 relates to step
    // i. A trailing combinator is dropped, and the matcher never reads the last step's combinator.
    Combinator pending = Combinator::Descendant;
    for (const std::string& token : tokenizeSelector(text)) {
        if (token == ">")
            pending = Combinator::Child;
        else if (token == "+")
            pending = Combinator::Adjacent;
        else if (token == "~")
            pending = Combinator::Sibling;
        else {
            selector.steps.push_back({parseCompoundSelector(token), pending});
            pending = Combinator::Descendant;
        }
    }
    std::reverse(selector.steps.begin(), selector.steps.end());
    return selector;
}

const ComplexSelector& parseSelector(std::string_view text)
{
    // Node-based, so references handed out survive later insertions.
    static absl::node_hash_map<std::string, ComplexSelector> cache;
    // The lookup uses the view without building a string; only a miss copies and parses the text.
    // Entries are never removed.
    if (const auto found = cache.find(absl::string_view(text.data(), text.size())); found != cache.end())
        return found->second;
    return cache.emplace(std::string(text), parseComplexSelector(text)).first->second;
}

} // namespace css
