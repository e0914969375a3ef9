/*
 * Tests how widgets read the display, overflow, position and flow style keys, along with the CSS
 * length unit parser. The keys come from style tables in Lua, from style nodes built in C++ and
 * from script setters. Most cases are Lua snippets asserting with eq, and the numbers they compare
 * are the values the getters return: display is 2 by default and 0 for none. A scroll bar style
 * whose script methods store their arguments on the bar lets the tests check how overflow 'scroll'
 * sets up the bar it adds beside the widget.
 */
#include "ui/ui_test_fixture.h"

#include "ui/css_length.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using WidgetDisplay = UiTest;

namespace {

// A scroll bar style whose script methods record what they were given.
constexpr std::string_view ScrollBarStyle = R"lua(
  g_ui.loadUIFromString([[
VerticalScrollBar < UIWidget
  @setStep: function(bar, step) bar.step = step end
  @setPixelsScroll: function(bar, on) bar.pixels = on end
]], nil)
)lua";

} // namespace

TEST(CssLengthUnit, ComparesTheTextExactly)
{
    // The unit is chosen by exact text. 'AUTO' in capitals, the empty string and a lone 'm' all
    // fall back to Px, while a lone '%' is Percent.
    const std::vector<std::pair<std::string_view, CssUnit>> cases = {
        {"10", CssUnit::Px},          {"50%", CssUnit::Percent}, {"1.5em", CssUnit::Em},
        {"fit-content", CssUnit::FitContent}, {"auto", CssUnit::Auto}, {"AUTO", CssUnit::Px},
        {"", CssUnit::Px},            {"12px", CssUnit::Px},     {"%", CssUnit::Percent},
        {"m", CssUnit::Px},
    };
    for (const auto& [text, unit] : cases)
        EXPECT_EQ(parseCssLengthUnit(text), unit) << "'" << text << "'";
}

TEST_F(WidgetDisplay, DisplayKeyMapsWordsAndHidesOnNone)
{
    // applyStyle matches the display word regardless of case, so 'FLEX' gives 4. none hides the
    // widget, and inherit (21) shows it again. The last check expects isEffectivelyVisible to stay
    // true even after setVisible(false).
    expectPasses({"display", R"(
      local widget = w('w', w('p'))
      eq({widget:getDisplay(), widget:getOverflow(), widget:isClipping()}, {2, 1, false})
      widget:applyStyle({display = 'FLEX'})
      eq(widget:getDisplay(), 4)
      widget:applyStyle({display = 'table-cell'})
      eq(widget:getDisplay(), 13)
      widget:applyStyle({display = 'none'})
      eq({widget:getDisplay(), widget:isVisible(), widget:isEffectivelyVisible()}, {0, false, false})
      widget:applyStyle({display = 'inherit'})
      eq({widget:getDisplay(), widget:isVisible()}, {21, true})
      widget:setVisible(false)
      eq(widget:isEffectivelyVisible(), true)
    )"});
}

TEST_F(WidgetDisplay, UnknownDisplayWordFailsWithTheLowerCasedWord)
{
    // An unknown word keeps the default display 2 and logs an error quoting the word. The word is
    // lowered but not trimmed: 'Flex ' is reported as 'flex ' with its space.
    const std::vector<std::pair<std::string, std::string>> cases = {{"'Flex '", "flex "}, {"'blocky'", "blocky"}};
    for (const auto& [value, word] : cases) {
        SCOPED_TRACE(value);
        LogMark mark;
        expectPasses({"apply", "local widget = w('w') widget:applyStyle({display = " + value +
                                   "}) eq(widget:getDisplay(), 2)"});
        EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(HasSubstr("Invalid display value '" + word + "'")));
    }
}

TEST_F(WidgetDisplay, ConditionIfSavesAndRestoresTheDisplay)
{
    // setConditionIf(false) sets display 0 and hides the widget, and true brings back the display
    // held before, 3. A second true after setDisplay(1) keeps 1, so a restore only follows a
    // false.
    expectPasses({"condition", R"(
      local widget = w('w', w('p'))
      widget:setDisplay(3)
      widget:setConditionIf(false)
      eq({widget:getDisplay(), widget:isVisible()}, {0, false})
      widget:setConditionIf(true)
      eq({widget:getDisplay(), widget:isVisible()}, {3, true})
      widget:setDisplay(1)
      widget:setConditionIf(true)
      eq(widget:getDisplay(), 1)
    )"});
}

TEST_F(WidgetDisplay, OverflowWordsSetTheTypeAndClipping)
{
    // Each case is {word, expected overflow type, expected clipping}, compared as a whole. Case is
    // ignored but spaces are not: 'hidden ' gives type 0 without clipping, the same as 'visible'.
    // Hidden, clip and scroll clip, and auto (3) does not.
    expectPasses({"overflow", R"(
      local widget = w('w')
      local cases = {{'HIDDEN', 1, true}, {'visible', 0, false}, {'clip', 4, true}, {'auto', 3, false},
                     {'hidden ', 0, false}, {'Scroll', 2, true}}
      for _, case in ipairs(cases) do
        widget:setOverflow(case[1])
        eq({case[1], widget:getOverflow(), widget:isClipping()}, case)
      end
    )"});
}

TEST_F(WidgetDisplay, OverflowScrollInsertsOneScrollBarAfterTheWidget)
{
    // The style must be loaded before setOverflow so that the bar it creates has the recording
    // setStep and setPixelsScroll.
    runLua(ScrollBarStyle);
    // The bar is inserted into the parent right after the widget, at index 2 and ahead of 'n'. It
    // gets step 48 and pixel scrolling, is anchored top, right and bottom but not left, and is
    // passed to setVerticalScrollBar. Switching to hidden hides it, and switching back to scroll
    // shows the same bar instead of adding another, though setVerticalScrollBar runs again.
    expectPasses({"scroll bar", R"(
      local parent = w('p')
      local widget = w('w', parent)
      local next = w('n', parent)
      function widget:setVerticalScrollBar(bar) record('bar', bar:getStyleName()) end
      widget:setOverflow('Scroll')
      eq(parent:getChildCount(), 3)
      local bar = parent:getChildByIndex(2)
      made[#made + 1] = bar
      eq({bar:getStyleName(), parent:getChildByIndex(3):getId()}, {'VerticalScrollBar', 'n'})
      eq({bar.step, bar.pixels}, {48, true})
      eq({bar:getAnchorType(AnchorTop), bar:getAnchorType(AnchorRight), bar:getAnchorType(AnchorBottom),
          bar:getAnchorType(AnchorLeft)}, {AnchorTop, AnchorRight, AnchorBottom, AnchorNone})
      widget:setOverflow('hidden')
      eq(bar:isVisible(), false)
      widget:setOverflow('scroll')
      eq({parent:getChildCount(), bar:isVisible()}, {3, true})
      eq(calls, {'bar VerticalScrollBar', 'bar VerticalScrollBar'})
    )"});
}

TEST_F(WidgetDisplay, OverflowScrollWithoutParentMakesNoBar)
{
    runLua(ScrollBarStyle);
    // Without a parent no bar is made and setVerticalScrollBar is never called, yet the overflow
    // type is still scroll (2) and the widget clips.
    expectPasses({"orphan", R"(
      local widget = w('w')
      function widget:setVerticalScrollBar(bar) record('bar') end
      widget:setOverflow('scroll')
      eq({widget:getOverflow(), widget:isClipping(), #calls}, {2, true, 0})
    )"});
}

TEST_F(WidgetDisplay, FlowKeysStoreTheirValues)
{
    const UIWidgetPtr widget = UIWidget::create();
    // Builds a 'style' node with one child node named after the key and holding the value; each
    // call applies a single key.
    const auto apply = [&](std::string tag, std::string value) {
        const VTMLNodePtr style = VTMLNode::create("style");
        const VTMLNodePtr key = VTMLNode::create(tag);
        key->setValue(value);
        style->addChild(key);
        widget->applyStyle(style);
    };

    apply("position", "ABSOLUTE");
    EXPECT_EQ(widget->getPositionKind(), PositionKind::Absolute);
    // An unrecognised position word resets the kind to Static rather than keeping the earlier
    // Absolute.
    apply("position", "sticky");
    EXPECT_EQ(widget->getPositionKind(), PositionKind::Static);

    apply("float", "Right");
    EXPECT_EQ(widget->getFloat(), 2);
    apply("float", "none");
    EXPECT_EQ(widget->getFloat(), 0);
    apply("clear", "BOTH");
    EXPECT_EQ(widget->getClear(), 3);
    apply("justify-items", "flex-end");
    EXPECT_EQ(widget->getJustifyItems(), 3);
    apply("justify-items", "Center");
    EXPECT_EQ(widget->getJustifyItems(), 0);

    struct OffsetCase
    {
        std::string text;
        CssUnit unit;
        int32_t number;
    };
    // Offset text is trimmed and read regardless of case, so ' -4PX ' gives Px -4. The number is
    // kept whole, which stores 1.5em as 2, and computed stays at -1 after parsing.
    for (const OffsetCase& c : std::vector<OffsetCase>{
             {"auto", CssUnit::Auto, 0}, {"10%", CssUnit::Percent, 10}, {" -4PX ", CssUnit::Px, -4},
             {"1.5em", CssUnit::Em, 2}, {"7", CssUnit::Px, 7}}) {
        SCOPED_TRACE(c.text);
        apply("top", c.text);
        const CssLength top = widget->getPositionOffset("top");
        EXPECT_EQ(top.unit, c.unit);
        EXPECT_EQ(top.number, c.number);
        EXPECT_EQ(top.computed, -1);
    }
    apply("left", "12px");
    EXPECT_EQ(widget->getPositionOffset("left").number, 12);
    // A side never set reads 0, and setPositionOffset ignores an unknown side name such as middle,
    // which still reads 0.
    EXPECT_EQ(widget->getPositionOffset("right").number, 0);
    widget->setPositionOffset("middle", "5px");
    EXPECT_EQ(widget->getPositionOffset("middle").number, 0);

    // Unlike the offsets, line height gets computed set to its number, 2, straight away, and stays
    // flagged as needing resolution.
    apply("line-height", " 1.5EM ");
    const CssLength& lineHeight = widget->getLineHeight();
    EXPECT_EQ(lineHeight.unit, CssUnit::Em);
    EXPECT_EQ(lineHeight.number, 2);
    EXPECT_EQ(lineHeight.computed, 2);
    EXPECT_TRUE(lineHeight.needsResolve);

    apply("overflow", "Clip");
    EXPECT_EQ(widget->getOverflow(), OverflowType::Clip);
    EXPECT_TRUE(widget->isClipping());
    widget->destroy();
}

TEST_F(WidgetDisplay, ScriptOffsetsAndPlacement)
{
    runLua("widget = w('w') widget:setTop(5) widget:setRight(6) widget:setBottom(7) widget:setLeft(8)");
    const UIWidgetPtr widget = evalLua<UIWidgetPtr>("widget");
    for (const auto& [side, number] :
         std::vector<std::pair<std::string, int>>{{"top", 5}, {"right", 6}, {"bottom", 7}, {"left", 8}}) {
        EXPECT_EQ(widget->getPositionOffset(side).unit, CssUnit::Px) << side;
        EXPECT_EQ(widget->getPositionOffset(side).number, number) << side;
    }

    // Both word orders work: 'left-center' is 33 and 'center-bottom' is 24, while 'middle' and
    // 'center' are both 48. '' and 'auto' give 0, and unknown text gives 5, including 'center '
    // with a trailing space.
    const std::vector<std::pair<std::string, int>> placements = {
        {"middle", 48}, {"center", 48}, {"Top-Right", 6}, {"center-bottom", 24}, {"bottom-left", 9},
        {"", 0},        {"auto", 0},    {"nowhere", 5},   {"left-center", 33},  {"center ", 5}};
    for (const auto& [text, value] : placements) {
        runLua("widget:setPlacement('" + text + "')");
        EXPECT_EQ(widget->getPlacement(), value) << "'" << text << "'";
    }
}
