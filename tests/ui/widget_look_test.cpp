// The look of a widget as scripts and styles set it: background, icon, border, opacity, rotation, draw
// orders and image settings through the UIWidget functions and the style keys (no drawing here).
#include "ui/ui_test_fixture.h"

namespace {

class WidgetLook : public UiTest
{
};

} // namespace

TEST_F(WidgetLook, ScriptSettersStoreWhatTheGettersReturn)
{
    // Setting the offset one axis at a time moves the left or top edge and shrinks the size by the
    // same amount, so 5 and 7 give width -5 and height -7. setBackgroundOffset with a point keeps
    // the 32x32 size. Opacity is clamped into 0..1. setBorderWidth sets all four sides before the
    // left is overridden.
    expectPasses({"setters", R"(
      local widget = w('w')
      widget:setBackgroundOffsetX(5)
      widget:setBackgroundOffsetY(7)
      eq(widget:getBackgroundOffset(), {x = 5, y = 7})
      eq(widget:getBackgroundRect(), {x = 5, y = 7, width = -5, height = -7})
      widget:setBackgroundRect({x = 0, y = 0, width = 32, height = 32})
      widget:setBackgroundOffset({x = 5, y = 7})
      eq(widget:getBackgroundRect(), {x = 5, y = 7, width = 32, height = 32})

      widget:setIconRect({x = 1, y = 2, width = 3, height = 4})
      widget:setIconOffset({x = 3, y = 4})
      eq(widget:getIconOffset(), {x = 3, y = 4})
      eq(widget:getIconOffsetX(), 3)
      eq(widget:getIconOffsetY(), 4)
      eq(widget:getIconRect(), {x = 1, y = 2, width = 3, height = 4})
      widget:setIconAlign(10)
      eq(widget:getIconAlign(), 10)

      widget:setOpacity(2)
      eq(widget:getOpacity(), 1)
      widget:setOpacity(-1)
      eq(widget:getOpacity(), 0)
      widget:rotate(45)
      eq(widget:getRotation(), 45)

      widget:setBorderWidth(2)
      widget:setBorderWidthLeft(5)
      eq({widget:getBorderTopWidth(), widget:getBorderRightWidth(), widget:getBorderBottomWidth(),
          widget:getBorderLeftWidth()}, {2, 2, 2, 5})
      widget:setBorderColor('red')
      widget:setBorderColorBottom('#00ff00')
      eq(widget:getBorderTopColor(), {r = 255, g = 0, b = 0, a = 255})
      eq(widget:getBorderBottomColor(), {r = 0, g = 255, b = 0, a = 255})
      widget:setColor('blue')
      eq(widget:getColor(), {r = 0, g = 0, b = 255, a = 255})

      widget:setBorderDrawOrder(9)
      widget:setBackgroundDrawOrder(256)
      eq(widget:getImageTextureWidth(), 0)
      eq(widget:getImageSource(), '')
      widget:setImageBorder(0)
      eq(widget:getImageBorderTop(), 0)
      widget:setImageOffsetX(3)
      widget:setImageSize({width = 10, height = 12})
      eq(widget:getImageRect(), {x = 3, y = 0, width = 10, height = 12})
      widget:setImageFixedRatio(true)
      eq(widget:isImageFixedRatio(), true)
      eq(widget:hasShader(), false)
    )"});
    // made[1] is the widget that w('w') created in the snippet; its draw orders are checked from
    // C++ because the values read back differ from those set.
    const UIWidgetPtr widget = evalLua<UIWidgetPtr>("made[1]");
    EXPECT_EQ(widget->getBorderDrawOrder(), 4);
    EXPECT_EQ(widget->getBackgroundDrawOrder(), 0);
}

TEST_F(WidgetLook, StyleKeysApplyInDocumentOrder)
{
    // The keys apply in order. The rect is set first, then the x and y offsets shrink it to 28x26.
    // 'bottom Right' gives the same align value as 10 in the script test. thick gives width 3.
    // '1.6px' on the left is expected as 2. The alpha 80 reads back as 128.
    expectPasses({"keys", R"(
      g_ui.loadUIFromString([[
Looks < UIWidget
  background-rect: 0 0 32 32
  background-offset-x: 4
  background-offset-y: 6
  background-color: #ff000080
  icon-align: bottom Right
  icon-offset: 1 2
  opacity: 0.25
  rotation: 90
  clipping: true
  border: thick dotted #00ff00
  border-left-width: 1.6px
  background-draw-order: -1
  image-draw-order: 2
  image-clip: 1 2 3 4
  image-border-left: 3
  image-color: yellow
]], nil)
      local widget = w('w')
      widget:setStyle('Looks')
      eq(widget:getBackgroundRect(), {x = 4, y = 6, width = 28, height = 26})
      eq(widget:getBackgroundColor(), {r = 255, g = 0, b = 0, a = 128})
      eq(widget:getIconAlign(), 10)
      eq(widget:getIconOffset(), {x = 1, y = 2})
      eq(widget:getOpacity(), 0.25)
      eq(widget:getRotation(), 90)
      eq({widget:getBorderTopWidth(), widget:getBorderLeftWidth()}, {3, 2})
      eq(widget:getBorderRightColor(), {r = 0, g = 255, b = 0, a = 255})
      eq(widget:getImageClip(), {x = 1, y = 2, width = 3, height = 4})
      eq(widget:getImageBorderLeft(), 3)
      eq(widget:getImageColor(), {r = 255, g = 255, b = 0, a = 255})
    )"});
    const UIWidgetPtr widget = evalLua<UIWidgetPtr>("made[1]");
    EXPECT_TRUE(widget->isClipping());
    EXPECT_EQ(widget->getBackgroundDrawOrder(), 4);
    EXPECT_EQ(widget->getImageDrawOrder(), 2);
}

TEST_F(WidgetLook, BorderShorthandNeedsAWidthAndAColourUnlessItRemovesTheBorder)
{
    // A width with a colour is accepted with or without a style word. 'HIDDEN', in any case,
    // zeroes the widths and makes the colour fully transparent. 'solid red' has no width, so it is
    // rejected with the logged error and the width stays 0.
    expectPasses({"border", R"(
      local widget = w('w')
      widget:mergeStyle({border = '2px solid #ff0000'})
      eq(widget:getBorderTopWidth(), 2)
      eq(widget:getBorderLeftColor(), {r = 255, g = 0, b = 0, a = 255})
      widget:mergeStyle({border = '4 red'})
      eq(widget:getBorderBottomWidth(), 4)
      widget:mergeStyle({border = 'HIDDEN'})
      eq(widget:getBorderRightWidth(), 0)
      eq(widget:getBorderRightColor(), {r = 0, g = 0, b = 0, a = 0})
      widget:mergeStyle({border = 'solid red'})
      eq(widget:getBorderRightWidth(), 0)
    )"});
    EXPECT_THAT(logged(Fw::LogError), testing::Contains(testing::HasSubstr("border param must include width and color")));
}

TEST_F(WidgetLook, IconAndShaderChangesWaitForTheDispatcher)
{
    expectPasses({"icon", R"(
      local widget = w('w')
      widget:setIcon('/missing-icon.png')
      widget:setIcon('')
    )"});
    // After the dispatcher runs, the later empty icon is expected to win, leaving no icon texture.
    poll();
    const UIWidgetPtr widget = evalLua<UIWidgetPtr>("made[1]");
    EXPECT_EQ(widget->getIconTexture(), nullptr);
}
