// Numbers at and past every end, given by a script to every function of a widget or layout class that is not
// a query: int's two ends, +-1e300, +-infinity, NaN and 2^70, alone, in every argument position and in every
// field of a record; and a plain number given the same ways with the target widget placed at either end of
// int's range. Each call is followed by a frame of the interface. Nothing here checks pixels: the calls and
// frames must run with no undefined behaviour, which the sanitizers of the asan preset report. Needs the
// screen and Lua state of a setter-rows test; tests only.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/setter_rows.h"

namespace extremesetters {

// Functions left out of the calls, with the reason.
struct Skipped
{
    std::vector<const char*> functions;
    const char* why;
};

// A class whose functions are called, and what the screen's target needs so that every part it draws shows
// (an image, a thing, a graph, a layout). The functions are called on `receiver`, a Lua expression read
// before each call; the target is of `targetClass`, or of the called class when that is empty.
struct Dressing
{
    const char* calledClass;
    const char* setup;
    const char* receiver = "target";
    const char* targetClass = "";

    const char* screenTargetClass() const { return *targetClass != '\0' ? targetClass : calledClass; }
};

// Lua run once on the table's Lua state: extremeCall(receiver, class, function, value, shape) calls the bound
// function on the receiver in a protected call and tells whether the call went through. The arguments put the
// value (or a record holding it in every field) in each position, beside a plain 1 or the target's child
// where a function needs an index or a widget first.
constexpr std::string_view CallPrelude = R"lua(
extremeValues = {2147483647, -2147483648, 1e300, -1e300, math.huge, -math.huge, 0/0, 2^70}
function extremeArguments(v, shape)
  local r = {x = v, y = v, z = v, width = v, height = v}
  local other = child or sibling
  local shapes = {
    {v}, {v, v}, {v, v, v}, {v, v, v, v},
    {r}, {r, r}, {1, v}, {1, v, v}, {1, r},
    {other, v}, {v, other}, {other, r}, {other, v, r, v},
  }
  return shapes[shape]
end
function extremeCall(receiver, class, name, valueIndex, shape)
  local arguments = extremeArguments(extremeValues[valueIndex], shape)
  return (pcall(_G[class][name], receiver, unpack(arguments, 1, #arguments)))
end
-- The target at an end of int's range, its far edge or its corner exactly there, then given a plain number.
extremePlacements = {{x = 2147483647 - 149, y = 2147483647 - 89}, {x = -2147483648, y = -2147483648}}
function placedCall(receiver, class, name, placement, shape)
  local at = extremePlacements[placement]
  target:setRect({x = at.x, y = at.y, width = 150, height = 90})
  local arguments = extremeArguments(3, shape)
  return (pcall(_G[class][name], receiver, unpack(arguments, 1, #arguments)))
end
)lua";

inline constexpr int ValueCount = 8;
inline constexpr int ShapeCount = 13;
inline constexpr int PlacementCount = 2;

// The bound functions an object of `className` answers to: its class's own and those of each base, leaving
// out queries and the skipped ones.
inline std::vector<std::string> callableFunctions(const std::string& className,
                                                  const std::vector<std::string>& bound,
                                                  const std::vector<Skipped>& skipped)
{
    std::set<std::string> skip;
    for (const Skipped& group : skipped)
        skip.insert(group.functions.begin(), group.functions.end());
    g_lua.evaluateExpression("(function(name) local chain = {} for _ = 1, 32 do local class = rawget(_G, name) if "
                             "type(class) ~= 'table' then break end chain[#chain + 1] = name name = "
                             "rawget(class, '__baseName') end return chain end)('" +
                             className + "')");
    const auto chain = luavalue_pop<std::vector<std::string>>();
    const std::set<std::string> classes(chain.begin(), chain.end());
    std::vector<std::string> functions;
    for (const std::string& function : bound) {
        if (classes.contains(function.substr(0, function.find('.'))) && !setterrows::readsAsQuery(function) &&
            !skip.contains(function))
            functions.push_back(function);
    }
    return functions;
}

// Each function on a fresh screen dressed as the dressing says, with every value in every shape of arguments,
// a frame after each call that went through.
inline void callEach(const setterrows::Screen& screen, const Dressing& dressing,
                     const std::vector<std::string>& functions)
{
    for (const std::string& function : functions) {
        SCOPED_TRACE(function + " on " + dressing.calledClass);
        InterfacePainter painter;
        setterrows::showScreen(screen, painter, {function.c_str(), "", dressing.setup, dressing.screenTargetClass()});
        const std::string className = function.substr(0, function.find('.'));
        const std::string name = function.substr(function.find('.') + 1);
        const auto callThenDraw = [&](const std::string& call, int number, int shape) {
            g_lua.evaluateExpression(call + "(" + std::string(dressing.receiver) + ", '" + className + "', '" + name +
                                     "', " + std::to_string(number) + ", " + std::to_string(shape) + ")");
            if (!luavalue_pop<bool>())
                return;
            setterrows::settle(screen);
            setterrows::nextFrame(screen, painter);
        };
        for (int shape = 1; shape <= ShapeCount; ++shape) {
            for (int value = 1; value <= ValueCount; ++value)
                callThenDraw("extremeCall", value, shape);
            for (int placement = 1; placement <= PlacementCount; ++placement)
                callThenDraw("placedCall", placement, shape);
        }
        setterrows::runLua("clearScreen()");
        setterrows::settle(screen);
    }
}

// The skipped functions that no class table holds.
inline std::vector<std::string> unboundSkips(const std::vector<std::string>& bound,
                                             const std::vector<Skipped>& skipped)
{
    const std::set<std::string> boundSet(bound.begin(), bound.end());
    std::vector<std::string> stale;
    for (const Skipped& group : skipped) {
        for (const char* function : group.functions) {
            if (!boundSet.contains(function))
                stale.push_back(function);
        }
    }
    return stale;
}

// Every dressing's class given the values, after checking that the dressings name exactly `classes` (the
// classes the table covers) and that every skipped function is bound. Needs CallPrelude run.
inline void callEveryDressing(const setterrows::Screen& screen, const std::vector<Dressing>& dressings,
                              const std::set<std::string>& classes, const std::vector<std::string>& bound,
                              const std::vector<Skipped>& skipped)
{
    std::set<std::string> dressed;
    for (const Dressing& dressing : dressings)
        dressed.insert(dressing.calledClass);
    EXPECT_EQ(classes, dressed) << "each class needs a dressing";
    EXPECT_TRUE(unboundSkips(bound, skipped).empty()) << "skipped but not bound";
    for (const Dressing& dressing : dressings)
        callEach(screen, dressing, callableFunctions(dressing.calledClass, bound, skipped));
}

} // namespace extremesetters
