// The client under a private X server driven by xdotool and xclip: typing into text edits, keyboard
// selections, the X CLIPBOARD both ways, Tab focus moves, a masked edit, a multi-line edit and word selection,
// and what the edits draw.
#include <algorithm>
#include <fstream>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/rect.h"
#include "graphics/image.h"
#include "xdotool_client.h"

using namespace std::chrono_literals;

namespace {

const char* const EditScreen = R"(Edit < UITextEdit
  size: 300 30
  ttf-font: /DejaVuSansMono.ttf
  ttf-font-size: 14
  text-align: left

UIWidget
  id: screen
  size: 800 600
  Edit
    id: first
    pos: 50 50
  Edit
    id: second
    pos: 50 100
    text: abc
  Edit
    id: masked
    pos: 50 150
    text: secret
    text-hidden: true
  Edit
    id: multi
    pos: 50 200
    size: 300 80
    multiline: true
    placeholder: Write here
)";

// Prints each edit's state whenever it changes: id, text (line feeds as \n), cursor, selection, displayed
// text, focus.
const char* const InitScript = R"(
local root = g_ui.getRootWidget()
local screen = g_ui.loadUI('/edits', root)
local function say(line) print(line) io.stdout:flush() end
local edits = {}
for _, id in ipairs({'first', 'second', 'masked', 'multi'}) do edits[#edits + 1] = screen:getChildById(id) end
local last, ready = {}, false
g_dispatcher.cycleEvent(function()
  local size = root:getSize()
  if not ready and size.width == 800 and size.height == 600 and g_window.isVisible() then
    ready = true
    say('ready')
  end
  for _, edit in ipairs(edits) do
    local line = string.format('state %s [%s] %d %d %d [%s] %s', edit:getId(), edit:getText():gsub('\n', '\\n'),
      edit:getCursorPos(), edit:getSelectionStart(), edit:getSelectionEnd(), (edit:getDisplayedText():gsub('\n', '\\n')),
      tostring(edit:isFocused()))
    if last[edit] ~= line then
      last[edit] = line
      say(line)
    end
  end
end, 20)

-- A screenshot once the first edit holds "typed".
local dir = g_resources.getWorkDir()
if dir:sub(-1) ~= '/' then dir = dir .. '/' end
g_resources.setWriteDir(dir, false)
local shot = false
g_dispatcher.cycleEvent(function()
  if shot or edits[1]:getText() ~= 'typed' then return end
  shot = true
  g_dispatcher.scheduleEvent(function()
    g_app.doScreenshot('edits.png')
    g_dispatcher.scheduleEvent(function() say('shot ' .. g_resources.getWriteDir()) end, 500)
  end, 200)
end, 20)
g_window.show()
g_window.resize({width = 800, height = 600})
)";

// The bounding box of the pixels of `area` that are not black; empty when there are none.
Rect inkBox(const Image& image, const Rect& area)
{
    const auto& pixels = image.getPixels();
    int left = area.right() + 1, top = area.bottom() + 1, right = area.left() - 1, bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const size_t at = (static_cast<size_t>(y) * image.getWidth() + x) * 4;
            if (pixels[at] == 0 && pixels[at + 1] == 0 && pixels[at + 2] == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < left ? Rect() : Rect(Point(left, top), Point(right, bottom));
}

} // namespace

class ClientTextEdit : public XdotoolClientTest
{
protected:
    void SetUp() override { startClient({{"edits.vtui", EditScreen}, {"init.lua", InitScript}}); }

    void clickAt(int x, int y)
    {
        pointTo(x, y);
        xdotool({"click", "1"});
    }

    // The CLIPBOARD as another program reads it.
    std::string clipboard() const { return m_server->run("xclip", {"-selection", "clipboard", "-o"}).out; }

    void setClipboard(const std::string& text)
    {
        const auto file = m_workDir.write("clip.txt", text);
        // xclip stays behind to serve the selection: keep it off our pipes.
        const auto result = m_server->run(
            "/bin/sh", {"-c", "xclip -selection clipboard -i '" + file.string() + "' >/dev/null 2>&1"});
        ASSERT_EQ(result.status, 0) << result.err;
    }
};

TEST_F(ClientTextEdit, TypingSelectingAndTheClipboard)
{
    clickAt(60, 65);
    ASSERT_TRUE(said("state first [] 0 0 0 [] true")) << m_client->out();
    xdotool({"type", "--delay", "20", "hello world"});
    ASSERT_TRUE(said("state first [hello world] 11 0 0 [hello world] true")) << m_client->out();

    xdotool({"key", "--delay", "40", "Left", "Left", "shift+Home"});
    ASSERT_TRUE(said("state first [hello world] 0 0 9 [hello world] true")) << m_client->out();
    xdotool({"key", "ctrl+c"});
    EXPECT_TRUE(PrivateXServer::waitUntil([&] { return clipboard() == "hello wor"; })) << clipboard();

    // Tab: the next edit, its cursor at the end.
    xdotool({"key", "Tab"});
    ASSERT_TRUE(said("state second [abc] 3 0 0 [abc] true")) << m_client->out();
    setClipboard("pasted");
    xdotool({"key", "ctrl+v"});
    EXPECT_TRUE(said("state second [abcpasted] 9 0 0 [abcpasted] true")) << m_client->out();

    // A masked edit selects all but gives nothing to the clipboard.
    setClipboard("keep");
    clickAt(51, 165);
    ASSERT_TRUE(said("state masked [secret] 0 0 0 [******] true")) << m_client->out();
    xdotool({"key", "--delay", "40", "ctrl+a", "ctrl+c", "ctrl+x"});
    ASSERT_TRUE(said("state masked [secret] 0 0 6 [******] true")) << m_client->out();
    EXPECT_EQ(clipboard(), "keep");

    // Enter starts a second line in the multi-line edit.
    clickAt(60, 215);
    ASSERT_TRUE(said("state multi [] 0 0 0 [] true")) << m_client->out();
    xdotool({"type", "--delay", "20", "ab"});
    xdotool({"key", "Return"});
    xdotool({"type", "--delay", "20", "cd"});
    EXPECT_TRUE(said("state multi [ab\\ncd] 5 0 0 [ab\\ncd] true")) << m_client->out();

    // A double click on "world" selects the word (DejaVu Sans Mono 14 advances about 8 px a glyph).
    xdotool({"mousemove", "--window", m_window, "120", "65"});
    xdotool({"click", "--repeat", "2", "--delay", "40", "1"});
    EXPECT_TRUE(said("state first [hello world] 11 6 11 [hello world] true")) << m_client->out();
}

TEST_F(ClientTextEdit, EditsDrawTheirTextMaskAndPlaceholder)
{
    clickAt(60, 65);
    ASSERT_TRUE(said("state first [] 0 0 0 [] true")) << m_client->out();
    xdotool({"type", "--delay", "20", "typed"});
    ASSERT_TRUE(said("state first [typed] 5 0 0 [typed] true")) << m_client->out();
    ASSERT_TRUE(m_client->waitForOutput("shot ", 20s)) << m_client->out();

    std::smatch match;
    const std::string out = m_client->out();
    ASSERT_TRUE(std::regex_search(out, match, std::regex("shot ([^\n]*)\n")));
    const ImagePtr shot = waitForImage(match[1].str() + "/edits.png");
    ASSERT_NE(shot, nullptr) << m_client->err();

    const Rect typed = inkBox(*shot, Rect(50, 50, 300, 30));
    ASSERT_TRUE(typed.isValid()) << "no ink in the typed edit";
    EXPECT_GT(typed.width(), 30) << "five glyphs and the cursor";

    // Unfocused edits of the active screen blink their cursors too: look right of the left edge, where a
    // cursor at 0 stands.
    const Rect masked = inkBox(*shot, Rect(52, 150, 298, 30));
    ASSERT_TRUE(masked.isValid()) << "no ink in the masked edit";
    EXPECT_GT(masked.width(), 40) << "six asterisks";
    EXPECT_LT(masked.height(), 8) << "asterisks, not the letters of \"secret\"";

    // "Write here" in the placeholder's grey, centred vertically where the text would be top-aligned.
    const Rect placeholder = inkBox(*shot, Rect(52, 200, 298, 80));
    ASSERT_TRUE(placeholder.isValid()) << "no placeholder in the empty edit";
    EXPECT_GT(placeholder.width(), 60);
    EXPECT_GT(placeholder.top(), 225);
    EXPECT_LT(placeholder.bottom(), 255);
    bool grey = false;
    for (int y = placeholder.top(); y <= placeholder.bottom() && !grey; ++y) {
        for (int x = placeholder.left(); x <= placeholder.right() && !grey; ++x) {
            const size_t at = (static_cast<size_t>(y) * shot->getWidth() + x) * 4;
            grey = shot->getPixels()[at] == 160 && shot->getPixels()[at + 1] == 160 && shot->getPixels()[at + 2] == 160;
        }
    }
    EXPECT_TRUE(grey) << "no pixel of the placeholder colour";

}
