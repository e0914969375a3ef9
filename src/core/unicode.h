// Conversions between Latin-1 (the client's window text), UTF-8 (files, shell, command line) and UTF-16
// (the platform's wide text). Stateless: any thread may call them.
//
// The Latin-1 conversions let the UTF-8 library's errors reach the caller; catch std::exception and read
// what(): "Invalid UTF-8" (malformed sequence), "Not enough space" (sequence cut off at the end),
// "Invalid code point" (encoded surrogate or beyond U+10FFFF), "Invalid UTF-16" (unpaired surrogate).
#pragma once

#include <string>
#include <string_view>

namespace stdext {

// Any invalid UTF-8 makes the whole result empty.
std::u16string utf8_to_utf16(std::string_view text);

// Every byte becomes the code point of the same value.
std::string latin1_to_utf8(std::string_view text);
std::u16string latin1_to_utf16(std::string_view text);

// Keeps code points below 256 except controls (tab, line feed and carriage return stay) and U+0080..U+009F;
// drops the rest. Throws on invalid UTF-8 (see above).
std::string utf8_to_latin1(std::string_view text);
// Throws "Invalid UTF-16" on an unpaired surrogate, then as utf8_to_latin1.
std::string utf16_to_latin1(std::u16string_view text);

} // namespace stdext
