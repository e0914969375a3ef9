#include "lua/lua_value_casts.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "app/platform/platform.h"
#include "core/color.h"
#include "core/rect.h"
#include "core/stream_read.h"
#include "core/vtml_node.h"

namespace {

// Reads the named integer field of the table at `table`; a missing field reads as 0, a number past int's range
// as its nearest end. The stack is left as it was, so a relative index stays valid across calls.
int integerField(int table, std::string_view key)
{
    g_lua.getField(key, table);
    return static_cast<int>(std::clamp<int64_t>(g_lua.popInteger(), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// A record from a table, its text form, or nil; anything else fails.
template<typename T, typename FromTable>
bool castRecord(int index, T& out, const T& nilValue, FromTable fromTable)
{
    if (g_lua.isTable(index)) {
        fromTable(index);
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
        out.setRect(integerField(table, "x"), integerField(table, "y"),
                    integerField(table, "width"), integerField(table, "height"));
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
        out.x = integerField(table, "x");
        out.y = integerField(table, "y");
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
        out.setWidth(integerField(table, "width"));
        out.setHeight(integerField(table, "height"));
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
        out.type = static_cast<DeviceType>(integerField(index, "type"));
        out.os = static_cast<OperatingSystem>(integerField(index, "os"));
        return true;
    }
    if (g_lua.isNil(index)) {
        out = Device{};
        return true;
    }
    return false;
}

namespace {

// An optional "-" and at least one digit.
bool isIntegerText(std::string_view text)
{
    const std::string_view digits = text.substr(text.starts_with('-') ? 1 : 0);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An optional "-", digits and at most one ".", with at least one digit.
bool isDecimalText(std::string_view text)
{
    const std::string_view body = text.substr(text.starts_with('-') ? 1 : 0);
    bool digit = false;
    bool point = false;
    for (const char c : body) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

void pushNodeValueText(const std::string& value)
{
    if (value == "true" || value == "false") {
        g_lua.pushBoolean(value == "true");
        return;
    }
    if (isIntegerText(value)) {
        int64_t integer = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), integer);
        if (error == std::errc() && end == value.data() + value.size()) {
            g_lua.pushInteger(integer);
            return;
        }
    }
    double number = 0;
    if (isDecimalText(value) && std::from_chars(value.data(), value.data() + value.size(), number).ec == std::errc()) {
        g_lua.pushNumber(number);
        return;
    }
    g_lua.pushString(value);
}

// A value parked in the registry, released with its holder, also when an error unwinds the conversion.
class ParkedValue
{
public:
    ParkedValue() = default;
    // Pops the stack top into the registry (nil parks nothing).
    static ParkedValue fromTop()
    {
        ParkedValue value;
        value.m_ref = g_lua.ref();
        return value;
    }
    ~ParkedValue() { release(); }
    ParkedValue(ParkedValue&& other) noexcept : m_ref(std::exchange(other.m_ref, LuaInterface::NoRef)) {}
    ParkedValue& operator=(ParkedValue&& other) noexcept
    {
        if (this != &other) {
            release();
            m_ref = std::exchange(other.m_ref, LuaInterface::NoRef);
        }
        return *this;
    }

    bool empty() const { return m_ref == LuaInterface::NoRef; }
    void push() const { g_lua.rawGeti(m_ref); }

private:
    void release()
    {
        if (m_ref != LuaInterface::NoRef && g_lua.hasState())
            g_lua.unref(m_ref);
        m_ref = LuaInterface::NoRef;
    }

    int m_ref = LuaInterface::NoRef;
};

// Builds the table of a node's children and parks it; nothing parked for a nested table that would stay
// empty. Sub-tables are built first, so the Lua stack holds one level at a time however deep the tree;
// `level` is the node's level below the node being pushed, and its children may be no deeper than
// VTMLNode::MaxDepth: the recursion is bounded, as the C++ stack is.
ParkedValue buildNodeTable(const VTMLNode& node, bool nested, int level)
{
    const VTMLNodeList& children = node.allChildren();
    if (!children.empty() && level >= VTMLNode::MaxDepth)
        node.throwTooDeep();
    std::vector<ParkedValue> subTables(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        const VTMLNode& child = *children[i];
        if (!child.isNull() && !child.hasValue() && child.hasChildren())
            subTables[i] = buildNodeTable(child, true, level + 1);
    }

    g_lua.newTable();
    int counter = 1;
    bool added = false;
    for (size_t i = 0; i < children.size(); ++i) {
        const VTMLNode& child = *children[i];
        if (child.isNull())
            continue;
        if (child.hasValue()) {
            pushNodeValueText(child.value());
        } else if (!subTables[i].empty()) {
            subTables[i].push();
            subTables[i] = ParkedValue();
        } else {
            g_lua.pushNil();
        }

        // Inside a sub-table a nil value takes no key; at the top it still uses one up.
        if (nested && g_lua.isNil()) {
            g_lua.pop();
            continue;
        }
        const std::string tag = child.tag();
        if (child.isUnique() && nested) {
            g_lua.pushString(tag);
            g_lua.insert(-2);
            g_lua.rawSet(-3);
        } else if (child.isUnique() && !tag.empty()) {
            g_lua.setField(tag);
        } else {
            g_lua.rawSeti(++counter);
        }
        added = true;
    }

    if (nested && !added) {
        g_lua.pop();
        return {};
    }
    return ParkedValue::fromTop();
}

struct TableEntry
{
    std::string key;
    std::string text;
    ParkedValue table; // the value, when it is a table
};

// Whether the table at `index` is in the set of tables being read (a table keyed by tables).
bool isBeingRead(const ParkedValue& visiting, int index)
{
    visiting.push();
    g_lua.pushValue(index < 0 ? index - 1 : index);
    g_lua.rawGet(-2);
    const bool seen = !g_lua.isNil();
    g_lua.pop(2);
    return seen;
}

void setBeingRead(const ParkedValue& visiting, int index, bool reading)
{
    visiting.push();
    g_lua.pushValue(index < 0 ? index - 1 : index);
    if (reading)
        g_lua.pushBoolean(true);
    else
        g_lua.pushNil();
    g_lua.rawSet(-3);
    g_lua.pop();
}

// Reads the parked table into `node`. The entries are collected first and sub-tables read after the
// traversal, with nothing of this level left on the stack, so the Lua stack holds one level at a time
// however deep the tables go; `level` is the node's level below the node being made, and its children may
// be no deeper than VTMLNode::MaxDepth: the recursion is bounded, as the C++ stack is. False when a table
// contains itself.
bool readNodeTable(const ParkedValue& table, VTMLNode& node, const ParkedValue& visiting, int level)
{
    table.push();
    const int index = g_lua.stackSize();
    setBeingRead(visiting, index, true);

    std::vector<TableEntry> entries;
    bool cycle = false;
    g_lua.pushNil();
    while (g_lua.next(index)) {
        TableEntry entry;
        if (g_lua.isString(-2)) {
            // A copy: converting the key itself would break the traversal.
            g_lua.pushValue(-2);
            entry.key = g_lua.popString();
        }
        if (g_lua.isTable(-1)) {
            if (isBeingRead(visiting, -1)) {
                cycle = true;
                g_lua.pop(2);
                break;
            }
            entry.table = ParkedValue::fromTop();
        } else {
            entry.text = g_lua.isBoolean(-1) ? (g_lua.toBoolean(-1) ? "true" : "false") : g_lua.toString(-1);
            g_lua.pop();
        }
        entries.push_back(std::move(entry));
    }

    bool ok = !cycle;
    g_lua.pop();
    if (!entries.empty() && level >= VTMLNode::MaxDepth)
        node.throwTooDeep();
    for (size_t i = 0; i < entries.size() && ok; ++i) {
        const TableEntry& entry = entries[i];
        if (entry.table.empty()) {
            if (entry.key.empty())
                node.appendValue(entry.text);
            else
                node.addChild(VTMLNode::create(entry.key, entry.text));
            continue;
        }

        const VTMLNodePtr child = VTMLNode::create({}, true);
        ok = readNodeTable(entry.table, *child, visiting, level + 1);
        if (entry.key.empty())
            child->setUnique(false);
        else
            child->setTag(entry.key);
        node.addChild(child);
    }

    table.push();
    setBeingRead(visiting, -1, false);
    g_lua.pop();
    return ok;
}

} // namespace

int push_luavalue(const std::shared_ptr<VTMLNode>& node)
{
    if (!node) {
        g_lua.pushNil();
        return 1;
    }
    buildNodeTable(*node, false, 0).push();
    return 1;
}

bool luavalue_cast(int index, std::shared_ptr<VTMLNode>& out)
{
    out = VTMLNode::create({}, true);
    if (!g_lua.isTable(index))
        return false;

    g_lua.newTable();
    const ParkedValue visiting = ParkedValue::fromTop();
    g_lua.pushValue(index);
    const ParkedValue table = ParkedValue::fromTop();
    return readNodeTable(table, *out, visiting, 0);
}
