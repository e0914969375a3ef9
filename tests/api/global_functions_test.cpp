/*
 * Runs each entry of a table of Lua scripts as its own parameterized test, named after the entry.
 * Together they check the global helpers scripts get: text to rect, point, size and colour and
 * back, IPv4 conversion, subnet listing, ucwords and regexMatch. Separate fixtures cover calls
 * that also log warnings, checked against the fixture's captured log.
 */
#include "api/api_test_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Text that fails to parse falls back to a default instead of raising: zeros for rect and point,
// -1 by -1 for size, opaque white for colour. Bad argument types and bad IP text raise, and raises
// matches a piece of the error. IP numbers hold the first octet in the low byte: 0x0100007F is
// 127.0.0.1. A /24 lists 254 hosts without .0 and .255, and /32 or longer gives the address alone.
// regexMatch repeats the search on each remainder, and an empty pattern match yields 10000
// entries.
const LuaCase GlobalCases[] = {
    {"TextToRect", R"(
        eq(torect('10 20 30 40'), {x = 10, y = 20, width = 30, height = 40})
        eq(torect('  1 2 3 4'), {x = 1, y = 2, width = 3, height = 4}, 'leading blanks')
        for _, bad in ipairs({'10 20 30', '10 20 30 40 ', 'abc', ''}) do
          eq(torect(bad), {x = 0, y = 0, width = 0, height = 0}, bad)
        end)"},
    {"TextToPointAndSize", R"(
        eq(topoint('3 -4'), {x = 3, y = -4})
        eq(topoint('3'), {x = 0, y = 0})
        eq(tosize('32 16'), {width = 32, height = 16})
        eq(tosize(''), {width = -1, height = -1}))"},
    {"TextToColor", R"(
        eq(tocolor('#ff000080'), {r = 255, g = 0, b = 0, a = 128})
        eq(tocolor('nosuchcolour'), {r = 255, g = 255, b = 255, a = 255})
        eq(tocolor('#ff0000 '), {r = 255, g = 255, b = 255, a = 255}, 'trailing blank')
        eq(tocolor('#zz0000'), {r = 255, g = 255, b = 255, a = 255}, 'bad hexadecimal pair'))"},
    {"ValueToText", R"(
        eq(colortostring({r = 255, g = 0, b = 0, a = 128}), '#ff000080')
        eq(colortostring(nil), '#ffffffff')
        eq(recttostring(torect('1 2 3 4')), '1 2 3 4')
        eq(recttostring('1 2 3 4'), '1 2 3 4')
        eq(recttostring(nil), '0 0 0 0')
        eq(pointtostring(nil), '0 0')
        eq(pointtostring({x = 5, y = -6}), '5 -6')
        eq(sizetostring({width = 7, height = 8}), '7 8'))"},
    {"BadValueRaisesCastError", R"(
        raises(function() iptostring({}) end, 'C++ call failed: ')
        raises(function() iptostring({}) end, "attempt to cast a 'table' lua value to 'unsigned int'")
        raises(function() recttostring('1 2') end, "attempt to cast a 'string' lua value to 'TRect<int>'")
        raises(function() iptostring({}) end, 'stack traceback'))"},
    {"IpNumbers", R"(
        eq(iptostring(0x0100007F), '127.0.0.1')
        eq(iptostring(0x4D01A8C0), '192.168.1.77')
        eq(stringtoip('127.0.0.1'), 0x0100007F)
        eq(stringtoip('192.168.1.77'), 0x4D01A8C0)
        raises(function() stringtoip('300.1.1.1') end, 'C++ std::exception: ')
        raises(function() stringtoip('') end, 'not an IPv4 address'))"},
    {"SubnetAddresses", R"(
        local list = listSubnetAddresses(stringtoip('192.168.1.77'), 24)
        eq(#list, 254, 'count')
        eq(iptostring(list[1]), '192.168.1.1')
        eq(iptostring(list[254]), '192.168.1.254')
        eq(listSubnetAddresses(stringtoip('192.168.1.77'), 32), {stringtoip('192.168.1.77')})
        eq(listSubnetAddresses(stringtoip('192.168.1.77'), 40), {stringtoip('192.168.1.77')})
        eq(listSubnetAddresses(stringtoip('10.0.0.255'), 31), {stringtoip('10.0.0.254')})
        eq(listSubnetAddresses(stringtoip('192.168.1.4'), 30),
           {stringtoip('192.168.1.4'), stringtoip('192.168.1.5'), stringtoip('192.168.1.6'),
            stringtoip('192.168.1.7')})
        -- every block of 256 loses its .0 and .255
        eq(#listSubnetAddresses(stringtoip('10.1.2.3'), 16), 65536 - 2 * 256, '/16'))"},
    {"Ucwords", R"(
        eq(ucwords('hello  world\tfoo bar'), 'Hello  World\tFoo Bar')
        eq(ucwords('hELLO wORLD'), 'HELLO WORLD')
        eq(ucwords(''), '')
        eq(ucwords('\195\169t\195\169 x'), '\195\169t\195\169 X', 'UTF-8 bytes stay'))"},
    {"RegexMatch", R"(
        eq(regexMatch('a1b22', '([a-z])([0-9]+)'), {{'a1', 'a', '1'}, {'b22', 'b', '22'}})
        eq(regexMatch('aaa', '^a'), {{'a'}, {'a'}, {'a'}}, 'anchor sees each remainder')
        eq(regexMatch('ab', '(x)?b'), {{'b', ''}}, 'group that took no part')
        eq(regexMatch('xab', '(?<=a)b'), {{'b'}}, 'look-behind')
        eq(regexMatch('ab', 'a|(?<=a)b'), {{'a'}}, 'a look-behind sees the start of each remainder')
        eq(regexMatch('abc', '('), {}, 'bad pattern')
        eq(regexMatch('', 'a'), {}, 'empty text')
        eq(regexMatch('abc', ''), {}, 'empty pattern')
        local empties = regexMatch('abc', 'x*')
        eq(#empties, 10000, 'entries of an empty match')
        eq(empties[10000], {''}))"},
};

// The parameter is a LuaCase; this subclass only gives the suite its name.
class GlobalFunctions : public ApiCaseTest
{
};

TEST_P(GlobalFunctions, Behave) { expectPasses(GetParam()); }

// The case's name becomes the test's suffix, so each entry is reported as
// Api/GlobalFunctions.Behave/ followed by its name.
INSTANTIATE_TEST_SUITE_P(Api, GlobalFunctions, testing::ValuesIn(GlobalCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(ApiTest, ShortSubnetPrefixesGiveNothingAndWarn)
{
    // Prefixes of 0 and 15 give an empty list and one warning each naming the prefix. 16 is
    // accepted, as the /16 case in the table shows.
    expectPasses({"ShortPrefixes", R"(
        eq(listSubnetAddresses(stringtoip('10.0.0.1'), 0), {})
        eq(listSubnetAddresses(stringtoip('10.0.0.1'), 15), {}))"});
    EXPECT_THAT(logged(Fw::LogWarning), ElementsAre(HasSubstr("/0"), HasSubstr("/15")));
}

TEST_F(ApiTest, RegexMatchRefusesTextsOver64KiB)
{
    // The limit is 65536 bytes of text. 65535 a's plus b is searched, while 65536 a's plus b,
    // 65537 bytes, is refused with a warning giving the size.
    expectPasses({"LongTexts", R"(
        eq(regexMatch(string.rep('a', 65536 - 1) .. 'b', 'b'), {{'b'}}, 'at the limit')
        eq(regexMatch(string.rep('a', 65536) .. 'b', 'b'), {}, 'over the limit'))"});
    EXPECT_THAT(logged(Fw::LogWarning), ElementsAre(HasSubstr("65537 bytes")));
}

TEST_F(ApiTest, RegexMatchNeverOverflowsTheStack)
{
    // Each repetition of a group is one more step of backtracking state: deep enough to end a recursive matcher.
    expectPasses({"LongRepetition", R"(
        local text = string.rep('a', 16000)
        local entries = regexMatch(text, '(a|b)*')
        eq(entries[1], {text, 'a'})
        eq(#entries, 10000, 'the empty matches at the end of the text'))"});
    // No warning means the 16000-step repetition was matched whole rather than abandoned.
    EXPECT_THAT(logged(Fw::LogWarning), IsEmpty());
}

TEST_F(ApiTest, RegexMatchGivesUpOnPathologicalPatternsWithAWarning)
{
    // Nested quantifiers over an x run with no y force heavy backtracking. regexMatch abandons the
    // search but keeps earlier matches: in the second call the 'a' match is kept, with an empty
    // third group.
    expectPasses({"Pathological", R"(
        eq(regexMatch(string.rep('x', 64), '(x+x+)+y'), {})
        eq(regexMatch('ab' .. string.rep('x', 64), '(a)|(x+x+)+y'), {{'a', 'a', ''}}, 'what came before stands'))"});
    // One warning per abandoned call, each naming regexMatch.
    EXPECT_THAT(logged(Fw::LogWarning), ElementsAre(HasSubstr("regexMatch"), HasSubstr("regexMatch")));
}

} // namespace
