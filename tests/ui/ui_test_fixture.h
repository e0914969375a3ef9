// The real Lua state with the framework API, g_dispatcher and the UI manager, over a temporary work
// directory; the shared clock is pinned so tests move time by hand. Snippets assert with LuaPrelude's eq.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "api/api_test_fixture.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/stats.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

// Helpers for the snippets: w(id, parent) makes a widget (destroyed after the test: a parent and its
// children hold each other), record(...) appends to the list `calls`.
inline constexpr std::string_view UiPrelude = R"lua(
made = {}
function w(id, parent)
  local widget = UIWidget.create()
  made[#made + 1] = widget
  if id then widget:setId(id) end
  if parent then parent:addChild(widget) end
  return widget
end
AnchorNone, AnchorTop, AnchorBottom, AnchorLeft, AnchorRight, AnchorVerticalCenter, AnchorHorizontalCenter =
  0, 1, 2, 3, 4, 5, 6
calls = {}
function record(...)
  local parts = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    if type(v) == 'userdata' then v = v:getId()
    elseif type(v) == 'table' then
      if v.width then v = '(' .. v.x .. ',' .. v.y .. ',' .. v.width .. 'x' .. v.height .. ')'
      elseif v.x then v = '(' .. v.x .. ',' .. v.y .. ')' end
    end
    parts[#parts + 1] = tostring(v)
  end
  calls[#calls + 1] = table.concat(parts, ' ')
end
)lua";

class UiTest : public ApiTest
{
protected:
    void SetUp() override
    {
        static const bool dispatcherReady = [] {
            g_dispatcher.init(1);
            return true;
        }();
        (void)dispatcherReady;
        ApiTest::SetUp();
        setMillis(0);
        g_ui.init();
        runLua(UiPrelude);
    }

    void TearDown() override
    {
        runLua("for _, widget in ipairs(made) do if not widget:isDestroyed() then widget:destroy() end end");
        g_ui.terminate();
        poll();
        g_stats.pause();
        ApiTest::TearDown();
    }

    static void setMillis(int64_t millis) { g_clock.setMicros(millis * 1000); }
    // One pass of the logic loop's dispatcher: events, due scheduled events, deferred events.
    static void poll() { g_dispatcher.poll(); }

    // The "calls" list of the snippets.
    std::vector<std::string> calls() { return evalLua<std::vector<std::string>>("calls"); }
    void clearCalls() { runLua("calls = {}"); }
};
