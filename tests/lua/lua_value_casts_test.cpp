/*
 * Checks how values cross between C++ and the fixture's Lua state in both directions.
 * push_luavalue is expected to push exactly one Lua value, and luavalue_cast reads the value at a
 * stack index into a C++ variable and reports whether that worked. Three helpers frame every
 * check: castOf converts the result of a Lua expression, roundTrip pushes a value and reads it
 * back, and seenByLua stores a pushed value in the global v and returns what a Lua expression over
 * it prints. The cases cover numbers, booleans, texts, colors, geometry, devices, containers,
 * tuples, bound objects, and the exception a failed pop throws.
 */
#include <map>
#include <tuple>
#include <unordered_map>

#include "app/platform/platform.h"
#include "core/color.h"
#include "core/rect.h"
#include "lua_test_fixture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using testing::StartsWith;
using testing::UnorderedElementsAre;

namespace {

using LuaValueCasts = LuaTest;

// Evaluates a Lua expression and converts it; nullopt when the conversion fails. The stack is left empty.
template<typename T>
std::optional<T> castOf(std::string_view expression)
{
    // The expression's result lands on top of the stack, so the cast reads index -1.
    g_lua.evaluateExpression(expression);
    // Value-initialized so the variable never holds an indeterminate value; on failure the
    // optional is empty, so whatever the cast left here is ignored.
    T value{};
    const bool ok = luavalue_cast(-1, value);
    // Popped whatever the outcome, so a failed cast does not leave the expression's result behind
    // for the next check.
    g_lua.pop();
    return ok ? std::optional<T>(value) : std::nullopt;
}

// Pushes a value and reads it back.
template<typename T>
T roundTrip(const T& value)
{
    // Every tested type, containers and objects included, must take exactly one stack slot.
    EXPECT_EQ(push_luavalue(value), 1);
    T back{};
    EXPECT_TRUE(luavalue_cast(-1, back));
    g_lua.pop();
    return back;
}

// A pushed value as Lua sees it, through a Lua expression over the global "v".
template<typename T>
std::string seenByLua(const T& value, std::string_view expression)
{
    // Stored under a global name so that the expression runs against the Lua value, not against
    // the C++ one.
    push_luavalue(value);
    g_lua.setGlobal("v");
    g_lua.evaluateExpression(expression);
    // The result comes back as text in Lua's own formatting, for example "3" for #v.
    return g_lua.popString();
}

// Explicit values let the Numbers test round-trip an enum class through Lua.
enum class Fruit { Apple = 3, Pear = 9 };

// nil converts to zero, and a string that spells a number converts to it. Other strings, tables
// and booleans fail. The 40-bit and uint8_t cases check that width survives the trip.
TEST_F(LuaValueCasts, Numbers)
{
    EXPECT_EQ(roundTrip(42), 42);
    EXPECT_EQ(roundTrip<int64_t>(1LL << 40), 1LL << 40);
    EXPECT_EQ(roundTrip<uint8_t>(200), 200);
    EXPECT_EQ(roundTrip(Fruit::Pear), Fruit::Pear);
    EXPECT_DOUBLE_EQ(roundTrip(2.5), 2.5);

    EXPECT_EQ(castOf<int>("nil"), 0);
    // A numeric string converts like the number it spells: '12' gives 12.
    EXPECT_EQ(castOf<int>("'12'"), 12);
    EXPECT_EQ(castOf<int>("0"), 0);
    EXPECT_EQ(castOf<int>("'x'"), std::nullopt);
    EXPECT_EQ(castOf<int>("{}"), std::nullopt);
    EXPECT_EQ(castOf<int>("true"), std::nullopt);
    EXPECT_EQ(castOf<double>("nil"), 0.0);
    EXPECT_EQ(castOf<double>("'1.5'"), 1.5);
    EXPECT_EQ(castOf<double>("'x'"), std::nullopt);
}

// Only nil and false read as false. Zero, the empty string and tables are all true, as they are in
// Lua conditions.
TEST_F(LuaValueCasts, BooleansFollowLuaTruth)
{
    EXPECT_EQ(roundTrip(true), true);
    EXPECT_EQ(castOf<bool>("nil"), false);
    EXPECT_EQ(castOf<bool>("false"), false);
    EXPECT_EQ(castOf<bool>("0"), true);
    EXPECT_EQ(castOf<bool>("''"), true);
    EXPECT_EQ(castOf<bool>("{}"), true);
}

TEST_F(LuaValueCasts, Texts)
{
    // The length-taking constructor keeps the embedded zero; a plain literal would stop at it.
    const std::string withZero("a\0b", 3);
    EXPECT_EQ(roundTrip(withZero), withZero);
    // #v counts 3 bytes, so the push carries the full length past the zero.
    EXPECT_EQ(seenByLua(withZero, "#v"), "3");
    EXPECT_EQ(castOf<std::string>("12"), "12");
    // Tables and nil give an empty string. This is a success, since a failed cast would give
    // nullopt and not equal "".
    EXPECT_EQ(castOf<std::string>("{}"), "");
    EXPECT_EQ(castOf<std::string>("nil"), "");

    push_luavalue(withZero);
    std::string_view view;
    // Read as a string_view, the same value ends at the embedded zero, so the view holds only "a".
    EXPECT_TRUE(luavalue_cast(-1, view));
    EXPECT_EQ(view, "a");
    g_lua.pop();

    // A null C string pushes nil.
    EXPECT_EQ(seenByLua(static_cast<const char*>(nullptr), "tostring(v)"), "nil");
    EXPECT_EQ(seenByLua("literal", "v"), "literal");
}

TEST_F(LuaValueCasts, Colors)
{
    EXPECT_EQ(roundTrip(Color(1, 2, 3, 4)), Color(1, 2, 3, 4));
    EXPECT_EQ(seenByLua(Color(10, 20, 30, 40), "v.r .. ',' .. v.g .. ',' .. v.b .. ',' .. v.a"), "10,20,30,40");

    EXPECT_EQ(castOf<Color>("{r = 255}"), Color(255, 0, 0, 0));
    // Each channel keeps only its low byte: 256 + 7 = 263, and 263 - 256 = 7 is what red becomes.
    // Channels missing from a table, as in {r = 255}, become zero.
    EXPECT_EQ(castOf<Color>("{r = 256 + 7, g = 1, b = 2, a = 3}"), Color(7, 1, 2, 3));
    EXPECT_EQ(castOf<Color>("'#ff0000'"), Color(255, 0, 0, 255));
    // nil is not a failure: it yields Color::white, unlike the zeros a table fills in for missing
    // channels. Numbers, unparsable strings and booleans fail.
    EXPECT_EQ(castOf<Color>("nil"), Color::white);
    EXPECT_EQ(castOf<Color>("5"), std::nullopt);
    EXPECT_EQ(castOf<Color>("'nonsense'"), std::nullopt);
    EXPECT_EQ(castOf<Color>("true"), std::nullopt);
}

TEST_F(LuaValueCasts, Geometry)
{
    // Built from two corner points, the rect spans 10..29 and 20..39 inclusive, so width and
    // height are 29 - 10 + 1 = 20.
    const Rect rect(Point(10, 20), Point(29, 39));
    EXPECT_EQ(roundTrip(rect), rect);
    EXPECT_EQ(seenByLua(rect, "v.x .. ' ' .. v.y .. ' ' .. v.width .. ' ' .. v.height"), "10 20 20 20");
    EXPECT_EQ(castOf<Rect>("{x = 1, y = 2, width = 3, height = 4}"), Rect(1, 2, 3, 4));
    // A string of four space-separated numbers also converts; with only three it fails.
    EXPECT_EQ(castOf<Rect>("'1 2 3 4'"), Rect(1, 2, 3, 4));
    EXPECT_EQ(castOf<Rect>("nil"), Rect());
    EXPECT_EQ(castOf<Rect>("'1 2 3'"), std::nullopt);

    EXPECT_EQ(roundTrip(Point(-3, 4)), Point(-3, 4));
    // A missing field defaults to zero, here x.
    EXPECT_EQ(castOf<Point>("{y = 5}"), Point(0, 5));
    EXPECT_EQ(castOf<Point>("'7 8'"), Point(7, 8));
    EXPECT_EQ(castOf<Point>("nil"), Point(0, 0));

    EXPECT_EQ(roundTrip(Size(5, 6)), Size(5, 6));
    EXPECT_EQ(castOf<Size>("nil"), Size(0, 0));
    EXPECT_EQ(castOf<Size>("'32 32'"), Size(32, 32));
    // The trailing space makes '32 32 ' fail, so the string must hold exactly the numbers.
    EXPECT_EQ(castOf<Size>("'32 32 '"), std::nullopt);
    EXPECT_EQ(castOf<Size>("{}"), Size(0, 0));
}

TEST_F(LuaValueCasts, Devices)
{
    const Device device{DeviceType::Mobile, OperatingSystem::Linux};
    EXPECT_EQ(roundTrip(device), device);
    // The device is pushed as a table whose type and os fields are the enums' numeric values. nil
    // gives a default device, and a string fails.
    EXPECT_EQ(seenByLua(device, "v.type .. ' ' .. v.os"), "2 2");
    EXPECT_EQ(castOf<Device>("nil"), Device{});
    EXPECT_EQ(castOf<Device>("'1 2'"), std::nullopt);
}

TEST_F(LuaValueCasts, Containers)
{
    EXPECT_THAT(roundTrip(std::vector<int>{3, 1, 2}), ElementsAre(3, 1, 2));
    EXPECT_EQ(seenByLua(std::vector<std::string>{"a", "b"}, "#v .. v[1] .. v[2]"), "2ab");
    // An element that fails to convert is skipped rather than failing the whole vector: 'x' drops
    // out and 1, 3 remain.
    EXPECT_THAT(castOf<std::vector<int>>("{1, 'x', 3}").value(), ElementsAre(1, 3));
    // Unlike the scalar types, a vector does not accept nil.
    EXPECT_EQ(castOf<std::vector<int>>("nil"), std::nullopt);
    EXPECT_EQ(castOf<std::vector<int>>("'1 2'"), std::nullopt);

    const std::map<std::string, std::string> texts{{"a", "1"}, {"b", "2"}};
    EXPECT_EQ(roundTrip(texts), texts);
    // Numeric keys are read from a copy, so the traversal goes on past them.
    EXPECT_THAT((castOf<std::map<std::string, int>>("{10, 20, 30, 40, x = 5}").value()),
                UnorderedElementsAre(Pair("1", 10), Pair("2", 20), Pair("3", 30), Pair("4", 40), Pair("x", 5)));
    // With int keys, the named key x cannot convert and is dropped. [5] = {} keeps its key and
    // takes the empty string that a table converts to.
    EXPECT_THAT((castOf<std::unordered_map<int, std::string>>("{'a', 'b', x = 'skipped', [5] = {}}").value()),
                UnorderedElementsAre(Pair(1, "a"), Pair(2, "b"), Pair(5, "")));
    EXPECT_EQ(seenByLua(std::unordered_map<int, bool>{{7, true}}, "tostring(v[7])"), "true");
}

// %.0f prints the pushed numbers as whole values. Unsigned inputs must never wrap to negatives,
// and values past 2^53 land on the nearest representable double.
TEST_F(LuaValueCasts, UnsignedValuesStayNonNegativeAndWideOnesBecomeNearestDoubles)
{
    const int64_t twoTo53 = int64_t{1} << 53;
    // 2^32 - 1 must come back whole, not as -1.
    EXPECT_EQ(seenByLua(uint32_t{4294967295}, "string.format('%.0f', v)"), "4294967295");
    EXPECT_EQ(seenByLua(std::vector<uint32_t>{4294967295}, "string.format('%.0f', v[1])"), "4294967295");
    // The largest uint64_t arrives positive in Lua.
    EXPECT_EQ(seenByLua(uint64_t{18446744073709551615ULL}, "tostring(v > 0)"), "true");
    EXPECT_EQ(seenByLua(static_cast<uint64_t>(twoTo53), "string.format('%.0f', v)"), "9007199254740992");
    // 2^53 + 1 has no double: it rounds to 2^53.
    EXPECT_EQ(seenByLua(static_cast<uint64_t>(twoTo53 + 1), "string.format('%.0f', v)"), "9007199254740992");
    // Nested containers convert each element the same way. The wide element rounds to 2^53, while
    // 7 stays a value that %d accepts.
    EXPECT_EQ(seenByLua(std::vector<std::vector<uint64_t>>{{static_cast<uint64_t>(twoTo53 + 1), 7}},
                        "string.format('%.0f %d', v[1][1], v[1][2])"),
              "9007199254740992 7");
}

// Checks the table shapes that record-like C++ values take in Lua: empty containers, strings with
// zeros, sequences starting at 1, map keys and tuples.
TEST_F(LuaValueCasts, ProtocolRecordShapes)
{
    // Empty containers are tables, never nil.
    EXPECT_EQ(seenByLua(std::vector<std::string>{}, "type(v) .. #v .. tostring(next(v))"), "table0nil");
    // An empty map is likewise a table with no first key.
    EXPECT_EQ(seenByLua(std::map<uint8_t, uint8_t>{}, "type(v) .. tostring(next(v))"), "tablenil");

    // A zero byte inside a string keeps the full length, also inside a sequence.
    const std::string withZero("ab\0cd", 5);
    // byte(3) is 0 and sub(4) is "cd", so the zero stays in place and the bytes after it are kept.
    EXPECT_EQ(seenByLua(withZero, "#v .. ' ' .. v:byte(3) .. v:sub(4)"), "5 0cd");
    EXPECT_EQ(seenByLua(std::vector<std::string>{withZero}, "tostring(#v[1])"), "5");

    // Three strings sit at exactly 1, 2 and 3.
    EXPECT_EQ(seenByLua(std::vector<std::string>{"a", "b", "c"},
                        "(function() local keys = {} for k in pairs(v) do keys[#keys + 1] = tostring(k) end "
                        "table.sort(keys) return table.concat(keys, ',') .. ' ' .. tostring(v[0]) end)()"),
              "1,2,3 nil");

    // Map keys stay keys, whatever the order they were added in.
    EXPECT_EQ(seenByLua(std::map<uint8_t, uint8_t>{{3, 30}, {1, 10}},
                        "(function() local n = 0 for _ in pairs(v) do n = n + 1 end return n .. ' ' .. v[1] .. ' ' "
                        ".. v[3] end)()"),
              "2 10 30");
    // Negative and large int keys stay as given; they are not renumbered into a sequence.
    EXPECT_EQ(seenByLua(std::unordered_map<int32_t, std::string>{{-5, "x"}, {70000, "y"}}, "v[-5] .. v[70000]"),
              "xy");
    // Map values convert by their own type: the uint32_t 2^32 - 1 prints whole with %.0f.
    EXPECT_EQ(seenByLua(std::map<std::string, uint32_t>{{"flag", 1}, {"price", 4294967295}},
                        "string.format('%d %.0f', v.flag, v.price)"),
              "1 4294967295");

    // Tuples inside containers are arrays of their parts, in order, without named keys.
    using Reward = std::tuple<uint32_t, bool, std::string, uint16_t>;
    // Each tuple becomes a four-slot array: #v[1] is 4 and next(v[1], 4) is nil, so there are no
    // other keys. The empty string and false keep their slots.
    EXPECT_EQ(seenByLua(std::vector<Reward>{{4294967295, true, "gold", 3}, {1, false, "", 0}},
                        "string.format('%d %.0f %s %s %d %s', #v, v[1][1], tostring(v[1][2]), v[1][3], v[1][4], "
                        "tostring(v[2][2])) .. ' ' .. #v[1] .. tostring(next(v[1], 4))"),
              "2 4294967295 true gold 3 false 4nil");
    EXPECT_EQ(seenByLua(std::unordered_map<int32_t, std::tuple<std::string, uint32_t, uint32_t>>{{7, {"x", 2, 3}}},
                        "v[7][1] .. v[7][2] .. v[7][3]"),
              "x23");
    // An event argument that is a tuple is one value.
    EXPECT_EQ(push_luavalue(std::make_tuple(1, std::string("two"))), 1);
    // A tuple pushed on its own takes one slot, and this pop clears it.
    g_lua.pop();
}

TEST_F(LuaValueCasts, Objects)
{
    registerTestClasses();
    const auto shape = std::make_shared<LuaTestShape>();
    // The same shared_ptr comes back, so a pushed object keeps its identity.
    EXPECT_EQ(roundTrip(shape), shape);
    EXPECT_EQ(seenByLua(std::shared_ptr<LuaTestShape>(), "tostring(v)"), "nil");

    setGlobal("unrelated", std::make_shared<LuaTestUnrelated>());
    // An object of a class outside LuaTestShape's tree converts successfully to a null pointer,
    // and so does nil. A number or a plain table fails.
    EXPECT_EQ(castOf<std::shared_ptr<LuaTestShape>>("unrelated"), std::shared_ptr<LuaTestShape>());
    EXPECT_EQ(castOf<std::shared_ptr<LuaTestShape>>("nil"), std::shared_ptr<LuaTestShape>());
    EXPECT_EQ(castOf<std::shared_ptr<LuaTestShape>>("1"), std::nullopt);
    EXPECT_EQ(castOf<LuaObjectPtr>("{}"), std::nullopt);
}

TEST_F(LuaValueCasts, FailedPopsNameTheLuaAndNativeTypes)
{
    g_lua.pushString("nonsense");
    try {
        // A string cannot become a Color, so the pop throws, naming both the Lua type and the C++
        // type.
        luavalue_pop<Color>();
        FAIL() << "no exception";
    } catch (const LuaBadValueCastException& e) {
        EXPECT_THAT(e.what(), StartsWith("LUA ERROR: attempt to cast a 'string' lua value to 'Color'"));
        EXPECT_THAT(e.what(), HasSubstr("stack traceback:"));
    }
    // The value stays for the caller to clear.
    EXPECT_EQ(g_lua.stackSize(), 1);
    g_lua.pop();

    g_lua.newTable();
    // Popping a table as an int throws the same exception type.
    EXPECT_THROW(luavalue_pop<int>(), LuaBadValueCastException);
}

} // namespace
