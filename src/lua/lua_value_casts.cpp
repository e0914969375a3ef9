#include "lua/lua_value_casts.h"

#include "app/platform/platform.h"
#include "core/color.h"
#include "core/rect.h"
#include "core/stream_read.h"

namespace {

// Reads the named integer field of the table at the absolute index; a missing field reads as 0.
int64_t integerField(int table, std::string_view key)
{
    g_lua.getField(key, table);
    return g_lua.popInteger();
}

int absolute(int index)
{
    return index < 0 ? g_lua.stackSize() + index + 1 : index;
}

// A record from a table, its text form, or nil; anything else fails.
template<typename T, typename FromTable>
bool castRecord(int index, T& out, const T& nilValue, FromTable fromTable)
{
    if (g_lua.isTable(index)) {
        fromTable(absolute(index));
        return true;
    }
    if (g_lua.isString(index)) {
        // Whole-text reading: trailing text, even a blank, fails.
        return stdext::read_whole(g_lua.toString(index), out);
    }
    if (g_lua.isNil(index)) {
        out = nilValue;
        return true;
    }
    return false;
}

} // namespace

int push_luavalue(bool value)
{
    g_lua.pushBoolean(value);
    return 1;
}

bool luavalue_cast(int index, bool& out)
{
    out = g_lua.toBoolean(index);
    return true;
}

int push_luavalue_integer(int64_t value)
{
    g_lua.pushInteger(value);
    return 1;
}

bool luavalue_cast_integer(int index, int64_t& out)
{
    out = g_lua.toInteger(index);
    return out != 0 || g_lua.isNumber(index) || g_lua.isNil(index);
}

int push_luavalue(double value)
{
    g_lua.pushNumber(value);
    return 1;
}

bool luavalue_cast(int index, double& out)
{
    out = g_lua.toNumber(index);
    return out != 0 || g_lua.isNumber(index) || g_lua.isNil(index);
}

int push_luavalue(std::string_view text)
{
    g_lua.pushString(text);
    return 1;
}

int push_luavalue(const char* text)
{
    if (text)
        g_lua.pushString(text);
    else
        g_lua.pushNil();
    return 1;
}

bool luavalue_cast(int index, std::string& out)
{
    out = g_lua.toString(index);
    return true;
}

bool luavalue_cast(int index, std::string_view& out)
{
    out = g_lua.toStringView(index);
    return true;
}

int push_luavalue(const LuaNativeFunction& function)
{
    g_lua.pushNativeFunction(function);
    return 1;
}

int push_luavalue(const LuaObjectPtr& object)
{
    if (object)
        g_lua.pushObject(object);
    else
        g_lua.pushNil();
    return 1;
}

bool luavalue_cast(int index, LuaObjectPtr& out)
{
    if (g_lua.isUserdata(index)) {
        out = g_lua.toObject(index);
        return true;
    }
    if (g_lua.isNil(index)) {
        out = nullptr;
        return true;
    }
    return false;
}

int push_luavalue(const Color& color)
{
    g_lua.createTable(0, 4);
    g_lua.pushInteger(color.r());
    g_lua.setField("r");
    g_lua.pushInteger(color.g());
    g_lua.setField("g");
    g_lua.pushInteger(color.b());
    g_lua.setField("b");
    g_lua.pushInteger(color.a());
    g_lua.setField("a");
    return 1;
}

bool luavalue_cast(int index, Color& out)
{
    return castRecord(index, out, Color::white, [&](int table) {
        out.setRed(static_cast<int>(integerField(table, "r")));
        out.setGreen(static_cast<int>(integerField(table, "g")));
        out.setBlue(static_cast<int>(integerField(table, "b")));
        out.setAlpha(static_cast<int>(integerField(table, "a")));
    });
}

int push_luavalue(const Rect& rect)
{
    g_lua.createTable(0, 4);
    g_lua.pushInteger(rect.left());
    g_lua.setField("x");
    g_lua.pushInteger(rect.top());
    g_lua.setField("y");
    g_lua.pushInteger(rect.width());
    g_lua.setField("width");
    g_lua.pushInteger(rect.height());
    g_lua.setField("height");
    return 1;
}

bool luavalue_cast(int index, Rect& out)
{
    return castRecord(index, out, Rect(), [&](int table) {
        out.setRect(static_cast<int>(integerField(table, "x")), static_cast<int>(integerField(table, "y")),
                    static_cast<int>(integerField(table, "width")), static_cast<int>(integerField(table, "height")));
    });
}

int push_luavalue(const Point& point)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(point.x);
    g_lua.setField("x");
    g_lua.pushInteger(point.y);
    g_lua.setField("y");
    return 1;
}

bool luavalue_cast(int index, Point& out)
{
    return castRecord(index, out, Point(0, 0), [&](int table) {
        out.x = static_cast<int>(integerField(table, "x"));
        out.y = static_cast<int>(integerField(table, "y"));
    });
}

int push_luavalue(const Size& size)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(size.width());
    g_lua.setField("width");
    g_lua.pushInteger(size.height());
    g_lua.setField("height");
    return 1;
}

bool luavalue_cast(int index, Size& out)
{
    return castRecord(index, out, Size(0, 0), [&](int table) {
        out.setWidth(static_cast<int>(integerField(table, "width")));
        out.setHeight(static_cast<int>(integerField(table, "height")));
    });
}

int push_luavalue(const Device& device)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(static_cast<int64_t>(device.type));
    g_lua.setField("type");
    g_lua.pushInteger(static_cast<int64_t>(device.os));
    g_lua.setField("os");
    return 1;
}

bool luavalue_cast(int index, Device& out)
{
    // A device has no text form.
    if (g_lua.isTable(index)) {
        const int table = absolute(index);
        out.type = static_cast<DeviceType>(integerField(table, "type"));
        out.os = static_cast<OperatingSystem>(integerField(table, "os"));
        return true;
    }
    if (g_lua.isNil(index)) {
        out = Device{};
        return true;
    }
    return false;
}
