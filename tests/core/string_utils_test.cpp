/*
 * Table-driven tests fix what the string helpers accept and refuse. They cover integer, pair,
 * double and bool parsing, rounded and hexadecimal parsing, prefix checks, ASCII case mapping,
 * trimming, replacement, splitting, joining and path resolution. Each case runs under
 * SCOPED_TRACE, so a failure names its input. The parse helpers are checked on their returned flag
 * and on their out-parameter, which must keep its sentinel on refusal. The pair parser has no
 * written expectations: stdext::read_whole on a Size must agree with it on every listed text.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/exception.h"
#include "core/size.h"
#include "core/stream_read.h"
#include "core/string_utils.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

namespace {

// One row of the integer table: the input, whether castStringToInt must accept it, and the value
// it must then store.
struct IntCase
{
    const char* text;
    bool accepted;
    int32_t value; // when accepted
};

TEST(StringUtils, CastStringToIntTable)
{
    // Empty text and a lone "-" are accepted as 0, and leading zeros are allowed. The whole int32
    // range is accepted, while one past either end is refused. A plus sign, a second minus,
    // spaces, a decimal point and a hex prefix are all refused.
    const IntCase cases[] = {
        {"-12", true, -12},
        {"0", true, 0},
        {"", true, 0},
        {"-", true, 0},
        {"007", true, 7},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"1-2", false, 0},
        {"--1", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"1.0", false, 0},
        {"0x10", false, 0},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        // 4242 appears in no accepted row, so finding it after the call shows that out was never
        // written.
        int32_t out = 4242;
        EXPECT_EQ(stdext::castStringToInt(c.text, out), c.accepted);
        EXPECT_EQ(out, c.accepted ? c.value : 4242) << "a rejected text must leave out untouched";
    }
}

// Sizes used to be read through a stream: the pair reader must accept and refuse exactly what it did.
TEST(StringUtils, CastStringToIntPairReadsAsTheStreamDid)
{
    // The texts probe white space of every C-locale kind, explicit plus signs, long runs of
    // leading zeros, overflow at both ends, missing numbers, extra trailing text and separators
    // that are not white space. Whatever read_whole decides for each text is the expectation.
    const char* const texts[] = {
        "100 20",      "0 0",          "-5 7",        "+5 +7",          "  3\t4",      "3\n\v\f\r4",
        "10-20",       "10+20",        "007 08",      "2147483647 -2147483648",        "2147483648 1",
        "1 -2147483649",               "99999999999999999999 1",        "0000000000000000000000042 1",
        "",            " ",            "5",           "5 ",             "5 6 ",         "5 6 7",
        "5,6",         "5 x",          "x 5",         "- 5",            "+-5 1",        "5 --6",
        "1.5 2",       "0x10 2",       "5 6x",        "5 6\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Both sides start at -7, so the final comparison also holds for refused texts: neither
        // parser may write anything then.
        Size streamed(-7, -7);
        const bool streamAccepted = stdext::read_whole(text, streamed);
        int32_t width = -7, height = -7;
        EXPECT_EQ(stdext::castStringToIntPair(text, width, height), streamAccepted);
        EXPECT_EQ(Size(width, height), streamed) << "a refused text must leave the outs untouched";
    }
}

// One row of the double table, read like IntCase.
struct DoubleCase
{
    const char* text;
    bool accepted;
    double value;
};

TEST(StringUtils, CastStringToDoubleTable)
{
    // Only a plain decimal form is taken: an optional leading minus, and digits after any point
    // ("3." is refused). Exponents, a plus sign, a second point, leading spaces, nan and inf are
    // refused, and empty text gives 0.0.
    const DoubleCase cases[] = {
        {"3.25", true, 3.25},
        {"-.5", true, -0.5},
        {"7", true, 7.0},
        {"-7", true, -7.0},
        {"", true, 0.0},
        {"0.125", true, 0.125},
        {"3.", false, 0},
        {".5", false, 0},
        {".", false, 0},
        {"-.", false, 0},
        {"1.2.3", false, 0},
        {"1e5", false, 0},
        {"1-2", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(c.text);
        // 42.5 is a sentinel that no rejected row may overwrite.
        double out = 42.5;
        EXPECT_EQ(stdext::castStringToDouble(c.text, out), c.accepted);
        EXPECT_EQ(out, c.accepted ? c.value : 42.5);
    }
}

TEST(StringUtils, CastStringToDoubleRejectsOverflowInsteadOfInfinity)
{
    // "1" followed by 400 zeros is far beyond the largest double (about 1.8e308), so the parse
    // must report failure and keep 1.5, rather than store infinity.
    double out = 1.5;
    EXPECT_FALSE(stdext::castStringToDouble("1" + std::string(400, '0'), out));
    EXPECT_EQ(out, 1.5);
}

// Only the exact lowercase words are taken; capitalised forms, digits, "yes", surrounding spaces
// and empty text are refused.
TEST(StringUtils, CastStringToBoolTakesOnlyExactWords)
{
    bool out = false;
    EXPECT_TRUE(stdext::castStringToBool("true", out));
    EXPECT_TRUE(out);
    EXPECT_TRUE(stdext::castStringToBool("false", out));
    EXPECT_FALSE(out);

    for (const char* text : {"True", "1", "yes", " true", "false ", ""}) {
        SCOPED_TRACE(text);
        // untouched starts as true, so the check below also shows that a refused text never writes
        // false.
        bool untouched = true;
        EXPECT_FALSE(stdext::castStringToBool(text, untouched));
        EXPECT_TRUE(untouched);
    }
}

TEST(StringUtils, ParseRoundedIntTable)
{
    // parseRoundedInt reports no failure. It collects the digits it meets and skips other
    // characters: units like "px", the comma in "1,234", and a minus after a digit. It then rounds
    // half away from zero ("-3.5" gives -4, "0.5" gives 1), gives 0 when there are no digits, and
    // clamps to the int64 range.
    const std::pair<const char*, int64_t> cases[] = {
        {"12.5px", 13},
        {"-3.49", -3},
        {"-3.5", -4},
        {"1,234", 1234},
        {"1.07", 1},
        {"1.49999", 1},
        {"0.5", 1},
        {"", 0},
        {"px", 0},
        {"-", 0},
        {"-.", 0},
        {".7", 1},
        {"5-3", 53}, // a minus after a digit is ignored
        {"9223372036854775807", INT64_MAX},
        {"99999999999999999999999", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-99999999999999999999999.9", INT64_MIN},
        {"9223372036854775807.5", INT64_MAX},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(stdext::parseRoundedInt(text), expected);
    }
}

TEST(StringUtils, HexToDecReadsLeadingDigits)
{
    // Hex digits of either case are read from the start until the first other character. So "10
    // 20" gives 0x10 = 16, and "0x1F" stops after its leading 0. Sixteen f's fill a uint64
    // exactly.
    const std::pair<const char*, uint64_t> cases[] = {
        {"0", 0},
        {"ff", 255},
        {"FF", 255},
        {"aBcD", 0xABCD},
        {"1z", 1},
        {"10 20", 16},
        {"0x1F", 0}, // stops at the x
        {"ffffffffffffffff", UINT64_MAX},
        {"0000000000000000000000001", 1}, // leading zeros do not count against the width
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(stdext::hex_to_dec(text), expected);
    }
}

TEST(StringUtils, HexToDecRejectsMissingDigitsAndOverflow)
{
    // Each text must throw. The first four have no hex digit at their start. "10000000000000000"
    // is 16^16 = 2^64, one more significant digit than a uint64 holds.
    for (const char* text : {"", "z1", " 1", "-1", "10000000000000000"}) {
        SCOPED_TRACE(text);
        // The call is wrapped in a lambda so ThrowsMessage can check both the exception type and
        // its exact text.
        EXPECT_THAT([text] { (void)stdext::hex_to_dec(text); },
                    ThrowsMessage<stdext::string_error>("Invalid hexadecimal input"));
    }
}

// The prefix check compares bytes: case matters, a prefix longer than the text fails, and an empty
// prefix matches.
TEST(StringUtils, StartsWithComparesBytes)
{
    EXPECT_TRUE(stdext::starts_with("/modules/game", "/modules"));
    EXPECT_TRUE(stdext::starts_with("abc", ""));
    EXPECT_TRUE(stdext::starts_with("abc", "abc"));
    EXPECT_FALSE(stdext::starts_with("ab", "abc"));
    EXPECT_FALSE(stdext::starts_with("Abc", "abc"));
}

TEST(StringUtils, CaseMappingLeavesNonAsciiBytes)
{
    // The text mixes ASCII letters with bytes above 0x7F. toupper and tolower must change only the
    // ASCII letters, leaving those bytes, the digits and the punctuation as they were.
    std::string text = "Hello, W\xC3\xA9rld 42 \xC9";
    stdext::toupper(text);
    EXPECT_EQ(text, "HELLO, W\xC3\xA9RLD 42 \xC9");
    stdext::tolower(text);
    EXPECT_EQ(text, "hello, w\xC3\xA9rld 42 \xC9");
}

TEST(StringUtils, TrimRemovesEveryCLocaleSpace)
{
    // trim and trimInPlace must give the same result. Space, tab, newline, vertical tab, form feed
    // and carriage return are removed from both ends only, inner spaces stay, and all-space input
    // becomes empty.
    const std::pair<std::string, std::string> cases[] = {
        {" \t\n\v\f\rword\r\n", "word"},
        {"  two words  ", "two words"},
        {"none", "none"},
        {" \t ", ""},
        {"", ""},
        {"\xA0x\xA0", "\xA0x\xA0"}, // no-break space of Latin-1 is not white space here
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        std::string a = input;
        stdext::trim(a);
        EXPECT_EQ(a, expected);
        std::string b = input;
        stdext::trimInPlace(b);
        EXPECT_EQ(b, expected);
    }
}

TEST(StringUtils, EraseWhitespaceKeepsOrderOfTheRest)
{
    // Unlike trim, eraseWhitespace drops these characters wherever they stand, including between
    // letters.
    std::string text = " a b\tc\nd\v\f\re ";
    stdext::eraseWhitespace(text);
    EXPECT_EQ(text, "abcde");
}

TEST(StringUtils, ReplaceAllNeverRescansReplacements)
{
    struct Case
    {
        std::string text, search, replacement, expected;
    };
    // Searching resumes after each inserted replacement, so a replacement that contains the search
    // text is not expanded again. "xxxx" with "xx" to "x" shows this: the two non-overlapping
    // matches each shrink to one x, giving "xx". An empty search string leaves the text unchanged.
    const Case cases[] = {
        {"a.b.c", ".", "/", "a/b/c"},
        {"aaa", "a", "aa", "aaaaaa"},     // would loop forever if rescanned
        {"xxxx", "xx", "x", "xx"},        // no overlap with the inserted text
        {"abab", "ab", "", ""},
        {"hello", "zz", "y", "hello"},
        {"%s and %s", "%s", "%s%s", "%s%s and %s%s"},
        {"unchanged", "", "x", "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.search);
        std::string text = c.text;
        stdext::replace_all(text, c.search, c.replacement);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(StringUtils, UcwordsCapitalisesFirstByteOfEachWord)
{
    // A word starts at the beginning or after any white space. Only its first byte is changed, and
    // only when it is an ASCII lowercase letter, so "mIxed" becomes "MIxed". Words starting with a
    // digit or a byte above 0x7F stay unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"hello big world", "Hello Big World"},
        {"  leading\ttab\nnew line", "  Leading\tTab\nNew Line"},
        {"already Upper and mIxed", "Already Upper And MIxed"},
        {"1st 2nd", "1st 2nd"},
        {"\xE9t\xE9", "\xE9t\xE9"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        ucwords(text);
        EXPECT_EQ(text, expected);
    }
}

// The whole separator string is one delimiter ("a, b" with ", "), empty pieces anywhere are
// dropped, and an empty separator returns the text as one item.
TEST(StringUtils, SplitDropsEmptyItems)
{
    EXPECT_THAT(stdext::split(",a,,b,", ","), ElementsAre("a", "b"));
    EXPECT_THAT(stdext::split("a, b", ", "), ElementsAre("a", "b"));
    EXPECT_THAT(stdext::split("one", ","), ElementsAre("one"));
    EXPECT_THAT(stdext::split("a b", ""), ElementsAre("a b"));
    EXPECT_THAT(stdext::split("", ","), IsEmpty());
    EXPECT_THAT(stdext::split(",,,", ","), IsEmpty());
}

// The separator goes only between neighbours, so two empty strings joined by "-" give "-", and an
// empty list gives "".
TEST(StringUtils, JoinPutsSeparatorBetweenNeighbours)
{
    EXPECT_EQ(stdext::join({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(stdext::join({"only"}, ", "), "only");
    EXPECT_EQ(stdext::join({}, ", "), "");
    EXPECT_EQ(stdext::join({"", ""}, "-"), "-");
}

TEST(StringUtils, ResolvePathTable)
{
    struct Case
    {
        const char* file;
        const char* source;
        const char* expected;
    };
    // A relative file is resolved against the source path up to and including its last slash. For
    // example, "sub/icon.png" against "/init.lua" gives "/sub/icon.png". A file starting with "/"
    // is returned as it is, whatever the source, even an empty one.
    const Case cases[] = {
        {"icon.png", "/modules/game/main.lua", "/modules/game/icon.png"},
        {"/data/icon.png", "/modules/game/main.lua", "/data/icon.png"},
        {"/data/icon.png", "main.lua", "/data/icon.png"},
        {"/data/icon.png", "", "/data/icon.png"},
        {"sub/icon.png", "/init.lua", "/sub/icon.png"},
        {"icon.png", "/modules/game/", "/modules/game/icon.png"},
        {"icon.png", "relative/main.lua", "relative/icon.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " against " + c.source);
        EXPECT_EQ(stdext::resolve_path(c.file, c.source), c.expected);
    }
}

TEST(StringUtils, ResolvePathWithoutSourceDirectoryNamesBothPaths)
{
    // A relative file needs a source that contains a slash. "main.lua" and "" have none, so the
    // error quotes both the source and the file.
    EXPECT_THAT([] { (void)stdext::resolve_path("icon.png", "main.lua"); },
                ThrowsMessage<stdext::string_error>("Invalid source path 'main.lua' for file 'icon.png'"));
    EXPECT_THAT([] { (void)stdext::resolve_path("icon.png", ""); },
                ThrowsMessage<stdext::string_error>("Invalid source path '' for file 'icon.png'"));
}

} // namespace
