/*
 * Reads the small text forms of HTML attributes. A style attribute is split into pieces at
 * top-level semicolons, each piece at its first colon, and the pairs are stored in a map. A bare
 * number in a length attribute gets a "px" unit. Trimming uses std::isspace on each byte.
 */
#include "html/html_inline_style.h"

#include <cctype>
#include <vector>

namespace {

std::string_view trimmedView(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    // The unsigned cast keeps bytes from 0x80 on valid arguments for std::isspace.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// The pieces of `text` between the semicolons that stand outside parentheses and quotes.
std::vector<std::string_view> splitDeclarationPieces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    int depth = 0;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes only the closing quote and backslash escapes matter, so ';' and
        // parentheses there do not split.
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A stray ')' leaves the depth at zero instead of below it, so later semicolons still
            // split.
            depth = depth > 0 ? depth - 1 : 0;
        } else if (c == ';' && depth == 0) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // A trailing ';' leaves no empty last piece. Pieces of spaces only are still returned; they
    // have no ':' and are skipped by the caller.
    if (start < text.size())
        pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

void parseInlineStyle(std::string_view text, std::map<std::string, std::string>& styles)
{
    for (const std::string_view piece : splitDeclarationPieces(text)) {
        // Splitting at the first colon keeps later colons in the value: "background: url(a:b)"
        // gives the value "url(a:b)".
        const size_t colon = piece.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view property = trimmedView(piece.substr(0, colon));
        const std::string_view value = trimmedView(piece.substr(colon + 1));
        if (property.empty() || value.empty())
            continue;
        styles[std::string(property)] = std::string(value);
    }
}

std::string normalizeHtmlLength(std::string_view text)
{
    std::string length(trimmedView(text));
    if (length.empty())
        return length;
    // Any byte other than a digit returns the trimmed text unchanged, so "1.5" and "50%" stay as
    // they are, while " 12 " becomes "12px".
    for (const char c : length) {
        if (c < '0' || c > '9')
            return length;
    }
    return length + "px";
}
