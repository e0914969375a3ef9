// The tables of widget functions that scripts reach, row by row: a row calls one function through its
// binding on a small screen and the next frame the interface shows must hold its change, drawn in parts
// exactly as the frame drawn whole. And their completeness: every function of a widget class's Lua table
// that does not read as a query (get..., is..., has..., ...) is a row or listed among those that draw
// nothing. Needs a GL context with the draw pools made and the Lua state of the table's test; tests only.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lua/lua_interface.h"
#include "ui/interface_frames.h"

namespace setterrows {

// Lua over the screen of the table's test, whose script defines buildScreen(class), placeChildren() (after
// the first geometry events, which keep children inside their parents) and clearScreen(). `setup` runs
// before the first frame and may leave a function in the global onShown, run once the screen showed;
// `change` runs after. A function may have several rows.
struct SetterRow
{
    const char* function; // "Class.function", as bound
    const char* change;
    const char* setup = "";
    const char* targetClass = "UIWidget";
};

struct DrawsNothing
{
    std::vector<const char*> functions;
    const char* why;
};

// What the table's test gives its rows.
struct Screen
{
    UIWidget& root;
    Size surface;
    // One pass of the application's logic loop between two frames.
    std::function<void()> logicPass;
    // Moves the shared clock on.
    std::function<void(int64_t millis)> passTime;
};

inline void runLua(std::string_view code)
{
    g_lua.loadBuffer(code, "=row");
    g_lua.safeCall(0, 0);
}

// The logic passes until deferred work and layouts settle.
inline void settle(const Screen& screen)
{
    for (int pass = 0; pass < 6; ++pass)
        screen.logicPass();
}

// The next frame the interface shows, as the next pass of the application makes it: prepared only when the
// pool wants one. No time passes, so a change must ask for its frame rather than wait for the refresh of
// what changes with time. A frame in parts whose draws the render thread cannot redraw in parts (a
// shader's) is not shown but asked for again whole, at once.
inline void nextFrame(const Screen& screen, InterfacePainter& painter)
{
    for (int prepared = 0; prepared < 2 && interfaceframes::foreground().wantsPreparing(); ++prepared)
        interfaceframes::paint(painter, screen.root, screen.surface);
}

// Builds the screen with the row's setup and shows it, time having passed before (particles come out of
// their emitters, what changes with time is due); then what the first frame set going (a minimap makes its
// layout when first drawn) settles and shows too.
inline void showScreen(const Screen& screen, InterfacePainter& painter, const SetterRow& row)
{
    runLua(std::string("buildScreen(") + row.targetClass + ")");
    settle(screen);
    runLua("placeChildren()");
    runLua(row.setup);
    settle(screen);
    screen.passTime(DrawPool::ForegroundRefreshDelay);
    settle(screen);
    interfaceframes::foreground().resize(screen.surface);
    nextFrame(screen, painter);
    settle(screen);
    runLua("if onShown then onShown() onShown = nil end");
    settle(screen);
    nextFrame(screen, painter);
}

// Where the frame shown differs from the screen drawn whole; empty when nowhere.
inline std::string differenceFromWhole(const Screen& screen)
{
    return interfaceframes::firstDifference(interfaceframes::framePixels(screen.surface),
                                            interfaceframes::wholeFramePixels(screen.root, screen.surface),
                                            screen.surface);
}

inline void checkRow(const Screen& screen, const SetterRow& row)
{
    SCOPED_TRACE(std::string(row.function) + " on " + row.targetClass + ": " + row.change);
    InterfacePainter painter;
    showScreen(screen, painter, row);
    const std::vector<uint8_t> before = interfaceframes::framePixels(screen.surface);

    runLua(row.change);
    settle(screen);
    nextFrame(screen, painter);
    const std::vector<uint8_t> shown = interfaceframes::framePixels(screen.surface);
    const std::vector<uint8_t> whole = interfaceframes::wholeFramePixels(screen.root, screen.surface);
    EXPECT_TRUE(before != whole) << "the change shows nothing: list the function as one that draws nothing";
    EXPECT_EQ(interfaceframes::firstDifference(shown, whole, screen.surface), "");

    runLua("clearScreen()");
    settle(screen);
}

// "Class.function" for every function of every class table whose chain of bases reaches `rootClass`.
inline std::vector<std::string> boundFunctionsUnder(const std::string& rootClass)
{
    g_lua.evaluateExpression(R"lua((function(root)
      local function reachesRoot(name)
        for _ = 1, 32 do
          if name == root then return true end
          local class = rawget(_G, name)
          if type(class) ~= 'table' then return false end
          name = rawget(class, '__baseName')
        end
        return false
      end
      local names = {}
      for global, value in pairs(_G) do
        if type(value) == 'table' and rawget(value, '__name') == global and reachesRoot(global) then
          for key, field in pairs(value) do
            if type(field) == 'function' then names[#names + 1] = global .. '.' .. key end
          end
        end
      end
      table.sort(names)
      return names
    end)(')lua" + rootClass + "')");
    return luavalue_pop<std::vector<std::string>>();
}

inline std::vector<std::string> boundWidgetFunctions() { return boundFunctionsUnder("UIWidget"); }

// Queries and the class's constructor change nothing.
inline bool readsAsQuery(std::string_view qualified)
{
    const std::string_view name = qualified.substr(qualified.find('.') + 1);
    if (name == "create")
        return true;
    for (const std::string_view prefix :
         {"get", "is", "has", "contains", "intersects", "recursiveGet", "backwardsGet", "querySelector"}) {
        if (name.starts_with(prefix) &&
            (name.size() == prefix.size() || std::isupper(static_cast<unsigned char>(name[prefix.size()]))))
            return true;
    }
    return false;
}

inline std::set<std::string> listed(const std::vector<SetterRow>& rows, const std::vector<DrawsNothing>& silent)
{
    std::set<std::string> names;
    for (const SetterRow& row : rows)
        names.insert(row.function);
    for (const DrawsNothing& group : silent)
        names.insert(group.functions.begin(), group.functions.end());
    return names;
}

// The bound functions of `classes` that are neither queries, rows nor listed as drawing nothing.
inline std::vector<std::string> unclassified(const std::vector<std::string>& bound,
                                             const std::set<std::string>& classes, const std::vector<SetterRow>& rows,
                                             const std::vector<DrawsNothing>& silent)
{
    const std::set<std::string> names = listed(rows, silent);
    std::vector<std::string> missing;
    for (const std::string& function : bound) {
        if (classes.contains(function.substr(0, function.find('.'))) && !readsAsQuery(function) &&
            !names.contains(function))
            missing.push_back(function);
    }
    return missing;
}

// The listed functions that no class table holds.
inline std::vector<std::string> unbound(const std::vector<std::string>& bound, const std::vector<SetterRow>& rows,
                                        const std::vector<DrawsNothing>& silent)
{
    const std::set<std::string> boundSet(bound.begin(), bound.end());
    std::vector<std::string> stale;
    for (const std::string& function : listed(rows, silent)) {
        if (!boundSet.contains(function))
            stale.push_back(function);
    }
    return stale;
}

// The widget classes of the bound functions.
inline std::set<std::string> classesOf(const std::vector<std::string>& bound)
{
    std::set<std::string> classes;
    for (const std::string& function : bound)
        classes.insert(function.substr(0, function.find('.')));
    return classes;
}

} // namespace setterrows
