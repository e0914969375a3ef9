// The HTML manager over the real UI manager and Lua state, in a temporary work directory whose module "m"
// holds the documents a test writes. Widgets of class UIHTML are plain widgets that record the builder's
// hooks into `calls` (UiPrelude's record).
#pragma once

#include <string>

#include "html/widgets/html_manager.h"
#include "ui/ui_test_fixture.h"

inline constexpr std::string_view HtmlPrelude = R"lua(
hooked = true
local function recordingWidget()
  local widget = UIWidget.create()
  made[#made + 1] = widget
  if not hooked then return widget end
  widget.onCreateByHTML = function(self, tag, attributes, module, html) record('create', tag, module, html) end
  widget.__applyOrBindHtmlAttribute = function(self, name, value, inherited, module)
    record('attribute', name, value, inherited, module)
  end
  widget.__childFor = function(self, module, value, html, count, finished)
    record('for', module, value, html, count, finished)
  end
  widget.addOptionFromHtml = function(self, text, value) record('option', text, value) end
  widget.__scriptHtml = function(self, module, text, html) record('script', module, text, html) end
  return widget
end
UIHTML = { create = recordingWidget }
groupsMade = 0
UIRadioGroup = { create = function()
  groupsMade = groupsMade + 1
  local group = UIWidget.create()
  made[#made + 1] = group
  group:setId('group' .. groupsMade)
  group.addWidget = function(self, widget) record('join', self:getId(), widget:getId()) end
  return group
end }
)lua";

class HtmlWidgetsTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        g_html.init();
        runLua(HtmlPrelude);
    }

    void TearDown() override
    {
        g_html.terminate();
        UiTest::TearDown();
    }

    void writeModuleFile(const std::string& name, const std::string& content) { dir.write("modules/m/" + name, content); }

    uint32_t loadText(const std::string& html, const std::string& name = "page.html")
    {
        writeModuleFile(name, html);
        return g_html.load("m", name, nullptr);
    }

    // Runs the relayout drains until nothing is queued.
    static void drainLayout()
    {
        for (int i = 0; i < 8; ++i)
            poll();
    }
};
