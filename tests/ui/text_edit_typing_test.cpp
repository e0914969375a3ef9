// Typing into a wrapped multi-line edit keeps the glyph rectangles of the lines before the change: after
// every edit the edit must draw exactly what a new edit given the same text, cursor and view draws.
#include "ui/text_edit_fixture.h"

class TextEditTypingTest : public TextEditTest
{
protected:
    // Vertices and texture coordinates of every textured object the edit draws, in order.
    static std::vector<float> drawnGlyphCoords(const UITextEditPtr& edit)
    {
        newFrame();
        edit->drawSelf(DrawPoolType::FOREGROUND);
        std::vector<float> coords;
        for (const auto& object : pool().getObjects(0)) {
            if (!object.state.texture || !object.coords)
                continue;
            const std::vector<float> vertices = object.coords->vertices().values();
            const std::vector<float> texture = object.coords->textureCoords().values();
            coords.insert(coords.end(), vertices.begin(), vertices.end());
            coords.insert(coords.end(), texture.begin(), texture.end());
        }
        return coords;
    }

    // 70 px wraps at 11 glyphs of 6 px, so the cursor never passes the view's right edge and the view only
    // scrolls down.
    UITextEditPtr makeWrappedEdit()
    {
        const auto edit = makeEdit(Rect(5, 5, 70, 40));
        edit->setMultiline(true);
        edit->setTextWrap(true);
        return edit;
    }

    // The typed edit draws as a new edit with its text, cursor and view.
    void expectDrawnAsNew(const UITextEditPtr& typed, const std::string& step)
    {
        const auto fresh = makeWrappedEdit();
        fresh->setText(typed->getText());
        fresh->setCursorPos(typed->getCursorPos(), false);
        fresh->setTextVirtualOffset(typed->getTextVirtualOffset());
        ASSERT_EQ(fresh->getDisplayedText(), typed->getDisplayedText()) << step;
        ASSERT_EQ(fresh->getTextVirtualOffset(), typed->getTextVirtualOffset()) << step;
        EXPECT_EQ(drawnGlyphCoords(typed), drawnGlyphCoords(fresh)) << step;
    }
};

TEST_F(TextEditTypingTest, EveryEditDrawsAsTheSameTextLaidOutAnew)
{
    const auto edit = makeWrappedEdit();
    const std::string typed = "one two three\nfour five six seven eight\n\nnine ten eleven twelve thirteen";
    for (size_t i = 0; i < typed.size(); ++i) {
        edit->onKeyText(typed.substr(i, 1));
        expectDrawnAsNew(edit, "typed " + std::to_string(i + 1));
    }
    for (int i = 0; i < 12; ++i) {
        edit->removeCharacter(false);
        expectDrawnAsNew(edit, "removed " + std::to_string(i + 1));
    }
    // Edits in the middle and at the start, the view moved by hand, then typing at the end again.
    edit->setCursorPos(20, true);
    edit->onKeyText("xyz");
    expectDrawnAsNew(edit, "middle");
    edit->setCursorPos(0, true);
    edit->onKeyText("\n");
    expectDrawnAsNew(edit, "start");
    edit->setTextVirtualOffset(Point(0, 10));
    expectDrawnAsNew(edit, "scrolled");
    edit->setCursorPos(-1, false);
    edit->onKeyText("w");
    expectDrawnAsNew(edit, "end");
}
