/*
 * Both functions return a new string. Collapsing takes one pass, writing a blank at the first
 * white byte of each run, and then trims the result.
 */
#include "ui/html_white_space.h"

namespace {

bool isCollapsible(char c, bool keepNewlines)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || (c == '\n' && !keepNewlines);
}

} // namespace

std::string collapseWhiteSpace(std::string_view text, bool keepNewlines)
{
    std::string result;
    result.reserve(text.size());
    bool inRun = false;
    for (const char c : text) {
        if (isCollapsible(c, keepNewlines)) {
            if (!inRun)
                result += ' ';
            inRun = true;
        } else {
            result += c;
            inRun = false;
        }
    }
    // The trim uses the same set of bytes as the collapse. With keepNewlines, "\n  a" keeps its
    // leading line feed and becomes "\n a".
    const std::string_view trimmed = keepNewlines ? " \t\r\f\v" : " \t\r\f\v\n";
    const size_t first = result.find_first_not_of(trimmed);
    if (first == std::string::npos)
        return {};
    const size_t last = result.find_last_not_of(trimmed);
    return result.substr(first, last - first + 1);
}

std::string stripLeadingNewline(std::string_view text)
{
    if (text.starts_with("\r\n"))
        text.remove_prefix(2);
    else if (text.starts_with('\n'))
        text.remove_prefix(1);
    return std::string(text);
}
