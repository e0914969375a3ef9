// The text edit's defaults, style keys, displayed text and index maps, and the view scrolled to the cursor.
#include "ui/text_edit_fixture.h"

using testing::ElementsAre;

TEST_F(TextEditTest, DefaultsFromLua)
{
    runLua(R"lua(
      edit = UITextEdit.create()
      made[#made + 1] = edit
      eq(edit:getCursorPos(), 0)
      eq(edit:hasSelection(), false)
      eq(edit:getMaxLength(), 0)
      eq(edit:isEditable(), true)
      eq(edit:isSelectable(), true)
      eq(edit:isCursorVisible(), true)
      eq(edit:isChangingCursorImage(), true)
      eq(edit:isTextHidden(), false)
      eq(edit:isMultiline(), false)
      eq(edit:isShiftNavigation(), false)
      eq(edit:getTextAlign(), 5)
      record('ok')
    )lua");
    EXPECT_THAT(calls(), ElementsAre("ok"));
    const auto edit = makeEdit();
    EXPECT_TRUE(edit->isAutoScroll());
    EXPECT_TRUE(edit->isTextEdit());
}

TEST_F(TextEditTest, StyleKeys)
{
    const auto hidden = makeEdit();
    hidden->applyStyle(styleOf({{"text", "abc"}, {"text-hidden", "true"}}));
    EXPECT_EQ(hidden->getDisplayedText(), "***");
    EXPECT_EQ(hidden->getCursorPos(), 3);

    const auto multiline = makeEdit();
    multiline->applyStyle(styleOf({{"multiline", "true"}, {"text-align", "bottom"}, {"font-scale", "2"}}));
    // "bottom" is bottom + horizontal centre: the vertical bit gives way to top, the rest stays.
    EXPECT_EQ(multiline->getTextAlign(), Fw::AlignTop | Fw::AlignHorizontalCenter);
    EXPECT_EQ(multiline->getFontScale(), 1.0f);

    const auto keys = makeEdit();
    keys->applyStyle(styleOf({{"max-length", "7"},
                              {"editable", "false"},
                              {"selectable", "false"},
                              {"placeholder", "name"},
                              {"placeholder-align", "center"},
                              {"text", "hello"},
                              {"selection", "1 3"}}));
    EXPECT_EQ(keys->getMaxLength(), 7u);
    EXPECT_FALSE(keys->isEditable());
    EXPECT_FALSE(keys->isSelectable());
    EXPECT_EQ(keys->getPlaceholder(), "name");
    EXPECT_EQ(keys->getPlaceholderAlign(), Fw::AlignCenter);
    EXPECT_EQ(keys->getSelectionStart(), 1);
    EXPECT_EQ(keys->getSelectionEnd(), 3);
}

TEST_F(TextEditTest, WrappedTextMovesOnVisualLines)
{
    // 10 glyphs of 6 px fit 60 px: "aaaa bbbb cc" wraps after "bbbb ".
    const auto edit = makeEdit(Rect(0, 0, 60, 60));
    edit->setMultiline(true);
    edit->setTextWrap(true);
    edit->setText("aaaa bbbb cc");
    EXPECT_EQ(edit->getDisplayedText(), "aaaa bbbb \ncc");
    // The inserted break has no byte of its own: the second line starts at the text's "cc".
    EXPECT_EQ(edit->getTextPos(Point(1, 17)), 10);
    edit->setCursorPos(11, true);
    EXPECT_TRUE(press(edit, Fw::KeyHome));
    EXPECT_EQ(edit->getCursorPos(), 10);
    EXPECT_TRUE(press(edit, Fw::KeyUp));
    EXPECT_EQ(edit->getCursorPos(), 0);
    // End stops before the space the line ends with; Down from past the short line's end lands before its
    // last glyph, never after it.
    EXPECT_TRUE(press(edit, Fw::KeyEnd));
    EXPECT_EQ(edit->getCursorPos(), 9);
    EXPECT_TRUE(press(edit, Fw::KeyDown));
    EXPECT_EQ(edit->getCursorPos(), 11);
}

TEST_F(TextEditTest, ViewFollowsTheCursor)
{
    runLua("areas = {} function onArea(self, offset, visible, total) areas[#areas + 1] = offset.x end");
    const auto edit = makeEdit(Rect(0, 0, 60, 20));
    runLua("");
    g_lua.pushObject(edit);
    g_lua.setGlobal("edit");
    runLua("edit.onTextAreaUpdate = onArea");
    const int before = evalLua<int>("#areas");

    // Twelve glyphs put the cursor at x 72; the view is 59 wide, so the offset is the 13 px overflow.
    for (int i = 0; i < 12; ++i)
        edit->onKeyText("a");
    EXPECT_EQ(edit->getTextVirtualOffset(), Point(13, 0));
    EXPECT_EQ(edit->getTextTotalSize().width(), 72);
    EXPECT_GE(edit->getTextTotalSize().height(), edit->getTextVirtualSize().height());

    // A text that fits brings it back to 0.
    edit->setText("ab");
    EXPECT_EQ(edit->getTextVirtualOffset(), Point(0, 0));

    // Only changes are reported: relaying out the same text reports nothing.
    const int reported = evalLua<int>("#areas");
    EXPECT_GT(reported, before);
    edit->update(true, false);
    edit->blinkCursor();
    EXPECT_EQ(evalLua<int>("#areas"), reported);
}

TEST_F(TextEditTest, AutoScrollOffKeepsTheOffsetAndReportsTheCursorOutOfView)
{
    const auto edit = makeEdit(Rect(0, 0, 60, 20));
    edit->applyStyle(styleOf({{"auto-scroll", "false"}}));
    edit->setText(std::string(12, 'a'));
    edit->setCursorPos(12, true);
    EXPECT_EQ(edit->getTextVirtualOffset(), Point(0, 0));
    EXPECT_FALSE(edit->isCursorInView());
    edit->setTextVirtualOffset(Point(13, 0));
    EXPECT_TRUE(edit->isCursorInView());
}

TEST_F(TextEditTest, ScriptsEditThroughTheBindings)
{
    runLua(R"lua(
      local edit = g_ui.loadUIFromString('UITextEdit\n  id: chat\n  size: 120 20\n  text: hello', g_ui.getRootWidget())
      made[#made + 1] = edit
      eq(edit:getCursorPos(), 5)
      edit:setCursorPos(0, true)
      edit:appendText('>\t')
      eq(edit:getText(), '>    hello')
      eq(edit:getCursorPos(), 5)
      edit:setSelection(10, 5)
      eq(edit:getSelection(), 'hello')
      eq(edit:hasSelection(), true)
      eq(edit:cut(), 'hello')
      eq(edit:getText(), '>    ')
      edit:paste('a\nb')
      eq(edit:getText(), '>    a b')
      edit:selectAll()
      eq(edit:getSelectionEnd(), 8)
      edit:clearSelection()
      eq(edit:hasSelection(), false)
      edit:setMaxLength(9)
      edit:appendText('xy')
      eq(edit:getText(), '>    a b')
      edit:setTextHidden(true)
      eq(edit:getDisplayedText(), '********')
      edit:moveCursorHorizontally(true)
      eq(edit:getCursorPos(), 0)
      edit:del(true)
      eq(edit:getText(), '    a b')
      eq(edit:getTextPos({x = 0, y = 0}), 0)
      record('ok')
    )lua");
    EXPECT_THAT(calls(), ElementsAre("ok"));
}
