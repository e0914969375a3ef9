// Text tests, number casts and in-place text edits. Stateless: any thread may call them.
// Everything works on bytes; "white space" is the "C" locale's isspace set (blank, \t, \n, \v, \f, \r)
// whatever the process locale is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stdext {

// True when text begins with prefix byte for byte.
bool starts_with(std::string_view text, std::string_view prefix);

// Strict decimal casts: only digits and a leading "-" are accepted (castStringToDouble also takes one inner
// "."). They return false and leave out untouched on a rejected text or a value out of the type's range.
// The empty text and a lone "-" give 0.
[[nodiscard]] bool castStringToInt(std::string_view text, int32_t& out);
[[nodiscard]] bool castStringToDouble(std::string_view text, double& out);
// Two whole numbers read the way "in >> first >> second" reads them with the whole text consumed ("10 20",
// " 10\t+20", even "10-20"); no blank may follow the second. Returns false and leaves the outs untouched
// otherwise, out of range included.
[[nodiscard]] bool castStringToIntPair(std::string_view text, int32_t& first, int32_t& second);
// Exactly "true" or "false".
[[nodiscard]] bool castStringToBool(std::string_view text, bool& out);

// Lenient integer reading for values like "12.5px": ignores stray bytes, rounds half up on the first
// fraction digit, gives 0 without digits, and saturates at the int64 limits.
int64_t parseRoundedInt(std::string_view text);

// Leading hexadecimal digits (either case) up to the first other byte; "1z" gives 1.
// Throws string_error "Invalid hexadecimal input" without a leading digit or when the value passes 64 bits.
uint64_t hex_to_dec(std::string_view text);

// The value of one hexadecimal digit (either case), or -1 for any other byte.
int hexValue(char c);

// Equal bytes, ASCII letters compared without regard to case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// ASCII case mapping in place; bytes above 127 stay.
void tolower(std::string& text);
void toupper(std::string& text);

// Removes leading and trailing white space in place. trimInPlace is the same operation under its other name.
void trim(std::string& text);
void trimInPlace(std::string& text);

// Removes every white-space byte, keeping the order of the others.
void eraseWhitespace(std::string& text);

// Replaces every occurrence of search, left to right; inserted text is never scanned again.
// An empty search text changes nothing.
void replace_all(std::string& text, std::string_view search, std::string_view replacement);

// Each maximal run of bytes not in separators becomes one item; no empty items. No separators gives the
// whole (non-empty) text as the only item.
std::vector<std::string> split(std::string_view text, std::string_view separators);

// Items with separator between neighbours.
std::string join(const std::vector<std::string>& items, std::string_view separator);

// An absolute filePath ("/...") comes back unchanged; a relative one is taken relative to sourcePath's
// directory. Throws string_error naming both paths when sourcePath has no "/".
std::string resolve_path(std::string_view filePath, std::string_view sourcePath);

} // namespace stdext

// Upper-cases the first byte of every white-space separated word, in place. Scripts see it as a global.
void ucwords(std::string& text);
