/*
 * Tests the UI manager on the UiTest fixture. They cover the root widget following resizes, the
 * pressed and hovered widgets being cleared when those widgets are destroyed, the auto-reload
 * warning about destroyed widgets still referenced, and the stats report counting widgets the root
 * does not reach. Snippets build widgets with the prelude's w and log with record, and the C++
 * side reads them back through evalLua. Time moves only through setMillis, and each poll runs one
 * dispatcher pass.
 */
#include "core/module_manager.h"
#include "ui/ui_test_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using UiManager = UiTest;

TEST_F(UiManager, RootFollowsResizesKeepingItsCorner)
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getId(), "root");
    EXPECT_FALSE(g_ui.isMouseGrabbed());
    // The root is moved to (3, 4) before the resize, and the expected rectangle keeps that corner
    // and changes only the size.
    root->move(3, 4);
    g_ui.resize(Size(800, 600));
    EXPECT_EQ(root->getRect(), Rect(3, 4, 800, 600));
    expectPasses({"script", "eq(g_ui.getRootWidget():getSize(), {width = 800, height = 600})"});
}

TEST_F(UiManager, DestroyingThePressedWidgetReleasesItWithoutAClick)
{
    expectPasses({"pressed", R"(
      pressed = w('pressed', g_ui.getRootWidget())
      pressed:resize(10, 10)
      pressed.onClick = function() record('click') return true end
    )"});
    const auto pressed = evalLua<UIWidgetPtr>("pressed");
    // Presses the widget at (0, 0). Destroying it must clear the pressed widget, and the empty
    // calls list shows that its onClick never ran.
    g_ui.updatePressedWidget(pressed, Point(0, 0), false);
    EXPECT_TRUE(pressed->isPressed());
    pressed->destroy();
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    EXPECT_TRUE(calls().empty());
}

TEST_F(UiManager, DestroyingTheHoveredWidgetClearsTheHoverInTheNextPass)
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    g_ui.resize(Size(100, 100));
    const UIWidgetPtr hovered = UIWidget::create();
    root->addChild(hovered);
    hovered->resize(100, 100);
    g_ui.updateHoveredWidget(true);
    ASSERT_EQ(g_ui.getHoveredWidget(), hovered);
    EXPECT_TRUE(hovered->isHovered());
    hovered->destroy();
    // Straight after destroy the hovered widget is still the destroyed one, and only the next
    // dispatcher pass clears it.
    EXPECT_EQ(g_ui.getHoveredWidget(), hovered);
    poll();
    EXPECT_EQ(g_ui.getHoveredWidget(), nullptr);
}

TEST_F(UiManager, LingeringReferencesAreReportedASecondLaterWithAutoReload)
{
    g_modules.enableAutoReload();
    // freed is made with UIWidget.create directly, so the prelude's made list does not hold it,
    // and after freed = nil no script variable does either; only 'x' is expected among the
    // warnings.
    expectPasses({"kept", R"(
      kept = w('x', g_ui.getRootWidget())
      kept:destroy()
      local freed = UIWidget.create()
      g_ui.getRootWidget():addChild(freed)
      freed:destroy()
      freed = nil
    )"});
    LogMark mark;
    // The clock starts at 0 in SetUp, so nothing logged at 999 ms shows the report waits a full
    // second after the destroy.
    setMillis(999);
    poll();
    EXPECT_TRUE(mark.texts(Fw::LogWarning).empty());
    setMillis(1000);
    poll();
    setMillis(1001);
    poll();
    g_modules.clear();
    EXPECT_THAT(mark.texts(Fw::LogWarning), ElementsAre("Widget 'x' destroyed but still have 1 reference(s) left"));
}

namespace {

// The last number of the report's first line: widgets the UI root does not reach.
int unusedWidgets(const std::string& report)
{
    // Parses whatever follows the last '|' of the first line; a first line ending in '|7' gives 7.
    // std::stoi throws if no number follows.
    const std::string firstLine = report.substr(0, report.find('\n'));
    return std::stoi(firstLine.substr(firstLine.rfind('|') + 1));
}

} // namespace

// No UI manager started: the widgets still reach the report, as unused ones grouped by their source.
TEST(WidgetsReport, CountsWidgetsMadeWithoutTheUiManager)
{
    // Counts are compared with this starting value, so widgets already alive before the test do
    // not change the outcome.
    const int before = unusedWidgets(g_stats.getWidgetsInfo(10, false));
    {
        const UIWidgetPtr first = UIWidget::create();
        const UIWidgetPtr second = UIWidget::create();
        const std::string report = g_stats.getWidgetsInfo(10, false);
        EXPECT_EQ(unusedWidgets(report), before + 2);
        // In the section from the UnusedWidgets header on, a line beginning ':0|' is expected for
        // the widgets made from C++.
        EXPECT_THAT(report.substr(report.find("UnusedWidgets|")), HasSubstr("\n:0|"));
    }
    // Once both pointers leave the block the count is back to before, so the report counts only
    // live widgets.
    EXPECT_EQ(unusedWidgets(g_stats.getWidgetsInfo(10, false)), before);
}

TEST_F(UiManager, WidgetsReportCountsUnattachedWidgetsAsUnused)
{
    expectPasses({"report", R"(
      attached = w('attached', g_ui.getRootWidget())
      loose = w('loose')
    )"});
    const std::string report = g_stats.getWidgetsInfo(10, false);
    const auto firstLine = report.substr(0, report.find('\n'));
    const auto unused = std::stoi(firstLine.substr(firstLine.rfind('|') + 1));
    // attached hangs under the root and loose has no parent; attaching loose must lower the unused
    // count by exactly one.
    expectPasses({"attach", "g_ui.getRootWidget():addChild(loose)"});
    const std::string after = g_stats.getWidgetsInfo(10, false);
    const auto afterLine = after.substr(0, after.find('\n'));
    EXPECT_EQ(std::stoi(afterLine.substr(afterLine.rfind('|') + 1)), unused - 1);
    EXPECT_THAT(after, HasSubstr("UnusedWidgets|Source|Widgets|UseCount"));
}
