/*
 * Checks, through Lua scripts, how styles reach widgets: loading a style from text, setting it by
 * name, applying or merging a table of keys, and the state sub-styles that switch with widget
 * flags. Keys marked '@' become functions that are defined only on the first application, keys
 * marked '&' are evaluated into widget fields on every application, and keys marked '!' are
 * evaluated into the widget's own style. Failures are checked through LogMark, which collects the
 * errors logged while it lives, and through the first-on-style flag, which stays set until one
 * application completes. Length keys and setters are checked against a clamp of ±2^20 pixels.
 */
#include "ui/ui_test_fixture.h"

#include "ui/ui_grid_layout.h"

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using WidgetStyle = UiTest;

// The second application offers a new '@onClick', but the function from the first stays in place.
// '&count' is evaluated again each time: it is reset to 0 by hand and comes back as 2 * 4 = 8. The
// '#abc' value comes back as the string written.
TEST_F(WidgetStyle, ScriptKeysDefineFunctionsOnceAndValuesEveryTime)
{
    expectPasses({"script keys", R"(
      g_ui.loadUIFromString('Clicky < UIWidget\n  @onClick: return 1\n  &count: 1 + 2\n  &tag: #abc\n', nil)
      local widget = w('w')
      widget:setStyle('Clicky')
      local first = widget.onClick
      eq(type(first), 'function')
      eq(widget.count, 3)
      eq(widget.tag, '#abc')
      widget.count = 0
      widget:applyStyle({['@onClick'] = 'return 2', ['&count'] = '2 * 4'})
      eq(widget.onClick == first, true)
      eq(widget.count, 8)
    )"});
}

TEST_F(WidgetStyle, ExpressionKeysAreEvaluatedIntoTheStyle)
{
    // '!x: 2 * 5' yields 10, which is set on the widget and stored in its style under the plain
    // key 'x'. The '!x' key is gone from that style, and the style's name is unchanged.
    expectPasses({"expression", R"(
      g_ui.loadUIFromString('Counter < UIWidget\n  !x: 2 * 5\n', nil)
      local widget = w('w')
      widget:setStyle('Counter')
      eq(widget:getX(), 10)
      eq(widget:getStyle().x, 10)
      eq(widget:getStyle()['!x'], nil)
      eq(widget:getStyleName(), 'Counter')
    )"});
}

// Widgets built from a style share its keys; evaluating one for a widget leaves the style and the other
// widgets' styles as they were.
TEST_F(WidgetStyle, EvaluatingAKeyForOneWidgetLeavesTheStyleAlone)
{
    // The global 'base' is read when each widget is built. The first widget is built with 4 and
    // gets x = 5; the second is built with 9 and gets 10. The registered style keeps the source
    // text, including the '!y' nested under '$hover'.
    expectPasses({"shared", R"(
      g_ui.loadUIFromString('Counter < UIWidget\n  !x: base + 1\n  $hover:\n    !y: base\n', nil)
      local root = g_ui.getRootWidget()
      base = 4
      local first = g_ui.createWidget('Counter', root)
      base = 9
      local second = g_ui.loadUIFromString('Counter\n  id: second\n', root)
      eq(first:getX(), 5)
      eq(second:getX(), 10)
      eq(first:getStyle().x, 5)
      eq(g_ui.getStyle('Counter')['!x'], 'base + 1')
      eq(g_ui.getStyle('Counter')['$hover']['!y'], 'base')
    )"});
}

TEST_F(WidgetStyle, AnUndefinedStyleLeavesTheWidgetAlone)
{
    // Only errors logged after this point are collected, so output from fixture setup does not
    // count.
    LogMark mark;
    // A name that is not defined fails, and the widget keeps the style it had before, here
    // 'UIWidget'.
    expectPasses({"undefined", R"(
      local widget = w('w')
      widget:setStyle('UIWidget')
      widget:setStyle('Nope')
      eq(widget:getStyleName(), 'UIWidget')
    )"});
    // Exactly one error is expected, worded with the missing name.
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(HasSubstr("unable to retrieve style 'Nope': not a defined style")));
}

TEST_F(WidgetStyle, ABadValueStopsThePassAndKeepsTheFirstApplicationPending)
{
    // Collects the single cast error raised by the 'fresh' widget.
    LogMark mark;
    // For the first widget, setStyleFromNode followed by an empty applyStyle counts as a finished
    // application, so the first-on-style flag clears. For 'fresh', 'yes' does not cast to bool, so
    // its first application is never finished and the flag stays true.
    expectPasses({"bad bool", R"(
      local widget = w('w')
      widget:setStyleFromNode({x = 4})
      widget:applyStyle({})
      eq(widget:isFirstOnStyle(), false)
      local fresh = w('fresh')
      fresh:applyStyle({enabled = 'yes'})
      eq(fresh:isFirstOnStyle(), true)
    )"});
    // The error names the widget by id and quotes the value and the target type that failed.
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre(AllOf(HasSubstr("failed to apply style to widget 'fresh': "),
                                  HasSubstr("failed to cast node value 'yes' to type 'bool'"))));
}

TEST_F(WidgetStyle, KeysAfterAFailingKeyAreSkipped)
{
    LogMark mark;
    // Keys are applied in document order. x: 3 is set, 'enabled: yes' fails to cast, and y: 9 is
    // never reached, so y keeps its default 0 and the first application stays pending.
    expectPasses({"order", R"(
      g_ui.loadUIFromString('Broken < UIWidget\n  x: 3\n  enabled: yes\n  y: 9\n', nil)
      local widget = w('w')
      widget:setStyle('Broken')
      eq(widget:getX(), 3)
      eq(widget:getY(), 0)
      eq(widget:isFirstOnStyle(), true)
    )"});
    // The pass stops at the first failing key, so no second error follows.
    EXPECT_EQ(mark.texts(Fw::LogError).size(), 1u);
}

TEST_F(WidgetStyle, PropertyKeysSetWhatTheirSettersSet)
{
    // The checks include the following. 'Visible' with a capital does not set explicit visibility,
    // while 'visible' does. '10.5px' rounds to 11 and widens the widget to the new minimum. margin
    // takes its first four values; 'auto' counts as 0 and is matched without regard to case; tabs,
    // newlines and spaces all separate values. padding with five values changes nothing, unlike
    // margin. With three values the left side copies the right. ' First ' is trimmed and gives
    // auto-focus policy 1. The anchor edge 'Left' is accepted with a capital.
    const std::vector<LuaCase> cases = {
        {"visibility", R"(
          local widget = w('w', w('p'))
          widget:applyStyle({visibility = 'Visible'})
          eq(widget:isExplicitlyVisible(), false)
          widget:applyStyle({visibility = 'visible'})
          eq(widget:isExplicitlyVisible(), true))"},
        {"geometry", R"(
          local widget = w('w')
          widget:applyStyle({rect = '5 7 20 10'})
          eq(widget:getRect(), {x = 5, y = 7, width = 20, height = 10})
          widget:applyStyle({pos = '1 2'})
          eq(widget:getPosition(), {x = 1, y = 2})
          widget:applyStyle({['fixed-size'] = 'true', ['min-size'] = '30 30'})
          eq(widget:isFixedSize(), true)
          eq(widget:getSize(), {width = 30, height = 30}))"},
        {"flags", R"(
          local widget = w('w')
          widget:applyStyle({phantom = 'true', draggable = 'true', focusable = 'false', checked = 'true', on = 'true'})
          eq({widget:isPhantom(), widget:isDraggable(), widget:isFocusable(), widget:isChecked(), widget:isOn()},
             {true, true, false, true, true})
          widget:applyStyle({['pointer-events'] = 'auto', ['auto-focus'] = ' First '})
          eq(widget:isPhantom(), false)
          eq(widget:getAutoFocusPolicy(), 1))"},
        {"limits", R"(
          local widget = w('w')
          widget:applyStyle({['min-width'] = '10.5px', ['max-height'] = '-3'})
          eq(widget:getMinWidth(), 11)
          eq(widget:getMaxHeight(), -3)
          eq(widget:getWidth(), 11)
          widget:applyStyle({width = '40px', height = '25'})
          eq(widget:getSize(), {width = 40, height = 25}))"},
        {"margins", R"(
          local widget = w('w')
          widget:applyStyle({margin = '1 2 3 4 5'})
          eq({widget:getMarginTop(), widget:getMarginRight(), widget:getMarginBottom(), widget:getMarginLeft()}, {1, 2, 3, 4})
          widget:applyStyle({margin = 'auto 10'})
          eq({widget:getMarginTop(), widget:getMarginRight(), widget:getMarginBottom(), widget:getMarginLeft()}, {0, 10, 0, 10})
          widget:applyStyle({margin = ' 5\t  6\r\n7.5px  '})
          eq({widget:getMarginTop(), widget:getMarginRight(), widget:getMarginBottom(), widget:getMarginLeft()}, {5, 6, 8, 6})
          widget:applyStyle({margin = '\t9 '})
          eq({widget:getMarginTop(), widget:getMarginRight(), widget:getMarginBottom(), widget:getMarginLeft()}, {9, 9, 9, 9})
          widget:applyStyle({margin = ' AUTO\t'})
          eq({widget:getMarginTop(), widget:getMarginRight(), widget:getMarginBottom(), widget:getMarginLeft()}, {0, 0, 0, 0})
          widget:applyStyle({['margin-left'] = '7px'})
          eq(widget:getMarginLeft(), 7))"},
        {"paddings", R"(
          local widget = w('w')
          widget:applyStyle({padding = '4'})
          eq({widget:getPaddingTop(), widget:getPaddingRight(), widget:getPaddingBottom(), widget:getPaddingLeft()}, {4, 4, 4, 4})
          widget:applyStyle({padding = '1 2 3 4 5'})
          eq({widget:getPaddingTop(), widget:getPaddingRight(), widget:getPaddingBottom(), widget:getPaddingLeft()}, {4, 4, 4, 4})
          widget:applyStyle({padding = '1 2 3'})
          eq({widget:getPaddingTop(), widget:getPaddingRight(), widget:getPaddingBottom(), widget:getPaddingLeft()}, {1, 2, 3, 2})
          widget:applyStyle({['padding-left'] = '6.5'})
          eq(widget:getPaddingLeft(), 7))"},
        {"layout", R"(
          local widget = w('w')
          widget:applyStyle({layout = {type = 'grid', ['cell-size'] = '20 20'}})
          eq(widget:getLayout():isUIGridLayout(), true)
          widget:applyStyle({layout = 'verticalBox'})
          eq(widget:getLayout():isUIVerticalLayout(), true))"},
        {"anchors", R"(
          local parent = w('p')
          local widget = w('w', parent)
          widget:applyStyle({['anchors.top'] = 'parent.top', ['anchors.Left'] = 'parent.left'})
          eq(widget:getAnchorType(AnchorTop), AnchorTop)
          eq(widget:getAnchorType(AnchorLeft), AnchorLeft)
          widget:applyStyle({['anchors.top'] = 'none'})
          eq(widget:getAnchorType(AnchorTop), AnchorNone))"},
    };
    // Each case runs as its own named pass, so a failure reports which group broke.
    for (const LuaCase& luaCase : cases)
        expectPasses(luaCase);
}

// Lengths far past any screen stop at 2^20 pixels either way, as the layouts and the drawing add them up in
// int; positions are not lengths.
TEST_F(WidgetStyle, PixelLengthsFarPastAnyScreenAreClamped)
{
    // Values past the bound, 2^32 + 100 or 10^11 included, stop at 1048576, while 1048575 just
    // inside is kept. Negative lengths stop at -1048576. Positions x and y keep the full int
    // range. The script setters and rectangles clamp the same way as style keys.
    const std::vector<LuaCase> cases = {
        {"css sizes", R"(
          local widget = w('w')
          widget:applyStyle({width = '4294967396px', height = '99999999999'})
          eq(widget:getSize(), {width = 1048576, height = 1048576})
          widget:applyStyle({width = '2147483647', height = '1048575px'})
          eq(widget:getSize(), {width = 1048576, height = 1048575}))"},
        {"sizes", R"(
          local widget = w('w')
          widget:applyStyle({pos = '100 100', size = '2147483647 2147483647'})
          eq(widget:getRect(), {x = 100, y = 100, width = 1048576, height = 1048576})
          widget:applyStyle({['min-size'] = '2147483647 -2147483648', ['max-size'] = '-1 2000000000'})
          eq({widget:getMinWidth(), widget:getMinHeight(), widget:getMaxWidth(), widget:getMaxHeight()},
             {1048576, -1048576, -1, 1048576})
          widget:applyStyle({['min-width'] = '3000000000', ['max-height'] = '-99999999999'})
          eq({widget:getMinWidth(), widget:getMaxHeight()}, {1048576, -1048576}))"},
        {"margins and paddings", R"(
          local widget = w('w')
          widget:applyStyle({margin = '2147483647 -2147483648 4294967396'})
          eq({widget:getMarginTop(), widget:getMarginRight(), widget:getMarginBottom(), widget:getMarginLeft()},
             {1048576, -1048576, 1048576, -1048576})
          widget:applyStyle({['margin-left'] = '3000000000px', padding = '2147483647 1 2 -2147483649'})
          eq(widget:getMarginLeft(), 1048576)
          eq({widget:getPaddingTop(), widget:getPaddingRight(), widget:getPaddingBottom(), widget:getPaddingLeft()},
             {1048576, 1, 2, -1048576})
          widget:applyStyle({['padding-right'] = '99999999999'})
          eq(widget:getPaddingRight(), 1048576))"},
        {"positions take every int, their sizes and offsets stay lengths", R"(
          local widget = w('w')
          widget:applyStyle({x = '2000000', y = '-2000000'})
          eq(widget:getPosition(), {x = 2000000, y = -2000000})
          widget:applyStyle({x = '2147483647', y = '-2147483648'})
          eq(widget:getPosition(), {x = 2147483647, y = -2147483648})
          widget:applyStyle({pos = '-2147483648 2147483647'})
          eq(widget:getPosition(), {x = -2147483648, y = 2147483647})
          widget:applyStyle({rect = '3000000 0 2147483647 10'})
          eq(widget:getRect(), {x = 3000000, y = 0, width = 1048576, height = 10})
          -- The far edge stops at the end of int, so what is left of the width is one column.
          widget:applyStyle({rect = '2147483647 0 10 10'})
          eq(widget:getRect(), {x = 2147483647, y = 0, width = 1, height = 10})
          widget:applyStyle({['text-offset'] = '2147483647 -2147483648'})
          eq(widget:getTextOffset(), {x = 1048576, y = -1048576}))"},
        {"script sizes", R"(
          local widget = w('w')
          widget:setSize({width = 2147483647, height = -2147483648})
          eq(widget:getSize(), {width = 1048576, height = -1048576})
          widget:resize(2147483647, 3000000000)
          eq(widget:getSize(), {width = 1048576, height = 1048576})
          widget:setMinWidth(2147483647) widget:setMinHeight(-3000000000)
          widget:setMaxWidth(-2147483648) widget:setMaxHeight(2147483647)
          eq({widget:getMinWidth(), widget:getMinHeight(), widget:getMaxWidth(), widget:getMaxHeight()},
             {1048576, -1048576, -1048576, 1048576})
          widget:setMinSize({width = -1, height = -1}) widget:setMaxSize({width = -1, height = -1})
          widget:setMinSize({width = 2147483647, height = 5})
          widget:setMaxSize({width = 5, height = -2147483648})
          eq({widget:getMinWidth(), widget:getMinHeight(), widget:getMaxWidth(), widget:getMaxHeight()},
             {1048576, 5, 5, -1048576}))"},
        // From one end of int to the other: a span int cannot hold, clamped all the same.
        {"script rects across int", R"(
          local widget = w('w')
          widget:setIconRect({x = 2147483647, y = -2147483648, width = -2147483648, height = 2147483647})
          eq(widget:getIconRect(), {x = 1048576, y = -1048576, width = -1048576, height = 1048576}))"},
        {"borders", R"(
          local widget = w('w')
          widget:applyStyle({['border-width'] = '2147483647'})
          eq(widget:getBorderTopWidth(), 1048576)
          widget:applyStyle({border = '3000000000 red', ['border-left-width'] = '-3000000000'})
          eq({widget:getBorderTopWidth(), widget:getBorderLeftWidth()}, {1048576, -1048576}))"},
        {"background lengths", R"(
          local widget = w('w')
          widget:applyStyle({['background-rect'] = '-2147483648 0 2147483647 1048575'})
          eq(widget:getBackgroundRect(), {x = -1048576, y = 0, width = 1048576, height = 1048575})
          widget:applyStyle({['background-offset'] = '2147483647 -1048575'})
          eq(widget:getBackgroundRect(), {x = 1048576, y = -1048575, width = 1048576, height = 1048575})
          widget:applyStyle({['background-offset-x'] = '-2147483648', ['background-offset-y'] = '2147483647'})
          eq(widget:getBackgroundOffset(), {x = -1048576, y = 1048576})
          widget:applyStyle({['background-size'] = '2147483647 1048575'})
          eq(widget:getBackgroundSize(), {width = 1048576, height = 1048575})
          widget:applyStyle({['background-width'] = '-2147483648', ['background-height'] = '2147483647'})
          eq(widget:getBackgroundSize(), {width = -1048576, height = 1048576}))"},
        {"icon lengths", R"(
          local widget = w('w')
          widget:applyStyle({['icon-offset'] = '2147483647 -2147483648', ['icon-clip'] = '-2147483648 0 2147483647 5'})
          eq(widget:getIconOffset(), {x = 1048576, y = -1048576})
          eq(widget:getIconClip(), {x = -1048576, y = 0, width = 1048576, height = 5})
          widget:applyStyle({['icon-offset-x'] = '-2147483648', ['icon-offset-y'] = '1048575'})
          eq(widget:getIconOffset(), {x = -1048576, y = 1048575})
          widget:applyStyle({['icon-rect'] = '2147483647 -2147483648 -2147483648 7'})
          eq(widget:getIconRect(), {x = 1048576, y = -1048576, width = -1048576, height = 7})
          widget:applyStyle({['icon-size'] = '2147483647 1048575'})
          eq(widget:getIconSize(), {width = 1048576, height = 1048575})
          widget:applyStyle({['icon-width'] = '1048575', ['icon-height'] = '-2147483648'})
          eq(widget:getIconSize(), {width = 1048575, height = -1048576}))"},
        {"image lengths", R"(
          local widget = w('w')
          widget:applyStyle({['image-offset'] = '-2147483648 2147483647',
                             ['image-clip'] = '0 2147483647 9 -2147483648'})
          eq(widget:getImageOffset(), {x = -1048576, y = 1048576})
          eq(widget:getImageClip(), {x = 0, y = 1048576, width = 9, height = -1048576})
          widget:applyStyle({['image-rect'] = '1 2 2147483647 2147483647'})
          eq(widget:getImageRect(), {x = 1, y = 2, width = 1048576, height = 1048576})
          widget:applyStyle({['image-size'] = '-2147483648 1048575'})
          eq(widget:getImageSize(), {width = -1048576, height = 1048575})
          widget:applyStyle({['image-width'] = '2147483647', ['image-height'] = '-2147483648'})
          eq(widget:getImageSize(), {width = 1048576, height = -1048576})
          widget:applyStyle({['image-offset-x'] = '2147483647', ['image-offset-y'] = '-1048575'})
          eq(widget:getImageOffset(), {x = 1048576, y = -1048575})
          widget:applyStyle({['image-border'] = '2147483647'})
          eq({widget:getImageBorderTop(), widget:getImageBorderRight(), widget:getImageBorderBottom(),
              widget:getImageBorderLeft()}, {1048576, 1048576, 1048576, 1048576})
          widget:applyStyle({['image-border-top'] = '-2147483648', ['image-border-right'] = '1048575',
                             ['image-border-bottom'] = '2147483647', ['image-border-left'] = '-2147483648'})
          eq({widget:getImageBorderTop(), widget:getImageBorderRight(), widget:getImageBorderBottom(),
              widget:getImageBorderLeft()}, {-1048576, 1048575, 1048576, -1048576}))"},
        {"grid cells", R"(
          local widget = w('w')
          widget:applyStyle({layout = {type = 'grid', ['cell-size'] = '2147483647 -2147483648'}})
          eq(widget:getLayout():getCellSize(), {width = 1048576, height = -1048576})
          widget:applyStyle({layout = {['cell-width'] = '-2147483648', ['cell-height'] = '1048575'}})
          eq(widget:getLayout():getCellSize(), {width = -1048576, height = 1048575}))"},
    };
    // Each group runs as its own named pass.
    for (const LuaCase& luaCase : cases)
        expectPasses(luaCase);
}

TEST_F(WidgetStyle, ErrorsOfTheLayoutAndAnchorKeysNameTheCause)
{
    // Each pair holds the Lua source of a style table and a piece of the error it must log.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{layout = 'Grid'}", "cannot determine layout type"},
        {"{['anchors.top'] = 'foo'}", "invalid anchor description"},
        {"{['anchors.middle'] = 'parent.top'}", "invalid anchor edge"},
        {"{['anchors.top'] = 'parent.middle'}", "invalid anchor target edge"},
    };
    for (const auto& [style, error] : cases) {
        // Labels any failure with the style under test.
        SCOPED_TRACE(style);
        // A fresh mark for each case, so each error is checked on its own.
        LogMark mark;
        // The widget gets a parent, so only the malformed layout or anchor value can fail.
        expectPasses({"apply", "w('w', w('p')):applyStyle(" + style + ")"});
        EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(HasSubstr(error)));
    }

    // Separate mark for the parentless widget.
    LogMark orphan;
    // 'anchors.fill' is applied twice to a widget with no parent, with an unrelated key in
    // between.
    expectPasses({"no parent", R"(
      local widget = w('orphan')
      widget:applyStyle({['anchors.fill'] = 'parent'})
      widget:applyStyle({x = 1})
      widget:applyStyle({['anchors.fill'] = 'parent'})
    )"});
    // Exactly one missing-parent error is expected from the two attempts.
    EXPECT_THAT(orphan.texts(Fw::LogError), ElementsAre(HasSubstr("cannot create anchor, there is no parent widget!")));
}

TEST_F(WidgetStyle, StateStylesFollowTheStatesAndRestoreBaseValues)
{
    // '$checked' moves x to 5. '$on' sets both x and y, and dropping it returns x to checked's 5.
    // y stays 3 because no active style sets y again. Dropping checked brings back the base x of
    // 1. '$!disabled' holds while the widget is not disabled, so 'active' is true at once.
    expectPasses({"states", R"(
      g_ui.loadUIFromString([[
Toggle < UIWidget
  x: 1
  $checked:
    x: 5
  $on:
    x: 7
    y: 3
  $!disabled:
    &active: true
]], nil)
      local widget = w('w')
      widget:setStyle('Toggle')
      eq(widget.active, true)
      eq(widget:getX(), 1)
      widget:setChecked(true)
      eq(widget:getX(), 5)
      widget:setOn(true)
      eq(widget:getPosition(), {x = 7, y = 3})
      widget:setOn(false)
      eq(widget:getPosition(), {x = 5, y = 3})
      widget:setChecked(false)
      eq(widget:getPosition(), {x = 1, y = 3})
    )"});
}

TEST_F(WidgetStyle, AStateChangeDuringAnApplicationIsFollowedLater)
{
    // 'enabled: false' disables the widget partway through the application. The '$disabled'
    // sub-style is not applied within that same pass. The widget is stored in a global so the
    // second script can reach it.
    expectPasses({"deferred", R"(
      g_ui.loadUIFromString('Off < UIWidget\n  enabled: false\n  $disabled:\n    x: 9\n', nil)
      widget = w('w')
      widget:setStyle('Off')
      eq(widget:isDisabled(), true)
    )"});
    // Running queued events applies the state change that was left over from the style pass.
    poll();
    // Only after the poll does '$disabled' set x to 9.
    expectPasses({"after", "eq(widget:getX(), 9)"});
}

TEST_F(WidgetStyle, MergeStyleKeepsTheNameAndTakesTheKeys)
{
    // mergeStyle applies keys to a widget that has no style yet. After setStyle, merged keys are
    // added to the widget's style, which keeps the name 'UIWidget'.
    expectPasses({"merge", R"(
      local widget = w('w')
      widget:mergeStyle({x = 2})
      eq(widget:getX(), 2)
      widget:setStyle('UIWidget')
      widget:mergeStyle({y = 4})
      eq(widget:getStyleName(), 'UIWidget')
      eq(widget:getStyle().y, 4)
      eq(widget:getY(), 4)
    )"});
}

TEST_F(WidgetStyle, StyleApplyEventCarriesTheNameAndNode)
{
    // The handler gets the style name and the node, and records the node's x. The later empty
    // applyStyle must not record anything.
    expectPasses({"event", R"(
      g_ui.loadUIFromString('Named < UIWidget\n  x: 1\n', nil)
      local widget = w('w')
      widget.onStyleApply = function(self, name, node) record(name, node.x) end
      widget:setStyle('Named')
      widget:applyStyle({})
    )"});
    // Only the setStyle call reports, with name 'Named' and x = 1.
    EXPECT_THAT(calls(), ElementsAre("Named 1"));
}
