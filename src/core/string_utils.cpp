/*
 * Byte-level text helpers: number casts, case changes, trimming, splitting, joining and path
 * resolution. Everything is built on byte tests and std::from_chars, so the process locale never
 * affects a result. The strict casts pre-screen their text with isSignedDigitText before calling
 * from_chars. castStringToIntPair instead walks the text with readStreamInt, which follows stream
 * rules. The edit functions change their string in place and keep no state between calls.
 */
#include "core/string_utils.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "core/exception.h"

namespace {

// The "C" locale's isspace, independent of whatever locale the process has set.
constexpr bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only digits, and "-" at the first position.
bool isSignedDigitText(std::string_view text, std::string_view extra = {})
{
    // The empty text passes, and so does a lone "-". "--" fails on its second byte. Bytes in extra
    // may appear any number of times and anywhere, so callers check where they occur.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-') {
            if (i != 0)
                return false;
        } else if (!isDigit(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// One optionally signed decimal number after optional blanks, as a stream reads an int; moves `at` past it.
bool readStreamInt(std::string_view text, size_t& at, int32_t& out)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    bool negative = false;
    // A "+" is taken here as a stream takes it, although the strict casts reject it.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || !isDigit(text[at]))
        return false;
    uint64_t magnitude = 0;
    const char* const begin = text.data() + at;
    // The digits are read into 64 bits first. A digit run too long even for that makes from_chars
    // report an error, and the read fails.
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), magnitude);
    if (error != std::errc())
        return false;
    at += static_cast<size_t>(end - begin);
    // The negative limit is one larger, so "-2147483648" gives the int32 minimum, while
    // "2147483648" fails.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (magnitude > limit)
        return false;
    // The value is negated in 64 bits, so negating 2^31 cannot overflow before the narrowing cast.
    out = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    return true;
}

} // namespace

namespace stdext {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool castStringToInt(std::string_view text, int32_t& out)
{
    if (!isSignedDigitText(text))
        return false;
    // from_chars rejects both of these texts, so they have to be answered before it runs.
    if (text.empty() || text == "-") {
        out = 0;
        return true;
    }
    int32_t value = 0;
    // from_chars takes the leading "-" itself; "007" gives 7.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return false; // out of range: a wrapped value would be a wrong result reported as success
    out = value;
    return true;
}

bool castStringToIntPair(std::string_view text, int32_t& first, int32_t& second)
{
    size_t at = 0;
    int32_t a = 0, b = 0;
    // The final check makes leftovers fail. In "10 20x" the second read stops before "x", so at is
    // 5, not 6.
    if (!readStreamInt(text, at, a) || !readStreamInt(text, at, b) || at != text.size())
        return false;
    first = a;
    second = b;
    return true;
}

bool castStringToDouble(std::string_view text, double& out)
{
    if (!isSignedDigitText(text, "."))
        return false;
    const size_t point = text.find('.');
    if (point != std::string_view::npos) {
        // This rejects ".5", "5." and "1.2.3". An exponent or "inf" never gets this far, because
        // the digit check refuses their letters.
        if (point == 0 || point == text.size() - 1 || text.find('.', point + 1) != std::string_view::npos)
            return false;
    }
    if (text.empty() || text == "-") {
        out = 0.0;
        return true;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value beyond the range of double makes from_chars report out of range, and the cast fails.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    out = value;
    return true;
}

bool castStringToBool(std::string_view text, bool& out)
{
    if (text == "true") {
        out = true;
        return true;
    }
    if (text == "false") {
        out = false;
        return true;
    }
    return false;
}

int64_t parseRoundedInt(std::string_view text)
{
    bool negative = false;
    bool inFraction = false;
    bool anyDigit = false;
    int roundingDigit = -1;
    uint64_t magnitude = 0;

    // Digits before the first "." build the magnitude, and only the first fraction digit is kept.
    // A "-" counts only before any digit; every other byte is skipped. "12.5px" gives 12 with
    // rounding digit 5, so 13. "-2.5" gives -3, and "1.2.9" rounds on its 2, giving 1.
    for (const char c : text) {
        if (isDigit(c)) {
            anyDigit = true;
            if (!inFraction) {
                // Accumulate in unsigned and clamp below, so long digit runs cannot overflow.
                magnitude = magnitude > (std::numeric_limits<uint64_t>::max() - 9) / 10
                                ? std::numeric_limits<uint64_t>::max()
                                : magnitude * 10 + static_cast<uint64_t>(c - '0');
            } else if (roundingDigit < 0) {
                roundingDigit = c - '0';
            }
        } else if (c == '-' && !anyDigit) {
            negative = true;
        } else if (c == '.') {
            inFraction = true;
        }
    }
    if (!anyDigit)
        return 0;
    // A magnitude that has already saturated is not incremented, so it cannot wrap to 0.
    if (roundingDigit >= 5 && magnitude != std::numeric_limits<uint64_t>::max())
        ++magnitude;

    // 2^63 cannot be negated within int64, so that magnitude returns the minimum directly.
    const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    magnitude = std::min(magnitude, limit);
    if (!negative)
        return static_cast<int64_t>(magnitude);
    return magnitude == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
}

uint64_t hex_to_dec(std::string_view text)
{
    // Only the first byte must be a hex digit; a later non-hex byte just ends the loop.
    if (text.empty() || hexValue(text.front()) < 0)
        throw string_error(std::string("Invalid hexadecimal input"));
    uint64_t value = 0;
    for (const char c : text) {
        const int digit = hexValue(c);
        if (digit < 0)
            break;
        // The test runs before the shift, which would otherwise drop high bits. Leading zeros
        // never trip it, but 17 significant digits throw.
        if (value > (std::numeric_limits<uint64_t>::max() >> 4))
            throw string_error(std::string("Invalid hexadecimal input"));
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return value;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The four-iterator form compares the lengths too, so "ab" and "abc" are unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&lower](char x, char y) { return lower(x) == lower(y); });
}

void tolower(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

void toupper(std::string& text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
}

void trim(std::string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    // The reverse scan stops at first. For " ab " first points at 'a' and last just past 'b'.
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), isSpace).base();
    text.erase(last, text.end());
    text.erase(text.begin(), first);
}

void trimInPlace(std::string& text) { trim(text); }

void eraseWhitespace(std::string& text) { std::erase_if(text, isSpace); }

void replace_all(std::string& text, std::string_view search, std::string_view replacement)
{
    if (search.empty())
        return; // would match forever at the same place
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Skipping past the inserted text ends the loop even when the replacement contains search;
        // "a" replaced by "aa" doubles each "a" once.
        pos += replacement.size();
    }
}

std::vector<std::string> split(std::string_view text, std::string_view separators)
{
    std::vector<std::string> items;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(separators, pos);
        if (start == std::string_view::npos)
            break;
        // When no separator follows, the item runs to the end of the text.
        const size_t end = std::min(text.find_first_of(separators, start), text.size());
        items.emplace_back(text.substr(start, end - start));
        // Runs of separators yield nothing between them: split(",a,,b", ",") gives "a" and "b".
        pos = end;
    }
    return items;
}

std::string join(const std::vector<std::string>& items, std::string_view separator)
{
    std::string result;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            result += separator;
        result += items[i];
    }
    return result;
}

std::string resolve_path(std::string_view filePath, std::string_view sourcePath)
{
    // Only a leading "/" counts as absolute; every other path is joined to sourcePath.
    if (filePath.starts_with('/'))
        return std::string(filePath);
    const size_t slash = sourcePath.rfind('/');
    if (slash == std::string_view::npos)
        throw string_error("Invalid source path '{}' for file '{}'", sourcePath, filePath);
    // The slash is kept: "style.css" against "ui/main.otui" gives "ui/style.css".
    std::string result(sourcePath.substr(0, slash + 1));
    result += filePath;
    return result;
}

} // namespace stdext

void ucwords(std::string& text)
{
    bool wordStart = true;
    for (char& c : text) {
        const bool space = isSpace(c);
        // Only lowercase ASCII letters right after white space, or at the very start, change.
        // "hello  world" becomes "Hello  World", but "1st" stays, because its first byte is the
        // digit.
        if (wordStart && !space && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        wordStart = space;
    }
}
