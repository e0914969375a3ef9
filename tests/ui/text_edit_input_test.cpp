// Editing a text edit: typed and pasted text with its filters, the editing keys, word removal, mouse and
// double-click selection, vertical moves, and the masked edit that keeps its text off the clipboard.
#include "ui/text_edit_fixture.h"

namespace {

constexpr uint32_t Ctrl = Fw::KeyboardCtrlModifier;
constexpr uint32_t Shift = Fw::KeyboardShiftModifier;

struct InsertCase
{
    const char* name;
    std::string text;
    int cursor;
    uint32_t maxLength;
    std::string validCharacters;
    bool multiline;
    std::string inserted;
    std::string expected;
};

} // namespace

TEST_F(TextEditTest, InsertionsAreWholeOrRefused)
{
    const std::vector<InsertCase> cases = {
        {"full", "abc", 3, 3, "", false, "d", "abc"},
        {"paste over the limit", "a", 1, 2, "", false, "bc", "a"},
        {"digits only", "", 0, 0, "0123456789", false, "12a", ""},
        {"digits fit", "", 0, 0, "0123456789", false, "12", "12"},
        {"tab", "", 0, 0, "", false, "a\tb", "a    b"},
        {"single line", "", 0, 0, "", false, "x\r\ny", "x y"},
        {"multi-line", "", 0, 0, "", true, "x\r\ny", "x\ny"},
        {"at the cursor", "ad", 1, 0, "", false, "bc", "abcd"},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = makeEdit(Rect(0, 0, 120, 60), c.text);
        edit->setCursorPos(c.cursor, true);
        edit->setMaxLength(c.maxLength);
        edit->setValidCharacters(c.validCharacters);
        edit->setMultiline(c.multiline);
        EXPECT_TRUE(edit->onKeyText(c.inserted));
        EXPECT_EQ(edit->getText(), c.expected);
    }
}

TEST_F(TextEditTest, EditingKeys)
{
    const auto edit = makeEdit(Rect(0, 0, 120, 20), "abc");
    // Right at the end wraps to 0, Left at 0 to the end.
    EXPECT_TRUE(press(edit, Fw::KeyRight));
    EXPECT_EQ(edit->getCursorPos(), 0);
    EXPECT_TRUE(press(edit, Fw::KeyLeft));
    EXPECT_EQ(edit->getCursorPos(), 3);

    // Delete at the end and Backspace at 0 point at no byte: both are handled and remove nothing.
    EXPECT_TRUE(press(edit, Fw::KeyDelete));
    EXPECT_EQ(edit->getText(), "abc");
    EXPECT_EQ(edit->getCursorPos(), 3);
    EXPECT_TRUE(press(edit, Fw::KeyBackspace));
    EXPECT_EQ(edit->getText(), "ab");
    EXPECT_EQ(edit->getCursorPos(), 2);
    edit->setCursorPos(0, true);
    EXPECT_TRUE(press(edit, Fw::KeyBackspace));
    EXPECT_EQ(edit->getText(), "ab");
    EXPECT_TRUE(press(edit, Fw::KeyDelete));
    EXPECT_EQ(edit->getText(), "b");
    EXPECT_EQ(edit->getCursorPos(), 0);

    // Enter is not for single-line edits; Ctrl+A on an empty text is not handled.
    EXPECT_FALSE(press(edit, Fw::KeyEnter));
    edit->setText("");
    EXPECT_FALSE(press(edit, Fw::KeyBackspace));
    EXPECT_FALSE(press(edit, Fw::KeyA, Ctrl));
    EXPECT_FALSE(press(edit, Fw::KeyC, Ctrl));

    // A read-only edit leaves the editing keys and typed text to others.
    edit->setText("xyz");
    edit->setEditable(false);
    EXPECT_FALSE(edit->onKeyText("q"));
    EXPECT_FALSE(press(edit, Fw::KeyDelete));
    EXPECT_FALSE(press(edit, Fw::KeyV, Ctrl));
    EXPECT_EQ(edit->getText(), "xyz");
}

TEST_F(TextEditTest, CtrlBackspaceRemovesTheWordBeforeTheCursor)
{
    const struct
    {
        std::string text;
        int cursor;
        std::string expected;
        int expectedCursor;
    } cases[] = {
        {"hello world", 11, "hello ", 6},
        {"aa bb cc", 5, "aa  cc", 3},
        {"abc", 0, "abc", 0},
        {"abc", 1, "bc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto edit = makeEdit(Rect(0, 0, 120, 20), c.text);
        edit->setCursorPos(c.cursor, true);
        EXPECT_TRUE(press(edit, Fw::KeyBackspace, Ctrl));
        EXPECT_EQ(edit->getText(), c.expected);
        EXPECT_EQ(edit->getCursorPos(), c.expectedCursor);
    }
}

TEST_F(TextEditTest, ShiftSelectionsGrowFromTheAnchor)
{
    const auto edit = makeEdit(Rect(0, 0, 120, 20), "abcdefg");
    edit->setCursorPos(2, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(press(edit, Fw::KeyRight, Shift));
    EXPECT_EQ(edit->getSelection(), "cde");
    EXPECT_TRUE(press(edit, Fw::KeyHome, Shift));
    EXPECT_EQ(edit->getSelectionStart(), 0);
    EXPECT_EQ(edit->getSelectionEnd(), 2);
    EXPECT_EQ(edit->getCursorPos(), 0);

    // Typing replaces the selection; with shift navigation Shift+Right moves without selecting.
    edit->onKeyText("X");
    EXPECT_EQ(edit->getText(), "Xcdefg");
    edit->setShiftNavigation(true);
    EXPECT_TRUE(press(edit, Fw::KeyRight, Shift));
    EXPECT_FALSE(edit->hasSelection());
    EXPECT_FALSE(press(edit, Fw::KeyRight));
    EXPECT_FALSE(press(edit, Fw::KeyTab));
}

TEST_F(TextEditTest, SetSelectionOrdersAndClamps)
{
    const auto edit = makeEdit(Rect(0, 0, 120, 20), "abcdefg");
    edit->setSelection(5, 2);
    EXPECT_EQ(edit->getSelection(), "cde");
    edit->setSelection(3, -1);
    EXPECT_EQ(edit->getSelection(), "defg");
    edit->setSelection(-1, -1);
    EXPECT_EQ(edit->getSelection(), "abcdefg");
    edit->selectAll();
    EXPECT_EQ(edit->cut(), "abcdefg");
    EXPECT_EQ(edit->getText(), "");

    // Without a selection cut copies nothing and removes the byte before the cursor.
    edit->setText("xy");
    edit->setCursorPos(-1, true);
    EXPECT_EQ(edit->cut(), "");
    EXPECT_EQ(edit->getText(), "x");
}

TEST_F(TextEditTest, StaleSelectionOfANonSelectableEditIsClamped)
{
    const auto edit = makeEdit(Rect(0, 0, 120, 20), "abcdefgh");
    edit->setSelectable(false);
    edit->setSelection(4, 8);
    edit->setText("abc");
    EXPECT_EQ(edit->getSelection(), "");
    edit->setText("abcdef");
    edit->setSelection(1, 8);
    edit->setText("abc");
    EXPECT_EQ(edit->getSelection(), "bc");
    edit->del(false);
    EXPECT_EQ(edit->getText(), "a");
}

TEST_F(TextEditTest, MaskedEditKeepsItsTextOffTheClipboard)
{
    const auto edit = makeEdit(Rect(0, 0, 120, 20), "secret");
    edit->setTextHidden(true);
    EXPECT_EQ(edit->getDisplayedText(), "******");
    EXPECT_TRUE(press(edit, Fw::KeyA, Ctrl));
    EXPECT_FALSE(press(edit, Fw::KeyC, Ctrl));
    EXPECT_FALSE(press(edit, Fw::KeyX, Ctrl));
    EXPECT_EQ(edit->getText(), "secret");
    EXPECT_TRUE(edit->hasSelection());
    // Scripts still get what they ask for.
    EXPECT_EQ(edit->getSelection(), "secret");
}

TEST_F(TextEditTest, MouseSelection)
{
    // Glyphs are 6 px wide from x 0; line 1 spans y 0-15.
    const auto edit = makeEdit(Rect(0, 0, 120, 40), "foo_bar1 baz");
    const auto doubleClickAt = [&](int column) {
        edit->onMousePress(Point(column * 6 + 2, 5), Fw::MouseLeftButton);
        edit->onMousePress(Point(column * 6 + 2, 5), Fw::MouseLeftButton);
        return edit->getSelection();
    };
    EXPECT_EQ(doubleClickAt(4), "foo_bar1");
    EXPECT_EQ(edit->getCursorPos(), 8);
    edit->setText("a...b");
    EXPECT_EQ(doubleClickAt(2), "...");
    edit->setText("a   b");
    EXPECT_EQ(doubleClickAt(2), "   ");
    edit->setText("abc");
    EXPECT_EQ(doubleClickAt(10), "abc");
    edit->setText("\xc3\xa9t\xc3\xa9 x");
    EXPECT_EQ(doubleClickAt(1), "\xc3\xa9t\xc3\xa9");

    // A plain click: cursor before the glyph under the point, on either half; below the text: the end.
    edit->setText("abcdef");
    setMillis(5000);
    edit->onMousePress(Point(2 * 6 + 4, 5), Fw::MouseLeftButton);
    EXPECT_EQ(edit->getCursorPos(), 2);
    setMillis(6000);
    edit->onMousePress(Point(3, 35), Fw::MouseLeftButton);
    EXPECT_EQ(edit->getCursorPos(), 6);
    setMillis(7000);
    edit->onMousePress(Point(100, 5), Fw::MouseLeftButton);
    EXPECT_EQ(edit->getCursorPos(), 6);
}

TEST_F(TextEditTest, VerticalMovesAndEnter)
{
    const auto edit = makeEdit(Rect(0, 0, 120, 60), "abcdef");
    edit->setMultiline(true);
    edit->setCursorPos(0, true);
    EXPECT_TRUE(press(edit, Fw::KeyEnter));
    EXPECT_EQ(edit->getText(), "\nabcdef");
    edit->setText("abcdef\nxy\nlast");
    edit->setCursorPos(3, true);
    EXPECT_TRUE(press(edit, Fw::KeyUp));
    EXPECT_EQ(edit->getCursorPos(), 0);
    edit->setCursorPos(6, true);
    // From the end of "abcdef" onto "xy": before its last glyph.
    EXPECT_TRUE(press(edit, Fw::KeyDown));
    EXPECT_EQ(edit->getCursorPos(), 8);
    EXPECT_TRUE(press(edit, Fw::KeyDown));
    EXPECT_TRUE(press(edit, Fw::KeyDown));
    EXPECT_EQ(edit->getCursorPos(), 14);
    // A click below the last line goes to the end, above the first to 0.
    edit->onMousePress(Point(3, 59), Fw::MouseLeftButton);
    EXPECT_EQ(edit->getCursorPos(), 14);
}

TEST_F(TextEditTest, TabMovesTheFocusWithTheCursorAtTheEnd)
{
    const UIWidgetPtr parent = makeWidget();
    parent->setRect(Rect(0, 0, 200, 100));
    const auto first = makeEdit(Rect(0, 0, 120, 20), "one");
    const auto second = makeEdit(Rect(0, 30, 120, 20), "second");
    parent->addChild(first);
    parent->addChild(second);
    parent->focusChild(first, Fw::MouseFocusReason);
    second->setCursorPos(0, true);
    EXPECT_TRUE(press(first, Fw::KeyTab));
    EXPECT_TRUE(second->isFocused());
    EXPECT_EQ(second->getCursorPos(), 6);
    EXPECT_TRUE(press(second, Fw::KeyTab, Shift));
    EXPECT_TRUE(first->isFocused());
}
