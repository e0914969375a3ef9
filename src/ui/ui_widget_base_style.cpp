// The base style pass: script keys first, then the property keys in document order.
#include <fmt/format.h>

#include "core/string_utils.h"
#include "lua/lua_interface.h"
#include "ui/css_length.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_box_layout.h"
#include "ui/ui_grid_layout.h"
#include "ui/ui_style_keys.h"
#include "ui/ui_widget.h"

namespace {

bool parseBool(const VTMLNodePtr& key) { return key->valueAs<bool>(); }

// The text is taken by value so it can be lowercased and trimmed in place; matching ignores case
// and surrounding whitespace, and any other word gives AutoFocusNone.
Fw::AutoFocusPolicy translateAutoFocusPolicy(std::string text)
{
    stdext::tolower(text);
    stdext::trim(text);
    if (text == "first")
        return Fw::AutoFocusFirst;
    if (text == "last")
        return Fw::AutoFocusLast;
    return Fw::AutoFocusNone;
}

} // namespace

// Script keys are applied before any property key, so Lua fields they set already exist when the
// Base pass handlers run; each call starts the pass with a fresh StyleKeyState.
void UIWidget::parseBaseStyle(const VTMLNodePtr& styleNode, const ResolvedStyleKeys& keys)
{
    // Every non-null child is offered to applyScriptKey, which skips any tag not starting with '@'
    // or '&'.
    for (const VTMLNodePtr& key : styleNode->allChildren()) {
        if (!key->isNull())
            applyScriptKey(key);
    }
    StyleKeyState state;
    runStyleKeyPass(keys, StyleKeyPass::Base, state);
}

void UIWidget::applyScriptKey(const VTMLNodePtr& key)
{
    const std::string& tag = key->tag();
    // Only tags starting with '@' or '&' are script keys; an empty tag is rejected before front()
    // is read.
    if (tag.empty() || (tag.front() != '@' && tag.front() != '&'))
        return;
    // '@' keys are applied only on the widget's first style application, while '&' keys are
    // re-evaluated on every one.
    if (tag.front() == '@' && !isFirstOnStyle())
        return;

    // Chunk name for Lua diagnostics: tag "@onClick" from source "foo" gives "@foo: [@onClick]",
    // and the field below becomes "onClick".
    const std::string chunkName = "@" + key->source() + ": [" + tag + "]";
    const std::string field = tag.substr(1);
    if (tag.front() == '@') {
        // The value is loaded as a Lua function body, not run here.
        g_lua.loadFunction(key->valueAs<std::string>(), chunkName);
    } else {
        std::string text = key->valueAs<std::string>();
        stdext::trim(text);
        // A trimmed value beginning with '#' is pushed as a literal string instead of being
        // evaluated as an expression.
        if (text.starts_with('#'))
            g_lua.pushString(text);
        else
            g_lua.evaluateExpression(text, chunkName);
    }
    // Stores whichever value the branch above pushed under the field name.
    setLuaField(field);
}

void UIWidget::addBaseStyleKeys(StyleKeyTable& table)
{
    constexpr StyleKeyPass Base = StyleKeyPass::Base;
    table.add("x", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // Keeps the current top, so "x" followed by "y" in document order sets both coordinates.
        w.move(key->valueAs<int>(), w.m_rect.top());
    });
    table.add("y", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.move(w.m_rect.left(), key->valueAs<int>());
    });
    table.add("pos", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        const auto pos = key->valueAs<Point>();
        w.move(pos.x, pos.y);
    });
    table.add("rect", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // Unlike "pos", this sets position and size together from one Rect.
        w.setRect(clampCssSize(key->valueAs<Rect>()));
    });
    table.add("size", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState& state) {
        // HTML widgets take their size from their CSS: the pass ends here.
        if (w.isOnHtml())
            state.endPass = true;
        else
            w.setSize(clampCssPixels(key->valueAs<Size>()));
    });
    table.add("fixed-size", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setFixedSize(parseBool(key));
    });
    table.add("min-size", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setMinSize(clampCssPixels(key->valueAs<Size>()));
    });
    table.add("max-size", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setMaxSize(clampCssPixels(key->valueAs<Size>()));
    });
    table.add("enabled", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setEnabled(parseBool(key));
    });
    table.add("visible", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setVisible(parseBool(key));
    });
    table.add("visibility", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // Only the exact text "visible" shows the widget; any other value, such as "hidden" or
        // "Visible", hides it.
        w.setVisible(key->valueAs<std::string>() == "visible");
    });
    table.add("checked", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setChecked(parseBool(key));
    });
    table.add("on", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) { w.setOn(parseBool(key)); });
    table.add("draggable", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setDraggable(parseBool(key));
    });
    table.add("focusable", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setFocusable(parseBool(key));
    });
    table.add("auto-focus", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setAutoFocusPolicy(translateAutoFocusPolicy(key->valueAs<std::string>()));
    });
    table.add("phantom", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setPhantom(parseBool(key));
    });
    table.add("pointer-events", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // "none" makes the widget phantom; any other value clears phantom.
        w.setPhantom(key->valueAs<std::string>() == "none");
    });
    table.add("click-sound", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setClickSound(key->valueAs<int>());
    });
    table.add("display-sound", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // Adds a display sound rather than replacing one, unlike click-sound, which sets a single
        // value.
        w.addSound(DisplaySound, key->valueAs<int>());
    });
    table.add("layout", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) { w.applyLayoutKey(key); });
    // Matches every tag that begins with "anchors.", such as "anchors.left" or "anchors.fill".
    table.addPrefix("anchors.", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.applyAnchorKey(key);
    });
    table.add("events", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // Names are split on spaces and tabs; unknown names are silently ignored, and listeners
        // are only added, never removed.
        for (const std::string& name : stdext::split(key->valueAs<std::string>(), " \t")) {
            if (name == "text-click")
                w.setEventListener(EVENT_TEXT_CLICK);
            else if (name == "text-hover")
                w.setEventListener(EVENT_TEXT_HOVER);
        }
    });
    table.add("inherit-text", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // Has no effect on non-HTML widgets or when the value is false.
        if (w.isOnHtml() && parseBool(key))
            w.applyInheritedText();
    });
}

void UIWidget::applyLayoutKey(const VTMLNodePtr& key)
{
    // The type comes from the key's own value, else from a "type" child; if both are empty, the
    // current layout is kept.
    std::string type = key->hasValue() ? key->valueAs<std::string>() : key->childValueOr("type", "");
    if (!type.empty()) {
        const UIWidgetPtr self = asUIWidget();
        UILayoutPtr layout;
        if (type == "horizontalBox")
            layout = std::make_shared<UIHorizontalLayout>(self);
        else if (type == "verticalBox")
            layout = std::make_shared<UIVerticalLayout>(self);
        else if (type == "grid")
            layout = std::make_shared<UIGridLayout>(self);
        else if (type == "anchor")
            layout = std::make_shared<UIAnchorLayout>(self);
        else
            throw VTMLException(*key, "cannot determine layout type");
        // The new layout is installed before the children are applied, so those child settings
        // configure it rather than the old one.
        setLayout(layout);
    }
    // Child settings are dropped when the widget has no layout and none was named.
    if (key->hasChildren() && m_layout)
        m_layout->applyStyle(key);
}

void UIWidget::applyAnchorKey(const VTMLNodePtr& key)
{
    // Without a parent, the anchor is an error only on the first style application; on later ones
    // it is skipped.
    if (!m_parent) {
        if (isFirstOnStyle())
            throw VTMLException(*key, "cannot create anchor, there is no parent widget!");
        return;
    }
    const UILayoutPtr parentLayout = m_parent->getLayout();
    if (!parentLayout || !parentLayout->isUIAnchorLayout())
        throw VTMLException(*key, "cannot create anchor, the parent widget doesn't use anchor layout!");

    // Strips the prefix, e.g. "anchors.left" gives "left".
    const std::string what = key->tag().substr(std::string_view("anchors.").size());
    const std::string value = key->valueAs<std::string>();
    if (what == "fill") {
        // fill and centerIn take the whole value as the target widget.
        fill(value);
        return;
    }
    if (what == "centerIn") {
        centerIn(value);
        return;
    }
    const Fw::AnchorEdge anchoredEdge = Fw::translateAnchorEdge(what);
    if (value == "none") {
        removeAnchor(anchoredEdge);
        return;
    }
    // A value such as "parent.right" splits into target "parent" and edge "right"; "parent" alone
    // or "a.b.c" fails the count check.
    const std::vector<std::string> parts = stdext::split(value, ".");
    if (parts.size() != 2)
        throw VTMLException(*key, "invalid anchor description");
    // The anchored edge is validated only after the value format, so a malformed value reports
    // that error first.
    if (anchoredEdge == Fw::AnchorNone)
        throw VTMLException(*key, "invalid anchor edge");
    const Fw::AnchorEdge hookedEdge = Fw::translateAnchorEdge(parts[1]);
    if (hookedEdge == Fw::AnchorNone)
        throw VTMLException(*key, "invalid anchor target edge");
    addAnchor(anchoredEdge, parts[0], hookedEdge);
}
