// UIWidget's text functions: text, coloured text, alignment, wrapping, auto-resize, fonts, the text colour
// and the text-event listeners, in the order of the widget API's appearance group.
#include "api/clamped_length_binding.h"
#include "api/framework_api_parts.h"
#include "lua/lua_interface.h"
#include "ui/font_scale.h"
#include "ui/ui_widget.h"

namespace frameworkapi {

using scriptlengths::bindClampedLengths;

// Adds bindings to the UIWidget class without registering a class itself. Every Lua name here is
// the same as the C++ member's name, and all but two bind a member pointer directly.
void registerWidgetTextFunctions()
{
    using W = UIWidget;
    g_lua.bindClassMemberFunction<W>("isTextWrap", &W::isTextWrap);
    g_lua.bindClassMemberFunction<W>("resizeToText", &W::resizeToText);
    g_lua.bindClassMemberFunction<W>("clearText", &W::clearText);
    g_lua.bindClassMemberFunction<W>("setText", &W::setText);
    g_lua.bindClassMemberFunction<W>("setColoredText", &W::setColoredText);
    g_lua.bindClassMemberFunction<W>("setTextAlign", &W::setTextAlign);
    // Goes through bindClampedLengths instead of g_lua, while getTextOffset further down is bound
    // directly, so the read side gets no such wrapper.
    bindClampedLengths<W>("setTextOffset", &W::setTextOffset);
    g_lua.bindClassMemberFunction<W>("setTextWrap", &W::setTextWrap);
    g_lua.bindClassMemberFunction<W>("setTextAutoResize", &W::setTextAutoResize);
    g_lua.bindClassMemberFunction<W>("setTextVerticalAutoResize", &W::setTextVerticalAutoResize);
    g_lua.bindClassMemberFunction<W>("setTextHorizontalAutoResize", &W::setTextHorizontalAutoResize);
    // setFont and setTTFFont are bound separately, each straight to its own member.
    g_lua.bindClassMemberFunction<W>("setFont", &W::setFont);
    // Held to the range a style's scale has, NaN giving 1: a box fitted to a larger text would leave int.
    g_lua.bindClassStaticFunction<W>("setFontScale", [](const UIWidgetPtr& widget, double scale) {
        // Only the clamped value reaches the widget: a raw scale from a script never does on this
        // path.
        widget->setFontScale(clampFontScale(scale));
    });
    g_lua.bindClassMemberFunction<W>("setTTFFont", &W::setTTFFont);
    g_lua.bindClassMemberFunction<W>("setStroke", &W::setStroke);
    g_lua.bindClassMemberFunction<W>("getText", &W::getText);
    g_lua.bindClassMemberFunction<W>("getDrawText", &W::getDrawText);
    g_lua.bindClassMemberFunction<W>("getTextAlign", &W::getTextAlign);
    g_lua.bindClassMemberFunction<W>("getTextOffset", &W::getTextOffset);
    g_lua.bindClassMemberFunction<W>("getFont", &W::getFont);
    g_lua.bindClassMemberFunction<W>("getTextSize", &W::getTextSize);
    g_lua.bindClassMemberFunction<W>("setTextDrawOrder", &W::setTextDrawOrder);
    g_lua.bindClassMemberFunction<W>("getTextByPos", &W::getTextByPos);
    // The three listener functions are plain members bound on UIWidget itself; this file only
    // groups them with the text functions.
    g_lua.bindClassMemberFunction<W>("setEventListener", &W::setEventListener);
    g_lua.bindClassMemberFunction<W>("removeEventListener", &W::removeEventListener);
    g_lua.bindClassMemberFunction<W>("hasEventListener", &W::hasEventListener);
    // The overflow length and character have setters only: no getter for either is bound here.
    g_lua.bindClassMemberFunction<W>("setTextOverflowLength", &W::setTextOverflowLength);
    g_lua.bindClassMemberFunction<W>("setTextOverflowCharacter", &W::setTextOverflowCharacter);
}

} // namespace frameworkapi
