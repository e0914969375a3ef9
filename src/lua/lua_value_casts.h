// Conversions between native values and Lua values. push_luavalue pushes a value and returns how many Lua
// values it pushed; luavalue_cast reads the value at a stack index and returns whether that worked (the
// output is meaningful only then). Lua thread only.
//
// Records become tables with fixed keys: Color {r, g, b, a} (0..255), Rect {x, y, width, height},
// Point {x, y}, Size {width, height}, Device {type, os}. Reading a record also accepts its text form
// ("#ff0000", "32 32") and nil (white, the null rectangle, (0, 0)).
// VTML nodes become nested tables of their children and tables become nodes (see below).

// lua_interface.h includes this file at its end; including the interface first makes either order work.
#include "lua/lua_interface.h"

#ifndef MORLIXA_LUA_VALUE_CASTS_H
#define MORLIXA_LUA_VALUE_CASTS_H

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <lua.h>

#include "core/clamped_cast.h"

class Color;
template<typename T>
class TPoint;
template<typename T>
class TSize;
template<typename T>
class TRect;
struct Device;
class VTMLNode;

// Integers of every width except bool, and enumerations, travel as Lua numbers.
template<typename T>
concept LuaIntegerValue = (std::integral<T> && !std::same_as<T, bool>) || std::is_enum_v<T>;

// bool: Lua truth; never fails.
int push_luavalue(bool value);
bool luavalue_cast(int index, bool& out);

// Floating point, declared here for the integers below: nil reads as 0.
int push_luavalue(double value);
bool luavalue_cast(int index, double& out);

// Unsigned 64-bit values (and enumerations over them) would turn negative as signed integers: they travel
// as doubles, exact up to 2^53 and rounded to the nearest double above.
template<LuaIntegerValue T>
constexpr bool pushesAsDouble()
{
    if constexpr (std::is_enum_v<T>)
        return pushesAsDouble<std::underlying_type_t<T>>();
    else
        return std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t);
}

// A Lua number as an integer. Within 64 bits it converts as Lua's own integer does: truncated toward zero, then
// cut to T's width (scripts pass -1 to unsigned indices to count from the end). Beyond 64 bits, where Lua's
// conversion is undefined, it takes the nearest end of T's range; NaN gives 0.
template<LuaIntegerValue T>
T integerFromLuaNumber(lua_Number number)
{
    using Integer = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
    constexpr double TwoTo63 = 9223372036854775808.0;
    if (number >= -TwoTo63 && number < TwoTo63)
        return static_cast<T>(static_cast<Integer>(static_cast<int64_t>(number)));
    return static_cast<T>(stdext::clampedCast<Integer>(number));
}

// Integers: nil reads as 0; a text that is not a number fails. Unsigned values stay non-negative.
// Inline: protocol records push thousands of them into one table.
inline int push_luavalue_integer(int64_t value)
{
    lua_pushinteger(g_lua.binderState(), static_cast<lua_Integer>(value));
    return 1;
}
template<LuaIntegerValue T>
int push_luavalue(T value)
{
    if constexpr (pushesAsDouble<T>())
        return push_luavalue(static_cast<double>(value));
    else
        return push_luavalue_integer(static_cast<int64_t>(value));
}
template<LuaIntegerValue T>
bool luavalue_cast(int index, T& out)
{
    double number = 0;
    const bool ok = luavalue_cast(index, number);
    out = integerFromLuaNumber<T>(number);
    return ok;
}

// Single precision (double is declared above).
inline int push_luavalue(float value) { return push_luavalue(static_cast<double>(value)); }
inline bool luavalue_cast(int index, float& out)
{
    double value = 0;
    const bool ok = luavalue_cast(index, value);
    out = static_cast<float>(value);
    return ok;
}

// Texts: strings as they are, numbers as their text, anything else empty; never fails. A view reads up to
// the first zero byte and points into the Lua string.
int push_luavalue(std::string_view text);
inline int push_luavalue(const std::string& text) { return push_luavalue(std::string_view(text)); }
// A null pointer pushes nil.
int push_luavalue(const char* text);
bool luavalue_cast(int index, std::string& out);
bool luavalue_cast(int index, std::string_view& out);

int push_luavalue(const LuaNativeFunction& function);

// Objects: an empty pointer pushes nil. Reading gives the empty pointer for nil and for an object of another
// class; anything else that is not an object fails.
int push_luavalue(const LuaObjectPtr& object);
bool luavalue_cast(int index, LuaObjectPtr& out);
template<class T>
    requires std::derived_from<T, LuaObject>
int push_luavalue(const std::shared_ptr<T>& object);
template<class T>
    requires(std::derived_from<T, LuaObject> && !std::same_as<T, LuaObject>)
bool luavalue_cast(int index, std::shared_ptr<T>& out);

// A Lua function held weakly by native code; nil gives an empty callable. A call after the script dropped the
// function, or a script error inside it, is logged and the call returns normally.
template<typename... Args>
bool luavalue_cast(int index, std::function<void(Args...)>& out);

// Records.
int push_luavalue(const Color& color);
bool luavalue_cast(int index, Color& out);
int push_luavalue(const TRect<int>& rect);
bool luavalue_cast(int index, TRect<int>& out);
int push_luavalue(const TPoint<int>& point);
bool luavalue_cast(int index, TPoint<int>& out);
int push_luavalue(const TSize<int>& size);
bool luavalue_cast(int index, TSize<int>& out);
int push_luavalue(const Device& device);
bool luavalue_cast(int index, Device& out);

// VTML nodes. Pushing gives a table of the non-null children: a unique child with a tag under its tag,
// every other child at the keys 2, 3, ... in order; a child's value is a boolean, integer or number when
// its text reads as one, else the text; a child without value gives the table of its own children (nil when
// that would be empty). A null node pushes nil. Reading needs a table and gives a unique, untagged node:
// keys become tags (untagged list items for keys that are neither strings nor numbers), in traversal
// order; a table that contains itself fails. Both directions throw VTMLException for nesting deeper than
// VTMLNode::MaxDepth levels.
int push_luavalue(const std::shared_ptr<VTMLNode>& node);
bool luavalue_cast(int index, std::shared_ptr<VTMLNode>& out);

// Containers. A sequence is an array from index 1, a map a table of its keys, a tuple an array of its
// parts in order (a tuple a bound function returns is several results instead; see lua_binder.h). Empty
// containers give empty tables. Reading a vector or a map needs a table and skips the entries that do not
// convert.
template<typename T, typename Allocator>
int push_luavalue(const std::vector<T, Allocator>& values);
template<typename T>
bool luavalue_cast(int index, std::vector<T>& out);
template<typename K, typename V, typename... Rest>
int push_luavalue(const std::map<K, V, Rest...>& values);
template<typename K, typename V, typename... Rest>
bool luavalue_cast(int index, std::map<K, V, Rest...>& out);
template<typename K, typename V, typename... Rest>
int push_luavalue(const std::unordered_map<K, V, Rest...>& values);
template<typename K, typename V, typename... Rest>
bool luavalue_cast(int index, std::unordered_map<K, V, Rest...>& out);
template<typename... T>
int push_luavalue(const std::tuple<T...>& values);

// Reads the top value into T and pops it; throws LuaBadValueCastException when it does not convert.
template<typename T>
T luavalue_pop();

// Pushes value and stores it as table[key] of the table on top of the stack, so that a record's table reads
// as one line per key.
template<typename T>
void setTableField(std::string_view key, const T& value);

// ---- template definitions ----

template<class T>
    requires std::derived_from<T, LuaObject>
int push_luavalue(const std::shared_ptr<T>& object)
{
    return push_luavalue(LuaObjectPtr(object));
}

template<class T>
    requires(std::derived_from<T, LuaObject> && !std::same_as<T, LuaObject>)
bool luavalue_cast(int index, std::shared_ptr<T>& out)
{
    LuaObjectPtr object;
    if (!luavalue_cast(index, object))
        return false;
    out = std::dynamic_pointer_cast<T>(object);
    return true;
}

namespace luabinder {

// Calls a Lua function held under `key` of the weak table with the pushed arguments.
void call_held_function(int key, const std::function<int()>& pushArguments);

// One slot of the weak table, shared by the copies of a held function; the last copy gives the slot back, so
// posting one Lua function again and again does not grow the table. May be destroyed on any thread.
class WeakSlot
{
public:
    explicit WeakSlot(int key) : m_key(key), m_generation(g_lua.stateGeneration()) {}
    ~WeakSlot() { g_lua.releaseWeakRef(m_key, m_generation); }
    WeakSlot(const WeakSlot&) = delete;
    WeakSlot& operator=(const WeakSlot&) = delete;

    int key() const { return m_key; }

private:
    int m_key;
    uint32_t m_generation;
};

} // namespace luabinder

template<typename... Args>
bool luavalue_cast(int index, std::function<void(Args...)>& out)
{
    if (g_lua.isFunction(index)) {
        g_lua.pushValue(index);
        auto slot = std::make_shared<const luabinder::WeakSlot>(g_lua.weakRef());
        out = [slot = std::move(slot)](Args... args) {
            luabinder::call_held_function(slot->key(), [&]() {
                int pushed = 0;
                ((pushed += push_luavalue(args)), ...);
                return pushed;
            });
        };
        return true;
    }
    if (g_lua.isNil(index)) {
        out = nullptr;
        return true;
    }
    return false;
}

template<typename T, typename Allocator>
int push_luavalue(const std::vector<T, Allocator>& values)
{
    lua_State* L = g_lua.binderState();
    lua_createtable(L, static_cast<int>(values.size()), 0);
    int n = 0;
    for (const auto& value : values) {
        push_luavalue(value);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

template<typename T>
bool luavalue_cast(int index, std::vector<T>& out)
{
    if (!g_lua.isTable(index))
        return false;
    out.clear();
    g_lua.pushValue(index);
    g_lua.pushNil();
    while (g_lua.next(-2)) {
        T value{};
        if (luavalue_cast(-1, value))
            out.push_back(std::move(value));
        g_lua.pop();
    }
    g_lua.pop();
    return true;
}

namespace luabinder {

template<typename Map>
int push_map(const Map& values)
{
    g_lua.createTable(0, static_cast<int>(values.size()));
    for (const auto& [key, value] : values) {
        push_luavalue(key);
        push_luavalue(value);
        g_lua.rawSet(-3);
    }
    return 1;
}

template<typename Map>
bool cast_map(int index, Map& out)
{
    if (!g_lua.isTable(index))
        return false;
    out.clear();
    g_lua.pushValue(index);
    g_lua.pushNil();
    while (g_lua.next(-2)) {
        typename Map::key_type key{};
        typename Map::mapped_type value{};
        // The key is read from a copy: converting it in place would break the traversal.
        g_lua.pushValue(-2);
        const bool keyOk = luavalue_cast(-1, key);
        g_lua.pop();
        if (keyOk && luavalue_cast(-1, value))
            out.insert_or_assign(std::move(key), std::move(value));
        g_lua.pop();
    }
    g_lua.pop();
    return true;
}

} // namespace luabinder

template<typename K, typename V, typename... Rest>
int push_luavalue(const std::map<K, V, Rest...>& values) { return luabinder::push_map(values); }
template<typename K, typename V, typename... Rest>
bool luavalue_cast(int index, std::map<K, V, Rest...>& out) { return luabinder::cast_map(index, out); }
template<typename K, typename V, typename... Rest>
int push_luavalue(const std::unordered_map<K, V, Rest...>& values) { return luabinder::push_map(values); }
template<typename K, typename V, typename... Rest>
bool luavalue_cast(int index, std::unordered_map<K, V, Rest...>& out) { return luabinder::cast_map(index, out); }

template<typename... T>
int push_luavalue(const std::tuple<T...>& values)
{
    lua_State* L = g_lua.binderState();
    // Sized up front: growing from empty reallocates the array part at the first, second and third part.
    lua_createtable(L, static_cast<int>(sizeof...(T)), 0);
    std::apply([L](const auto&... parts) {
        int n = 0;
        ((push_luavalue(parts), lua_rawseti(L, -2, ++n)), ...);
    }, values);
    return 1;
}

template<typename T>
T luavalue_pop()
{
    T value{};
    if (!luavalue_cast(-1, value))
        throw LuaBadValueCastException(g_lua.typeName(-1), stdext::demangle_type<T>());
    g_lua.pop();
    return value;
}

template<typename T>
void setTableField(std::string_view key, const T& value)
{
    push_luavalue(value);
    g_lua.setField(key);
}

#endif
