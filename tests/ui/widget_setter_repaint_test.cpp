// Every function scripts reach on the framework's widget classes shows its change in the next frame the
// interface prepares, drawn in parts exactly as the frame drawn whole: one row per function that can change
// pixels, called through its binding on a small screen, and a check that every bound function is either
// such a row or listed as one that draws nothing. Numbers at every end given to those functions, to the
// layouts' and to the style keys draw without undefined behaviour.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/image.h"
#include "graphics/particle_manager.h"
#include "graphics/shader_manager.h"
#include "html/widgets/html_manager.h"
#include "ui/extreme_setter_calls.h"
#include "ui/extreme_style_keys.h"
#include "ui/setter_rows.h"
#include "ui/widget_text_fixture.h"

namespace {

using setterrows::DrawsNothing;
using setterrows::SetterRow;

// The screen: a clipping panel holding a translucent widget under the target, which has a border, a text,
// a child reaching out of it and a child wholly outside it (drawn only while its overflow is visible). A
// row's setup makes the target of another class, adds what the row needs, and the HTML host loads a page.
constexpr std::string_view ScreenPrelude = R"lua(
UIHTML = { create = function() local widget = UIWidget.create() made[#made + 1] = widget return widget end }
function buildScreen(class)
  root = g_ui.getRootWidget()
  root:setRect('0 0 720 260')
  root:setBackgroundColor('#102030')
  panel = w('panel', root)
  panel:setRect('20 20 320 220')
  panel:setBackgroundColor('#304050')
  panel:setBorderWidth(2)
  panel:setBorderColor('#c0c0c0')
  panel:setClipping(true)
  sibling = w('sibling', panel)
  sibling:setFocusable(false)
  sibling:setRect('40 40 120 80')
  sibling:setBackgroundColor('#c0602080')
  target = class.create()
  made[#made + 1] = target
  target:setId('target')
  panel:addChild(target)
  target:setRect('100 60 150 90')
  target:setBackgroundColor('#2080c0a0')
  target:setBorderWidth(1)
  target:setBorderColor('#ffffff')
  target:setColor('#ffff80')
  target:setText('Target')
  child = w('child', target)
  child:setBackgroundColor('#40c040c0')
  outsider = w('outsider', target)
  outsider:setBackgroundColor('#e0e040')
end
-- After the target's geometry event, which keeps its children inside it.
function placeChildren()
  child:setRect('200 120 80 60')
  outsider:setRect('270 170 40 30')
end
function clearScreen()
  for _, widget in ipairs(made) do if not widget:isDestroyed() then widget:destroy() end end
  made = {}
end
function focusTarget()
  panel:setFocusable(true)
  target:setFocusable(true)
  root:focusChild(panel, 2)
  panel:focusChild(target, 2)
end
function loadPage()
  host = w('host', root)
  host:setRect('360 10 340 240')
  host:setBackgroundColor('#203020')
  g_html.load('m', 'page.html', host)
  box = host:recursiveGetChildById('box')
  box:setBackgroundColor('#d08040')
  mark = host:recursiveGetChildById('mark')
  mark:setBackgroundColor('#4040d0')
  free = host:recursiveGetChildById('free')
  free:setBackgroundColor('#40d0d0')
end
)lua";

// Styles of the rows: a plain restyle, and state styles that show focus, disabling, on and checked.
constexpr std::string_view Styles = R"(
Red < UIWidget
  background-color: #c02020
  border-width: 3
Stateful < UIWidget
  background-color: #2080c0a0
  $focus:
    background-color: #f0a000
  $disabled:
    background-color: #707070
  $on:
    border-width: 4
  $checked:
    border-color: #ff00ff
)";

// A block holding an absolute box placed by its offsets, a mark in the flow and an absolute box placed by none.
constexpr std::string_view Page = R"(<style>
div { display: block; }
#page { position: relative; width: 300px; height: 200px; }
#box { position: absolute; left: 20px; top: 30px; width: 80px; height: 50px; }
#mark { width: 60px; height: 20px; }
#free { position: absolute; width: 40px; height: 30px; }
</style>
<html><div id='page'><div id='box'></div><div id='mark'></div><div id='free'></div></div></html>)";

// Paints every fragment opaque red whatever the widget's own pixels are, so a row that sets the
// shader 'red' changes every pixel the target covers; SetUp compiles it under that name for the
// shader rows and the Shaded style.
constexpr const char* RedShader = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";

// One still square particle of 30 x 30 in the middle of the effect, lasting 10 s.
constexpr std::string_view Particles = "Particle\n  name: p\n  colors: red\n  duration: 10\n  size: 30 30\n"
                                       "  velocity: 0\n"
                                       "Effect\n  name: fx\n  System\n    Emitter\n      particle-type: p\n"
                                       "      burst-count: 1\n      burst-rate: 1\n";

// setup runs before the first frame on the screen built with a target of `targetClass`; change after it.
const std::vector<SetterRow> Rows = {
    // The tree.
    {"UIWidget.addChild", "local n = UIWidget.create() made[#made + 1] = n n:setRect('60 100 50 40') "
                          "n:setBackgroundColor('#ff00ff') panel:addChild(n)"},
    {"UIWidget.insertChild", "local n = UIWidget.create() made[#made + 1] = n n:setRect('60 100 50 40') "
                             "n:setBackgroundColor('#ff00ff') panel:insertChild(2, n)"},
    {"UIWidget.removeChild", "panel:removeChild(sibling)"},
    {"UIWidget.removeChildByIndex", "panel:removeChildByIndex(1)"},
    {"UIWidget.lowerChild", "panel:lowerChild(target)"},
    {"UIWidget.raiseChild", "panel:raiseChild(sibling)"},
    {"UIWidget.moveChildToIndex", "panel:moveChildToIndex(sibling, 2)"},
    {"UIWidget.reorderChildren", "panel:reorderChildren({target, sibling})"},
    {"UIWidget.lower", "target:lower()"},
    {"UIWidget.raise", "sibling:raise()"},
    {"UIWidget.destroy", "sibling:destroy()"},
    {"UIWidget.destroyChildren", "target:destroyChildren()"},
    {"UIWidget.removeChildren", "target:removeChildren()"},
    {"UIWidget.hideChildren", "target:hideChildren()"},
    {"UIWidget.showChildren", "target:showChildren()", "child:hide()"},
    {"UIWidget.setParent", "sibling:setParent(root)"},
    {"UIWidget.hide", "target:hide()"},
    {"UIWidget.show", "target:show()", "target:hide()"},
    {"UIWidget.setVisible", "target:setVisible(false)"},
    {"UIWidget.html", "target:html('<b>x</b>')"},
    {"UIWidget.append", "box:append('<div id=\"added\" style=\"width: 30px; height: 30px\"></div>') "
                        "box:recursiveGetChildById('added'):setBackgroundColor('#00ffff')",
     "loadPage()"},
    {"UIWidget.prepend", "host:getChildByIndex(1):prepend('<div style=\"width: 40px; height: 40px\"></div>') "
                         "host:getChildByIndex(1):getChildByIndex(1):setBackgroundColor('#00ffff')",
     "loadPage()"},
    {"UIWidget.insert", "host:getChildByIndex(1):insert(2, '<div style=\"width: 40px; height: 40px\"></div>') "
                        "host:getChildByIndex(1):getChildByIndex(2):setBackgroundColor('#00ffff')",
     "loadPage()"},
    {"UIWidget.remove", "host:getChildByIndex(1):remove('#mark')", "loadPage()"},

    // States, focus and styles: the state styles show them.
    {"UIWidget.focus", "target:focus()", "target:setStyle('Stateful') focusTarget() panel:focusChild(nil, 2)"},
    {"UIWidget.focusChild", "panel:focusChild(target, 2)", "target:setStyle('Stateful') focusTarget() "
                                                             "panel:focusChild(sibling, 2)"},
    {"UIWidget.focusNextChild", "panel:focusNextChild(2, true)",
     "target:setStyle('Stateful') focusTarget() sibling:setFocusable(true)"},
    {"UIWidget.focusPreviousChild", "panel:focusPreviousChild(2, true)",
     "target:setStyle('Stateful') focusTarget() sibling:setFocusable(true)"},
    {"UIWidget.setFocusable", "target:setFocusable(false)",
     "target:setStyle('Stateful') focusTarget() sibling:setFocusable(true)"},
    {"UIWidget.lockChild", "panel:lockChild(target)", "sibling:setStyle('Stateful')"},
    {"UIWidget.unlockChild", "panel:unlockChild(target)", "sibling:setStyle('Stateful') panel:lockChild(target)"},
    {"UIWidget.lock", "target:lock()", "sibling:setStyle('Stateful')"},
    {"UIWidget.unlock", "target:unlock()", "sibling:setStyle('Stateful') target:lock()"},
    {"UIWidget.setEnabled", "target:setEnabled(false)", "target:setStyle('Stateful')"},
    {"UIWidget.setDisabled", "target:setDisabled(true)", "target:setStyle('Stateful')"},
    {"UIWidget.disable", "target:disable()", "target:setStyle('Stateful')"},
    {"UIWidget.enable", "target:enable()", "target:setStyle('Stateful') target:disable()"},
    {"UIWidget.setOn", "target:setOn(true)", "target:setStyle('Stateful')"},
    {"UIWidget.setChecked", "target:setChecked(true)", "target:setStyle('Stateful')"},
    {"UIWidget.setStyle", "target:setStyle('Red')"},
    {"UIWidget.setStyleFromNode", "target:setStyleFromNode(g_ui.getStyle('Red'))"},
    {"UIWidget.mergeStyle", "target:mergeStyle(g_ui.getStyle('Red'))"},
    {"UIWidget.applyStyle", "target:applyStyle(g_ui.getStyle('Red'))"},

    // Geometry, anchors and layouts.
    {"UIWidget.addAnchor", "target:addAnchor(AnchorLeft, 'parent', AnchorLeft)"},
    {"UIWidget.fill", "target:fill('parent')"},
    {"UIWidget.centerIn", "target:centerIn('parent')"},
    {"UIWidget.bindRectToParent", "target:bindRectToParent()", "target:setRect('250 170 150 90')"},
    {"UIWidget.setRect", "target:setRect('60 110 100 60')"},
    {"UIWidget.resize", "target:resize(90, 40)"},
    {"UIWidget.move", "target:move(130, 100)"},
    {"UIWidget.setX", "target:setX(30)"},
    {"UIWidget.setY", "target:setY(120)"},
    {"UIWidget.setWidth", "target:setWidth('70px')"},
    {"UIWidget.setHeight", "target:setHeight(40)"},
    {"UIWidget.setSize", "target:setSize('90 30')"},
    {"UIWidget.setPosition", "target:setPosition('50 130')"},
    {"UIWidget.setMinWidth", "target:setMinWidth(200)"},
    {"UIWidget.setMaxWidth", "target:setMaxWidth(60)"},
    {"UIWidget.setMinHeight", "target:setMinHeight(130)"},
    {"UIWidget.setMaxHeight", "target:setMaxHeight(30)"},
    {"UIWidget.setMinSize", "target:setMinSize('200 130')"},
    {"UIWidget.setMaxSize", "target:setMaxSize('60 30')"},
    {"UIWidget.setDisplay", "target:setDisplay(0)"},
    {"UIWidget.setConditionIf", "target:setConditionIf(false)"},
    {"UIWidget.setOverflow", "target:setOverflow('hidden')", "target:setOverflow('visible')"},
    {"UIWidget.setOverflow", "target:setOverflow('clip')", "target:setOverflow('visible')"},
    {"UIWidget.setOverflow", "target:setOverflow('auto')", "target:setOverflow('visible')"},
    {"UIWidget.setOverflow", "target:setOverflow('visible')", "target:setOverflow('hidden')"},
    {"UIWidget.setClipping", "target:setClipping(true)"},
    {"UIWidget.setClipping", "target:setClipping(false)", "target:setClipping(true)"},
    {"UIWidget.setFixedSize", "target:setFixedSize(false)",
     "panel:setLayout(UIVerticalLayout.create(panel)) target:setFixedSize(true)"},
    {"UIWidget.setVirtualOffset", "target:setVirtualOffset('15 10')",
     "child:addAnchor(AnchorLeft, 'parent', AnchorLeft) child:addAnchor(AnchorTop, 'parent', AnchorTop)"},
    {"UIWidget.setMargin", "target:setMargin(12)",
     "target:addAnchor(AnchorLeft, 'parent', AnchorLeft) target:addAnchor(AnchorTop, 'parent', AnchorTop)"},
    {"UIWidget.setMarginHorizontal", "target:setMarginHorizontal(12)",
     "target:addAnchor(AnchorLeft, 'parent', AnchorLeft)"},
    {"UIWidget.setMarginVertical", "target:setMarginVertical(12)", "target:addAnchor(AnchorTop, 'parent', AnchorTop)"},
    {"UIWidget.setMarginTop", "target:setMarginTop(12)", "target:addAnchor(AnchorTop, 'parent', AnchorTop)"},
    {"UIWidget.setMarginRight", "target:setMarginRight(12)", "target:addAnchor(AnchorRight, 'parent', AnchorRight)"},
    {"UIWidget.setMarginBottom", "target:setMarginBottom(12)",
     "target:addAnchor(AnchorBottom, 'parent', AnchorBottom)"},
    {"UIWidget.setMarginLeft", "target:setMarginLeft(12)", "target:addAnchor(AnchorLeft, 'parent', AnchorLeft)"},
    // A clipping widget cuts its children to its padding rectangle.
    {"UIWidget.setPadding", "target:setPadding(15)", "target:setClipping(true) child:setRect('102 62 200 120')"},
    {"UIWidget.setPaddingHorizontal", "target:setPaddingHorizontal(15)",
     "target:setClipping(true) child:setRect('102 62 200 120')"},
    {"UIWidget.setPaddingVertical", "target:setPaddingVertical(15)",
     "target:setClipping(true) child:setRect('102 62 200 120')"},
    {"UIWidget.setPaddingTop", "target:setPaddingTop(15)", "target:setClipping(true) child:setRect('102 62 200 120')"},
    {"UIWidget.setPaddingRight", "target:setPaddingRight(15)",
     "target:setClipping(true) child:setRect('102 62 200 120')"},
    {"UIWidget.setPaddingBottom", "target:setPaddingBottom(15)",
     "target:setClipping(true) child:setRect('102 62 200 120')"},
    {"UIWidget.setPaddingLeft", "target:setPaddingLeft(15)",
     "target:setClipping(true) child:setRect('102 62 200 120')"},
    // The flow places widgets of HTML documents by their offsets and placement.
    {"UIWidget.setTop", "box:setTop(90)", "loadPage()"},
    {"UIWidget.setBottom", "free:setBottom(10)", "loadPage()"},
    {"UIWidget.setLeft", "box:setLeft(150)", "loadPage()"},
    {"UIWidget.setRight", "free:setRight(10)", "loadPage()"},
    {"UIWidget.setPlacement", "mark:setPlacement('bottom-right')", "loadPage()"},

    // Looks.
    {"UIWidget.rotate", "target:rotate(30)"},
    {"UIWidget.setRotation", "target:setRotation(-20)"},
    {"UIWidget.setOpacity", "target:setOpacity(0.3)"},
    {"UIWidget.setColor", "target:setColor('#ff4040')"},
    {"UIWidget.setBackgroundColor", "target:setBackgroundColor('#ff0000')"},
    {"UIWidget.setBackgroundOffsetX", "target:setBackgroundOffsetX(10)"},
    {"UIWidget.setBackgroundOffsetY", "target:setBackgroundOffsetY(10)"},
    {"UIWidget.setBackgroundOffset", "target:setBackgroundOffset('10 8')"},
    {"UIWidget.setBackgroundWidth", "target:setBackgroundWidth(40)", "target:setBackgroundRect('0 0 150 90')"},
    {"UIWidget.setBackgroundHeight", "target:setBackgroundHeight(40)", "target:setBackgroundRect('0 0 150 90')"},
    {"UIWidget.setBackgroundSize", "target:setBackgroundSize('40 30')"},
    {"UIWidget.setBackgroundRect", "target:setBackgroundRect('10 10 40 30')"},
    {"UIWidget.setIcon", "target:setIcon('/pattern.png')"},
    {"UIWidget.setIconColor", "target:setIconColor('#ff000080')", "target:setIcon('/pattern.png')"},
    {"UIWidget.setIconOffsetX", "target:setIconOffsetX(20)", "target:setIcon('/pattern.png')"},
    {"UIWidget.setIconOffsetY", "target:setIconOffsetY(20)", "target:setIcon('/pattern.png')"},
    {"UIWidget.setIconOffset", "target:setIconOffset('20 15')", "target:setIcon('/pattern.png')"},
    {"UIWidget.setIconWidth", "target:setIconWidth(40)",
     "target:setIcon('/pattern.png') target:setIconRect('0 0 16 12')"},
    {"UIWidget.setIconHeight", "target:setIconHeight(40)",
     "target:setIcon('/pattern.png') target:setIconRect('0 0 16 12')"},
    {"UIWidget.setIconSize", "target:setIconSize('40 30')", "target:setIcon('/pattern.png')"},
    {"UIWidget.setIconRect", "target:setIconRect('5 5 40 30')", "target:setIcon('/pattern.png')"},
    {"UIWidget.setIconClip", "target:setIconClip('0 0 8 6')", "target:setIcon('/pattern.png')"},
    {"UIWidget.setIconAlign", "target:setIconAlign(5)", "target:setIcon('/pattern.png')"},
    {"UIWidget.setBorderWidth", "target:setBorderWidth(5)"},
    {"UIWidget.setBorderWidthTop", "target:setBorderWidthTop(5)"},
    {"UIWidget.setBorderWidthRight", "target:setBorderWidthRight(5)"},
    {"UIWidget.setBorderWidthBottom", "target:setBorderWidthBottom(5)"},
    {"UIWidget.setBorderWidthLeft", "target:setBorderWidthLeft(5)"},
    {"UIWidget.setBorderColor", "target:setBorderColor('#00ff00')"},
    {"UIWidget.setBorderColorTop", "target:setBorderColorTop('#00ff00')"},
    {"UIWidget.setBorderColorRight", "target:setBorderColorRight('#00ff00')"},
    {"UIWidget.setBorderColorBottom", "target:setBorderColorBottom('#00ff00')"},
    {"UIWidget.setBorderColorLeft", "target:setBorderColorLeft('#00ff00')"},
    {"UIWidget.setImageSource", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageClip", "target:setImageClip('2 2 8 6')", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageOffsetX", "target:setImageOffsetX(12)", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageOffsetY", "target:setImageOffsetY(12)", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageOffset", "target:setImageOffset('12 9')", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageWidth", "target:setImageWidth(50)",
     "target:setImageSource('/pattern.png') target:setImageRect('0 0 150 90')"},
    {"UIWidget.setImageHeight", "target:setImageHeight(50)",
     "target:setImageSource('/pattern.png') target:setImageRect('0 0 150 90')"},
    {"UIWidget.setImageSize", "target:setImageSize('50 40')", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageRect", "target:setImageRect('10 10 50 40')", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageColor", "target:setImageColor('#ff000080')", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageFixedRatio", "target:setImageFixedRatio(true)", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageRepeated", "target:setImageRepeated(true)", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageBorderTop", "target:setImageBorderTop(3)", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageBorderRight", "target:setImageBorderRight(3)", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageBorderBottom", "target:setImageBorderBottom(3)", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageBorderLeft", "target:setImageBorderLeft(3)", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageBorder", "target:setImageBorder(3)", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setShader", "target:setShader('red')"},
    {"UIWidget.setShader", "target:setShader('')", "target:setShader('red')"},
    // Each part drawn last of all, over the others and over the children.
    {"UIWidget.setBackgroundDrawOrder", "target:setBackgroundDrawOrder(4)", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setImageDrawOrder", "target:setImageDrawOrder(4)", "target:setImageSource('/pattern.png')"},
    {"UIWidget.setIconDrawOrder", "target:setIconDrawOrder(4)",
     "target:setIcon('/pattern.png') target:setIconRect('90 50 40 30')"},
    {"UIWidget.setBorderDrawOrder", "target:setBorderDrawOrder(4)", "target:setBorderWidth(30)"},
    {"UIWidget.setTextDrawOrder", "target:setTextDrawOrder(4)", "target:setTextOffset('90 50')"},

    // Text.
    {"UIWidget.resizeToText", "target:resizeToText()"},
    {"UIWidget.clearText", "target:clearText()"},
    {"UIWidget.setText", "target:setText('Another text')"},
    {"UIWidget.setColoredText", "target:setColoredText('{Red, #ff0000} and {green, #00ff00}')"},
    {"UIWidget.setTextAlign", "target:setTextAlign(5)"},
    {"UIWidget.setTextOffset", "target:setTextOffset('10 20')"},
    {"UIWidget.setTextWrap", "target:setTextWrap(true)", "target:setText('a text longer than the target is wide')"},
    {"UIWidget.setTextAutoResize", "target:setTextAutoResize(true)"},
    {"UIWidget.setTextVerticalAutoResize", "target:setTextVerticalAutoResize(true)"},
    {"UIWidget.setTextHorizontalAutoResize", "target:setTextHorizontalAutoResize(true)"},
    {"UIWidget.setFont", "target:setFont('wide')"},
    {"UIWidget.setFontScale", "target:setFontScale(2)"},
    {"UIWidget.setTTFFont", "target:setTTFFont('/fonts/DejaVuSans.ttf', 14, 0, '#000000')"},
    {"UIWidget.setStroke", "target:setStroke(2, '#ff0000')",
     "target:setTTFFont('/fonts/DejaVuSans.ttf', 14, 0, '#000000')"},
    {"UIWidget.setTextOverflowLength", "target:setTextOverflowLength(3)"},
    {"UIWidget.setTextOverflowCharacter", "target:setTextOverflowCharacter('!')", "target:setTextOverflowLength(3)"},
    // A region's underline shows once its events are listened to.
    {"UIWidget.setEventListener", "target:setEventListener(1)",
     "target:setColoredText('[text-event]click[/text-event] here')"},

    // The text edit: a focused one shows its cursor.
    {"UITextEdit.setCursorPos", "target:setCursorPos(2)", "focusTarget()", "UITextEdit"},
    {"UITextEdit.setSelection", "target:setSelection(1, 4)", "", "UITextEdit"},
    {"UITextEdit.setCursorVisible", "target:setCursorVisible(true)", "target:setCursorVisible(false) focusTarget()",
     "UITextEdit"},
    {"UITextEdit.setCursorVisible", "target:setCursorVisible(false)", "focusTarget()", "UITextEdit"},
    {"UITextEdit.setTextHidden", "target:setTextHidden(true)", "", "UITextEdit"},
    {"UITextEdit.setSelectionColor", "target:setSelectionColor('#ff0000')", "target:setSelection(1, 4)", "UITextEdit"},
    {"UITextEdit.setSelectionBackgroundColor", "target:setSelectionBackgroundColor('#00ff00')",
     "target:setSelection(1, 4)", "UITextEdit"},
    {"UITextEdit.setTextVirtualOffset", "target:setTextVirtualOffset('20 0')",
     "target:setText('a text much longer than the edit is wide')", "UITextEdit"},
    {"UITextEdit.moveCursorHorizontally", "target:moveCursorHorizontally(false)", "focusTarget()", "UITextEdit"},
    {"UITextEdit.moveCursorVertically", "target:moveCursorVertically(true)",
     "target:setMultiline(true) target:setText('one\\ntwo') target:setCursorPos(-1) focusTarget()", "UITextEdit"},
    {"UITextEdit.appendText", "target:appendText(' more')", "", "UITextEdit"},
    {"UITextEdit.wrapText", "target:wrapText()", "target:setText('a text much longer than the edit is wide')",
     "UITextEdit"},
    {"UITextEdit.removeCharacter", "target:removeCharacter(true)", "", "UITextEdit"},
    // Restarted in the part of the blink where the cursor hides.
    {"UITextEdit.blinkCursor", "target:blinkCursor()", "focusTarget() waitMillis(400)", "UITextEdit"},
    {"UITextEdit.del", "target:del(true)", "", "UITextEdit"},
    {"UITextEdit.paste", "target:paste('xyz')", "", "UITextEdit"},
    {"UITextEdit.cut", "target:cut()", "target:setSelection(1, 4)", "UITextEdit"},
    {"UITextEdit.selectAll", "target:selectAll()", "", "UITextEdit"},
    {"UITextEdit.clearSelection", "target:clearSelection()", "target:setSelection(1, 4)", "UITextEdit"},

    {"UIQrCode.setCode", "target:setCode('morlixa')", "", "UIQrCode"},
    {"UIQrCode.setCodeBorder", "target:setCodeBorder(4)", "target:setCode('morlixa')", "UIQrCode"},

    // New particles ask for their frames as they come out.
    {"UIParticles.addEffect", "target:addEffect('fx') waitMillis(100)", "", "UIParticles"},
    {"UIParticles.setEffect", "target:setEffect('none')", "target:addEffect('fx')", "UIParticles"},
    {"UIParticles.clearEffects", "target:clearEffects()", "target:addEffect('fx')", "UIParticles"},
};

// Bound functions that are not rows, each group with the reason its call changes no pixel of the
// next frame. The completeness test fails when a bound function is neither here nor in Rows, and
// when a name here is no longer bound.
const std::vector<DrawsNothing> Silent = {
    {{"UIWidget.grabMouse", "UIWidget.ungrabMouse", "UIWidget.grabKeyboard", "UIWidget.ungrabKeyboard",
      "UIWidget.setLastFocusReason", "UIWidget.setAutoFocusPolicy", "UIWidget.setAutoRepeatDelay",
      "UIWidget.setPhantom", "UIWidget.setDraggable", "UIWidget.setClickSound", "UIWidget.addSound",
      "UIWidget.removeSound", "UIWidget.setId", "UIWidget.setWidgetId", "UIWidget.removeEventListener"},
     "input, sounds and names: no state a style shows"},
    {{"UIWidget.updateLayout", "UIWidget.updateParentLayout", "UIWidget.disableUpdateTemporarily",
      "UIWidget.removeAnchor", "UIWidget.breakAnchors", "UIWidget.setLayout"},
     "the layout runs again, loses anchors or is replaced; the widgets stay where they are until it places them"},
    {{"UIWidget.setImageSmooth", "UIWidget.setImageAutoResize"}, "read when the next image source is set"},
    {{"UITextEdit.setChangeCursorImage", "UITextEdit.setValidCharacters", "UITextEdit.setShiftNavigation",
      "UITextEdit.setMultiline", "UITextEdit.setEditable", "UITextEdit.setSelectable", "UITextEdit.setMaxLength",
      "UITextEdit.copy"},
     "what typing and the mouse may do; the text shown stays"},
};

// What each class's target shows while numbers at every end are given to its functions.
const std::vector<extremesetters::Dressing> Dressings = {
    {"UIWidget", "target:setImageSource('/pattern.png') target:setIcon('/pattern.png')"},
    {"UITextEdit", "target:setText('one two three') target:setSelection(1, 4) focusTarget()"},
    {"UIQrCode", "target:setCode('morlixa')"},
    {"UIParticles", "target:addEffect('fx')"},
};

// Empty: no bound function of the dressed classes is left out of the calls with numbers at every
// end.
const std::vector<extremesetters::Skipped> NotGivenExtremes = {};

// The layouts scripts make, each set on the target to place its children and one more.
const std::vector<extremesetters::Dressing> LayoutDressings = {
    {"UIGridLayout", "target:setLayout(UIGridLayout.create(target)) w('third', target):setBackgroundColor('#8080ff')",
     "target:getLayout()", "UIWidget"},
    {"UIVerticalLayout",
     "target:setLayout(UIVerticalLayout.create(target)) w('third', target):setBackgroundColor('#8080ff')",
     "target:getLayout()", "UIWidget"},
    {"UIHorizontalLayout",
     "target:setLayout(UIHorizontalLayout.create(target)) w('third', target):setBackgroundColor('#8080ff')",
     "target:getLayout()", "UIWidget"},
    {"UIAnchorLayout",
     "target:setLayout(UIAnchorLayout.create(target)) w('third', target):setBackgroundColor('#8080ff')",
     "target:getLayout()", "UIWidget"},
};

// The keys of the looks, image, text and layout style tables whose values are numbers.
const std::vector<extremestyles::StyleKey> NumberStyleKeys = {
    {"background-draw-order"}, {"border-draw-order"}, {"icon-draw-order"}, {"image-draw-order"},
    {"text-draw-order"}, {"background-offset-x"}, {"background-offset-y"}, {"background-offset", 2},
    {"background-width"}, {"background-height"}, {"background-size", 2}, {"background-rect", 4},
    {"icon-offset-x"}, {"icon-offset-y"}, {"icon-offset", 2}, {"icon-width"}, {"icon-height"}, {"icon-size", 2},
    {"icon-rect", 4}, {"icon-clip", 4}, {"opacity"}, {"rotation"}, {"border-width"}, {"border-width-top"},
    {"border-width-right"}, {"border-width-bottom"}, {"border-width-left"}, {"image-offset-x"},
    {"image-offset-y"}, {"image-offset", 2}, {"image-width"}, {"image-height"}, {"image-size", 2},
    {"image-rect", 4}, {"image-clip", 4}, {"image-border-top"}, {"image-border-right"}, {"image-border-bottom"},
    {"image-border-left"}, {"image-border"}, {"text-offset", 2}, {"font-scale"}, {"font-size"},
    {"cell-size", 2, "grid"}, {"cell-width", 1, "grid"}, {"cell-height", 1, "grid"}, {"cell-spacing", 1, "grid"},
    {"num-columns", 1, "grid"}, {"num-lines", 1, "grid"}, {"spacing", 1, "verticalBox"},
    {"spacing", 1, "horizontalBox"},
};

// The target of the style keys: an image and an icon drawn, fitted to its text.
const extremesetters::Dressing StyledTarget = {
    "UIWidget", "target:setImageSource('/pattern.png') target:setIcon('/pattern.png') target:setTextAutoResize(true)"};

// Adds to WidgetTextTest the fonts, image, shader, particle effect, HTML page, script helpers and
// styles that Rows and the other tests use, on a 720 x 260 interface.
class WidgetSetterRepaintTest : public WidgetTextTest
{
protected:
    // The base fixture is set up first; the assets are written and registered before the scripts
    // that load them run.
    void SetUp() override
    {
        WidgetTextTest::SetUp();
        // The font that the setFont('wide') row selects.
        importFixedFont("wide", 9, "0 0");
        // Placed at the path the setTTFFont and setStroke rows load.
        copyDejaVu("DejaVuSans.ttf", "fonts/DejaVuSans.ttf");
        // The image the rows load as '/pattern.png'; its 16 x 12 size is also the rectangle the
        // icon width and height rows set up first.
        writePattern("pattern.png", Size(16, 12));
        // The shader is created and pollRender runs before any frame is drawn with it.
        g_shaders.createFragmentShaderFromCode("red", RedShader, false);
        pollRender();
        writeFile("fx.vtps", std::string(Particles));
        // Without the effect the particle rows could not show anything, so SetUp stops here if it
        // fails to import.
        ASSERT_TRUE(g_particles.importParticle("/fx.vtps"));
        // Under modules/m so that g_html.load('m', 'page.html', host) in loadPage finds it.
        writeFile("modules/m/page.html", std::string(Page));
        g_html.init();
        g_ui.resize(Surface);
        // Lets a script move the test clock, as the blink and particle rows do with
        // waitMillis(400) and waitMillis(100).
        g_lua.bindGlobalFunction("waitMillis", [](int64_t millis) { advanceClock(millis); });
        // Defines buildScreen, placeChildren, clearScreen, focusTarget and loadPage as globals;
        // the styles are loaded after it so Red and Stateful are known to g_ui.getStyle and
        // setStyle.
        runLua(ScreenPrelude);
        runLua("g_ui.loadUIFromString([[" + std::string(Styles) + "]], nil)");
    }

    // The subsystems SetUp started are stopped in the reverse order of their start, all before the
    // base fixture's own TearDown.
    void TearDown() override
    {
        g_html.terminate();
        g_particles.terminate();
        g_shaders.clear();
        WidgetTextTest::TearDown();
    }

    // The same size as the root's rectangle in ScreenPrelude, and the frame size screen() gives to
    // setterrows.
    static inline const Size Surface{720, 260};

    // A PNG whose texels all differ.
    void writePattern(const std::string& name, const Size& size) const
    {
        // Four channels per pixel, filled below as red, green, blue and alpha.
        Image image(size, 4);
        uint8_t* pixels = image.getPixelData();
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // Rows are stored one after another; for x 3, y 2 at width 16 the texel starts at
                // (2 * 16 + 3) * 4 = 140. The cast keeps the multiplication in size_t.
                uint8_t* texel = pixels + (static_cast<size_t>(y) * size.width() + x) * 4;
                // Red grows by 14 per column and green by 18 per row; at 16 x 12 they reach 20 +
                // 14 * 15 = 230 and 30 + 18 * 11 = 228 without wrapping, so each texel has its own
                // red and green pair and a misplaced texel changes the frame.
                texel[0] = static_cast<uint8_t>(20 + 14 * x);
                texel[1] = static_cast<uint8_t>(30 + 18 * y);
                // At most x + y is 26, so blue stays at 250 - 208 = 42 or more.
                texel[2] = static_cast<uint8_t>(250 - 8 * (x + y));
                // Opaque, so each texel covers what lies under it and a wrong texel is not blended
                // away.
                texel[3] = 255;
            }
        }
        image.savePNG(name);
    }

    // Bundles the root widget, the frame size, a logic pass and a clock step for the setterrows
    // and extreme helpers; it is cheap to build again for each call.
    setterrows::Screen screen()
    {
        return {*g_ui.getRootWidget(), Surface, [] {
                    // Dispatcher events run first (geometry, styles and events scripts queued),
                    // then the particles update.
                    g_dispatcher.poll();
                    g_particles.poll();
                },
                [](int64_t millis) { advanceClock(millis); }};
    }
};

} // namespace

// A row holds the bound function's name, the change, an optional setup run before the first frame
// and the target's class, UIWidget unless given; checkRow builds the screen, runs setup, draws,
// runs the change and compares the frame drawn in parts with the one drawn whole.
TEST_F(WidgetSetterRepaintTest, EachChangeShowsInTheNextFrameAsInTheFrameDrawnWhole)
{
    // Each row gets its own screen() bundle; functions with several rows, such as setOverflow, are
    // checked once per row.
    for (const SetterRow& row : Rows)
        setterrows::checkRow(screen(), row);
}

// A script building its interface in an event: the shader's event runs at the next pass, after the widget
// was first drawn and had its geometry event.
TEST_F(WidgetSetterRepaintTest, AShaderStyledWhileTheWidgetIsBuiltShowsOnceItsEventRuns)
{
    // Kept across both frames so the second one can be drawn only where the widgets changed.
    InterfacePainter painter;
    // An empty setup and change: the plain screen is drawn once to give the painter a frame to
    // keep.
    setterrows::showScreen(screen(), painter, {"", ""});
    // The style names the shader, and the widget is made only inside a queued event, as a script
    // building its interface in an event would.
    runLua(R"lua(
      g_ui.loadUIFromString('Shaded < UIWidget\n  background-color: #808080\n  shader: red\n', nil)
      g_dispatcher.addEvent(function()
        shaded = g_ui.createWidget('Shaded', panel)
        made[#made + 1] = shaded
        shaded:setRect('60 100 80 50')
      end)
    )lua");
    // The first pass runs the queued event that makes shaded; the frame after it is drawn before
    // the shader's own event has run.
    screen().logicPass();
    setterrows::nextFrame(screen(), painter);
    // Checks that the frame above was drawn without the shader, so the next frame has a real
    // change to show.
    ASSERT_FALSE(evalLua<bool>("shaded:hasShader()"));

    // The second pass runs the shader's event; the frame drawn in parts after it must then match
    // the frame drawn whole.
    screen().logicPass();
    ASSERT_TRUE(evalLua<bool>("shaded:hasShader()"));
    setterrows::nextFrame(screen(), painter);
    EXPECT_EQ(setterrows::differenceFromWhole(screen()), "");
}

TEST_F(WidgetSetterRepaintTest, EveryBoundFunctionIsARowOrDrawsNothing)
{
    // Names as "Class.function", the form Rows and Silent use.
    const std::vector<std::string> bound = setterrows::boundWidgetFunctions();
    // Guards against an empty or differently named list, which would make both checks below pass
    // with nothing checked.
    ASSERT_THAT(bound, testing::Contains("UIWidget.setBorderWidth"));
    // classesOf narrows the check to the classes the bound functions belong to.
    EXPECT_THAT(setterrows::unclassified(bound, setterrows::classesOf(bound), Rows, Silent), testing::IsEmpty())
        << "each needs a row showing its change, or a place among the functions that draw nothing";
    // The reverse check: a name in Rows or Silent that no binding has any more.
    EXPECT_THAT(setterrows::unbound(bound, Rows, Silent), testing::IsEmpty()) << "listed but not bound";
}

// Numbers at and past every end from a script reach no undefined behaviour in any function or the frame after
// it; the asan preset reports any.
TEST_F(WidgetSetterRepaintTest, NumbersAtEveryEndDrawWithoutUndefinedBehaviour)
{
    // The script helpers for the extreme calls are loaded before any call is made.
    runLua(extremesetters::CallPrelude);
    const std::vector<std::string> bound = setterrows::boundWidgetFunctions();
    // Each class in Dressings gets a target dressed as listed, and every bound function of that
    // class is called with numbers at and past every end; the asan preset reports any undefined
    // behaviour in the calls or the frames after them.
    extremesetters::callEveryDressing(screen(), Dressings, setterrows::classesOf(bound), bound, NotGivenExtremes);
}

// The layouts' functions given numbers at every end, on a target whose children they place.
TEST_F(WidgetSetterRepaintTest, LayoutNumbersAtEveryEndPlaceWithoutUndefinedBehaviour)
{
    runLua(extremesetters::CallPrelude);
    // Only the functions bound under the layout classes.
    const std::vector<std::string> bound = setterrows::boundFunctionsUnder("UILayout");
    std::set<std::string> creatable;
    // A class counts as one scripts can make when its create function is bound:
    // "UIGridLayout.create" gives "UIGridLayout".
    for (const std::string& function : bound) {
        if (function.ends_with(".create"))
            creatable.insert(function.substr(0, function.find('.')));
    }
    // Each layout class scripts make needs a dressing.
    extremesetters::callEveryDressing(screen(), LayoutDressings, creatable, bound, {});
}

// Style keys holding numbers at every end, merged as a script's style, then drawn.
TEST_F(WidgetSetterRepaintTest, StyleNumbersAtEveryEndDrawWithoutUndefinedBehaviour)
{
    // Each key is merged as a style on the dressed target with as many numbers as the key takes
    // (two for sizes and offsets, four for rectangles), layout keys under their layout type, and
    // the frame after each is drawn.
    extremestyles::mergeEach(screen(), StyledTarget, NumberStyleKeys);
}

// A script's font scale at every end on a widget fitted to its text.
TEST_F(WidgetSetterRepaintTest, FontScalesAtEveryEndFitTheTextWithoutUndefinedBehaviour)
{
    runLua(extremesetters::CallPrelude);
    // Only setFontScale is given the numbers, on a target whose size follows its text, so each
    // scale also drives the resize to the text.
    extremesetters::callEach(screen(), {"UIWidget", "target:setTextAutoResize(true)"}, {"UIWidget.setFontScale"});
}
