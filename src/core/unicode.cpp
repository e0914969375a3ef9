/*
 * Converts text among Latin-1, UTF-8 and UTF-16 by routing every conversion through UTF-8 and the
 * utf8 library. Latin-1 input is widened to UTF-8 first, and output bound for Latin-1 is decoded
 * from UTF-8 one code point at a time and filtered by keptInLatin1.
 */
#include "core/unicode.h"

#include <iterator>

#include <utf8.h>

namespace stdext {

namespace {

bool keptInLatin1(uint32_t cp)
{
    // Code points above 255 do not fit a byte, and 128..159 are the C1 controls.
    if (cp >= 256 || (cp >= 128 && cp <= 159))
        return false;
    // Below 32, only tab, line feed and carriage return pass.
    return cp >= 32 || cp == '\t' || cp == '\n' || cp == '\r';
}

} // namespace

std::u16string utf8_to_utf16(std::string_view text)
{
    std::u16string result;
    try {
        utf8::utf8to16(text.begin(), text.end(), std::back_inserter(result));
    } catch (const utf8::exception&) {
        // A decoding error drops whatever was already appended.
        return {};
    }
    return result;
}

std::string latin1_to_utf8(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text)
        utf8::append(static_cast<uint32_t>(static_cast<unsigned char>(c)), std::back_inserter(result));
    return result;
}

std::u16string latin1_to_utf16(std::string_view text) { return utf8_to_utf16(latin1_to_utf8(text)); }

std::string utf8_to_latin1(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    auto it = text.begin();
    while (it != text.end()) {
        // utf8::next moves it past one sequence and throws on malformed input, so one bad byte
        // ends the whole conversion.
        const uint32_t cp = utf8::next(it, text.end());
        if (keptInLatin1(cp))
            result.push_back(static_cast<char>(cp));
    }
    return result;
}

std::string utf16_to_latin1(std::u16string_view text)
{
    std::string utf8;
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(utf8));
    return utf8_to_latin1(utf8);
}

} // namespace stdext
