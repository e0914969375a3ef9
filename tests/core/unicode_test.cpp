#include <exception>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/unicode.h"

using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

namespace {

TEST(Unicode, Utf8ToLatin1Table)
{
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9", "caf\xE9"},
        {"\xC3\xA9", "\xE9"},
        {"price \xE2\x82\xAC 5", "price  5"},       // U+20AC does not fit one byte
        {"\x01\t\n\r\x1F|", "\t\n\r|"},             // controls other than tab, line feed, return go
        {"\x7F", "\x7F"},                           // delete is not a control below 32
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\xA0"},       // U+0080..U+009F go, U+00A0 stays
        {"\xC3\xBF\xC4\x80", "\xFF"},               // U+00FF stays, U+0100 goes
        {"a\xF0\x9F\x98\x80z", "az"},               // a code point beyond U+FFFF
        {"", ""},
    };
    for (const auto& [utf8, latin1] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(stdext::utf8_to_latin1(utf8), latin1);
    }
}

TEST(Unicode, InvalidUtf8RaisesTheLibraryError)
{
    const std::pair<std::string, const char*> cases[] = {
        {"\xC3\x28", "Invalid UTF-8"},            // lead byte without its continuation
        {"ok\xFF", "Invalid UTF-8"},              // never a valid byte
        {"\x80", "Invalid UTF-8"},                // stray continuation
        {"\xC0\xAF", "Invalid UTF-8"},            // overlong "/"
        {"abc\xC3", "Not enough space"},          // cut off at the end
        {"\xE2\x82", "Not enough space"},
        {"\xED\xA0\x80", "Invalid code point"},   // encoded surrogate U+D800
        {"\xF4\x90\x80\x80", "Invalid code point"}, // U+110000
    };
    for (const auto& [utf8, message] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_THAT([&utf8 = utf8] { (void)stdext::utf8_to_latin1(utf8); }, ThrowsMessage<std::exception>(message));
        EXPECT_THAT(stdext::utf8_to_utf16(utf8), IsEmpty()) << "no partial result";
    }
}

TEST(Unicode, Utf8ToUtf16Table)
{
    const std::pair<std::string, std::u16string> cases[] = {
        {"plain", u"plain"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"}, // surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},   // U+10FFFF, the last code point
        {"", u""},
    };
    for (const auto& [utf8, utf16] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(stdext::utf8_to_utf16(utf8), utf16);
    }
}

TEST(Unicode, Latin1MapsEveryByteToItsCodePoint)
{
    EXPECT_EQ(stdext::latin1_to_utf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(stdext::latin1_to_utf8("\x80\xFF"), "\xC2\x80\xC3\xBF");
    EXPECT_EQ(stdext::latin1_to_utf8(""), "");

    std::string every;
    for (int byte = 0; byte < 256; ++byte)
        every.push_back(static_cast<char>(byte));
    const std::u16string wide = stdext::latin1_to_utf16(every);
    ASSERT_EQ(wide.size(), 256u);
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(wide[byte], static_cast<char16_t>(byte));
}

TEST(Unicode, Latin1RoundTripKeepsPrintableText)
{
    const std::string latin1 = "Gr\xFC\xDF" "e \xE0 tous \xA9\t\r\n";
    EXPECT_EQ(stdext::utf8_to_latin1(stdext::latin1_to_utf8(latin1)), latin1);
    EXPECT_EQ(stdext::utf16_to_latin1(stdext::latin1_to_utf16(latin1)), latin1);
}

TEST(Unicode, Utf16ToLatin1DropsWhatDoesNotFit)
{
    EXPECT_EQ(stdext::utf16_to_latin1(u"caf\u00E9 \u20AC"), "caf\xE9 ");
    EXPECT_EQ(stdext::utf16_to_latin1(u"a\xD83D\xDE00z"), "az");
    EXPECT_EQ(stdext::utf16_to_latin1(u""), "");
}

TEST(Unicode, UnpairedSurrogateRaisesInvalidUtf16)
{
    const std::u16string cases[] = {
        u"\xD800",       // lead at the end
        u"a\xD800z",     // lead without a trail
        u"a\xDC00",      // trail without a lead
        u"\xDE00\xD83D", // pair in the wrong order
    };
    for (const std::u16string& text : cases) {
        EXPECT_THAT([&text] { (void)stdext::utf16_to_latin1(text); },
                    ThrowsMessage<std::exception>("Invalid UTF-16"));
    }
}

} // namespace
