/*
 * Runs the real client on a private X server with a module HTML page and an init script that loads
 * it, adds a fragment after the first layout, prints every box's rectangle, then destroys the
 * document. The test checks the laid-out geometry and the destroyed state in the client's output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

// Worked layout: #a's 5px margin puts it at (5,5); #b starts at y 5 + 40 + 5 = 50 and gets 50% of
// 300 = 150 wide; the appended .extra box follows at y 50 + 20 = 70 with auto width filling all
// 300.
const char* const HtmlPage = R"(<style>
div { display: block; width: auto; }
#page { width: 300px; height: 200px; }
#a { width: 100px; height: 40px; margin: 5px; }
#b { width: 50%; height: 20px; }
.extra { height: 10px; }
</style>
<html><div id="page"><div id="a"></div><div id="b"></div></div></html>)";

// Loads the page, adds a fragment once the first layout settled, reports the boxes and the html of the
// fragment's node, then destroys the document and exits.
const char* const LoadPage = R"(
UIHTML = UIWidget
local id = g_html.load('demo', 'page.html')
local page = g_html.getRootWidget(id)
local function box(widget)
  local r = widget:getRect()
  return widget:getId() .. '(' .. r.x .. ',' .. r.y .. ' ' .. r.width .. 'x' .. r.height .. ')'
end
g_dispatcher.scheduleEvent(function()
  local extra = page:append('<div id="c" class="extra"></div>')
  g_dispatcher.scheduleEvent(function()
    print('document ' .. id .. ' ' .. box(page) .. ' ' .. box(page:querySelector('#a')) .. ' ' ..
      box(page:querySelector('#b')) .. ' ' .. box(extra) .. ' children ' .. #page:querySelectorAll('div'))
    io.stdout:flush()
    g_html.destroy(id)
    print('destroyed ' .. tostring(page:isDestroyed()))
    io.stdout:flush()
    g_app.exit()
  end, 100)
end, 100)
)";

} // namespace

TEST(ClientHtmlPage, ModuleDocumentBuildsAndLaysOutWidgets)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    PrivateXServer server(false);
    TempDir workDir;
    workDir.write("modules/demo/page.html", HtmlPage);
    workDir.write("init.lua", LoadPage);

    ChildProcess client(MORLIXA_BINARY, {}, {workDir.path(), {{"DISPLAY", server.display()}, {"MORLIXA_RENDERER", "cpu"}}});
    // An empty result means the client was still running after 60 s, so the exit status cannot be
    // checked.
    const auto status = client.wait(60s);
    ASSERT_TRUE(status.has_value()) << "the client did not finish:\n" << client.out() << client.err();
    EXPECT_EQ(*status, 0) << client.err();
    // Id 1 is the first loaded document, and the count of 3 includes the appended #c, so the
    // fragment joined the page's tree.
    EXPECT_THAT(client.out(),
                HasSubstr("document 1 page(0,0 300x200) a(5,5 100x40) b(0,50 150x20) c(0,70 300x10) children 3\n"));
    EXPECT_THAT(client.out(), HasSubstr("destroyed true\n"));
}
