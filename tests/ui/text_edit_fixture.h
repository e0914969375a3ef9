// Text edits over the fixed 6 x 16 font of WidgetTextTest, with the shared clock pinned so the cursor blink
// is driven by hand. Tests only.
#pragma once

#include "app/platform/input_event.h"
#include "ui/ui_text_edit.h"
#include "ui/widget_text_fixture.h"

class TextEditTest : public WidgetTextTest
{
protected:
    void SetUp() override
    {
        WidgetTextTest::SetUp();
        // Pinned after the base set-up, which reads the real clock: tests count double clicks and blinks
        // from here, and a slow start must not move their origin.
        setMillis(1000);
    }

    static void setMillis(int64_t millis) { g_clock.setMicros(millis * 1000); }

    // An edit at `rect` with its cursor at the end of `text`, destroyed after the test.
    UITextEditPtr makeEdit(const Rect& rect = Rect(0, 0, 120, 20), const std::string& text = {})
    {
        auto edit = UITextEdit::create();
        m_widgets.push_back(edit);
        edit->setRect(rect);
        g_dispatcher.poll(); // the geometry event lays the edit out
        if (!text.empty())
            edit->setText(text);
        edit->setCursorPos(-1, true);
        return edit;
    }

    // Puts the edit under the root and focuses it, which makes it active: only then is its cursor drawn.
    static void activate(const UITextEditPtr& edit)
    {
        g_ui.getRootWidget()->addChild(edit);
        g_ui.getRootWidget()->focusChild(edit, Fw::ActiveFocusReason);
    }

    static bool press(const UITextEditPtr& edit, Fw::Key key, uint32_t modifiers = Fw::KeyboardNoModifier)
    {
        return edit->onKeyPress(key, static_cast<int>(modifiers), 0);
    }
};
