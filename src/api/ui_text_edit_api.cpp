// The Lua class UITextEdit: its static create and its member functions, in their registration order.
#include "api/framework_api_parts.h"
#include "lua/lua_interface.h"
#include "ui/ui_text_edit.h"

namespace frameworkapi {

// Registers UITextEdit with UIWidget as its base before any function is bound to it, the same
// order the UIQrCode registration follows.
void registerTextEditClass()
{
    using T = UITextEdit;
    g_lua.registerClass<UITextEdit, UIWidget>();
    // create is a class-level function wrapped in a lambda, since it makes the object rather than
    // acting on one. Lua gets whatever UITextEdit::create returns.
    g_lua.bindClassStaticFunction<T>("create", [] { return UITextEdit::create(); });
    // Setters come first, then the editing actions from moveCursorHorizontally on, then the
    // getters and the has- and is-queries. Each Lua name equals the C++ member's name.
    g_lua.bindClassMemberFunction<T>("setCursorPos", &T::setCursorPos);
    g_lua.bindClassMemberFunction<T>("setSelection", &T::setSelection);
    g_lua.bindClassMemberFunction<T>("setCursorVisible", &T::setCursorVisible);
    g_lua.bindClassMemberFunction<T>("setChangeCursorImage", &T::setChangeCursorImage);
    g_lua.bindClassMemberFunction<T>("setTextHidden", &T::setTextHidden);
    g_lua.bindClassMemberFunction<T>("setValidCharacters", &T::setValidCharacters);
    g_lua.bindClassMemberFunction<T>("setShiftNavigation", &T::setShiftNavigation);
    g_lua.bindClassMemberFunction<T>("setMultiline", &T::setMultiline);
    g_lua.bindClassMemberFunction<T>("setEditable", &T::setEditable);
    g_lua.bindClassMemberFunction<T>("setSelectable", &T::setSelectable);
    // Both selection colours have a getter further down, as does setMaxLength.
    g_lua.bindClassMemberFunction<T>("setSelectionColor", &T::setSelectionColor);
    g_lua.bindClassMemberFunction<T>("setSelectionBackgroundColor", &T::setSelectionBackgroundColor);
    g_lua.bindClassMemberFunction<T>("setMaxLength", &T::setMaxLength);
    // The virtual offset is both set and read here; the virtual and total sizes after it are only
    // read.
    g_lua.bindClassMemberFunction<T>("setTextVirtualOffset", &T::setTextVirtualOffset);
    g_lua.bindClassMemberFunction<T>("getTextVirtualOffset", &T::getTextVirtualOffset);
    g_lua.bindClassMemberFunction<T>("getTextVirtualSize", &T::getTextVirtualSize);
    g_lua.bindClassMemberFunction<T>("getTextTotalSize", &T::getTextTotalSize);
    g_lua.bindClassMemberFunction<T>("moveCursorHorizontally", &T::moveCursorHorizontally);
    g_lua.bindClassMemberFunction<T>("moveCursorVertically", &T::moveCursorVertically);
    g_lua.bindClassMemberFunction<T>("appendText", &T::appendText);
    g_lua.bindClassMemberFunction<T>("wrapText", &T::wrapText);
    g_lua.bindClassMemberFunction<T>("removeCharacter", &T::removeCharacter);
    g_lua.bindClassMemberFunction<T>("blinkCursor", &T::blinkCursor);
    g_lua.bindClassMemberFunction<T>("del", &T::del);
    g_lua.bindClassMemberFunction<T>("paste", &T::paste);
    g_lua.bindClassMemberFunction<T>("copy", &T::copy);
    g_lua.bindClassMemberFunction<T>("cut", &T::cut);
    g_lua.bindClassMemberFunction<T>("selectAll", &T::selectAll);
    g_lua.bindClassMemberFunction<T>("clearSelection", &T::clearSelection);
    // getDisplayedText is bound as its own function, apart from the getText and getDrawText bound
    // on UIWidget.
    g_lua.bindClassMemberFunction<T>("getDisplayedText", &T::getDisplayedText);
    g_lua.bindClassMemberFunction<T>("getSelection", &T::getSelection);
    g_lua.bindClassMemberFunction<T>("getTextPos", &T::getTextPos);
    g_lua.bindClassMemberFunction<T>("getCursorPos", &T::getCursorPos);
    g_lua.bindClassMemberFunction<T>("getMaxLength", &T::getMaxLength);
    // The selection can be read whole through getSelection or as its start and end, and tested
    // with hasSelection.
    g_lua.bindClassMemberFunction<T>("getSelectionStart", &T::getSelectionStart);
    g_lua.bindClassMemberFunction<T>("getSelectionEnd", &T::getSelectionEnd);
    g_lua.bindClassMemberFunction<T>("getSelectionColor", &T::getSelectionColor);
    g_lua.bindClassMemberFunction<T>("getSelectionBackgroundColor", &T::getSelectionBackgroundColor);
    g_lua.bindClassMemberFunction<T>("hasSelection", &T::hasSelection);
    g_lua.bindClassMemberFunction<T>("isEditable", &T::isEditable);
    g_lua.bindClassMemberFunction<T>("isSelectable", &T::isSelectable);
    // isCursorVisible, isChangingCursorImage, isTextHidden and isShiftNavigation read back setters
    // bound near the top; setValidCharacters has no matching getter here.
    g_lua.bindClassMemberFunction<T>("isCursorVisible", &T::isCursorVisible);
    g_lua.bindClassMemberFunction<T>("isChangingCursorImage", &T::isChangingCursorImage);
    g_lua.bindClassMemberFunction<T>("isTextHidden", &T::isTextHidden);
    g_lua.bindClassMemberFunction<T>("isShiftNavigation", &T::isShiftNavigation);
    g_lua.bindClassMemberFunction<T>("isMultiline", &T::isMultiline);
}

} // namespace frameworkapi
