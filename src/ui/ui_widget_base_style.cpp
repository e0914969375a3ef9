// The base style pass: script keys first, then the property keys in document order.
#include <fmt/format.h>

#include "core/string_utils.h"
#include "lua/lua_interface.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_box_layout.h"
#include "ui/ui_grid_layout.h"
#include "ui/ui_widget.h"

namespace {

bool parseBool(const VTMLNodePtr& key) { return key->valueAs<bool>(); }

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

void UIWidget::parseBaseStyle(const VTMLNodePtr& styleNode)
{
    const VTMLNodeList keys = styleNode->children();
    for (const VTMLNodePtr& key : keys)
        applyScriptKey(key);
    for (const VTMLNodePtr& key : keys) {
        if (!applyBaseKey(key))
            return;
    }
}

void UIWidget::applyScriptKey(const VTMLNodePtr& key)
{
    const std::string tag = key->tag();
    if (tag.empty() || (tag.front() != '@' && tag.front() != '&'))
        return;
    if (tag.front() == '@' && !isFirstOnStyle())
        return;

    const std::string chunkName = "@" + key->source() + ": [" + tag + "]";
    const std::string field = tag.substr(1);
    if (tag.front() == '@') {
        g_lua.loadFunction(key->valueAs<std::string>(), chunkName);
    } else {
        std::string text = key->valueAs<std::string>();
        stdext::trim(text);
        if (text.starts_with('#'))
            g_lua.pushString(text);
        else
            g_lua.evaluateExpression(text, chunkName);
    }
    setLuaField(field);
}

bool UIWidget::applyBaseKey(const VTMLNodePtr& key)
{
    const std::string_view tag = key->tag();
    if (tag == "x")
        move(key->valueAs<int>(), m_rect.top());
    else if (tag == "y")
        move(m_rect.left(), key->valueAs<int>());
    else if (tag == "pos") {
        const auto pos = key->valueAs<Point>();
        move(pos.x, pos.y);
    } else if (tag == "rect")
        setRect(key->valueAs<Rect>());
    else if (tag == "size") {
        if (isOnHtml())
            return false;
        setSize(key->valueAs<Size>());
    } else if (tag == "fixed-size")
        setFixedSize(parseBool(key));
    else if (tag == "min-size")
        setMinSize(key->valueAs<Size>());
    else if (tag == "max-size")
        setMaxSize(key->valueAs<Size>());
    else if (tag == "enabled")
        setEnabled(parseBool(key));
    else if (tag == "visible")
        setVisible(parseBool(key));
    else if (tag == "visibility")
        setVisible(key->valueAs<std::string>() == "visible");
    else if (tag == "checked")
        setChecked(parseBool(key));
    else if (tag == "on")
        setOn(parseBool(key));
    else if (tag == "draggable")
        setDraggable(parseBool(key));
    else if (tag == "focusable")
        setFocusable(parseBool(key));
    else if (tag == "auto-focus")
        setAutoFocusPolicy(translateAutoFocusPolicy(key->valueAs<std::string>()));
    else if (tag == "phantom")
        setPhantom(parseBool(key));
    else if (tag == "pointer-events")
        setPhantom(key->valueAs<std::string>() == "none");
    else if (tag == "click-sound")
        setClickSound(key->valueAs<int>());
    else if (tag == "display-sound")
        addSound(DisplaySound, key->valueAs<int>());
    else if (tag == "layout")
        applyLayoutKey(key);
    else if (tag.starts_with("anchors."))
        applyAnchorKey(key);
    else if (tag == "events") {
        for (const std::string& name : stdext::split(key->valueAs<std::string>(), " \t")) {
            if (name == "text-click")
                setEventListener(EVENT_TEXT_CLICK);
            else if (name == "text-hover")
                setEventListener(EVENT_TEXT_HOVER);
        }
    } else if (!applyDrawKey(key))
        applyCssKey(key);
    return true;
}

void UIWidget::applyLayoutKey(const VTMLNodePtr& key)
{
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
        setLayout(layout);
    }
    if (key->hasChildren() && m_layout)
        m_layout->applyStyle(key);
}

void UIWidget::applyAnchorKey(const VTMLNodePtr& key)
{
    if (!m_parent) {
        if (isFirstOnStyle())
            throw VTMLException(*key, "cannot create anchor, there is no parent widget!");
        return;
    }
    const UILayoutPtr parentLayout = m_parent->getLayout();
    if (!parentLayout || !parentLayout->isUIAnchorLayout())
        throw VTMLException(*key, "cannot create anchor, the parent widget doesn't use anchor layout!");

    const std::string what = key->tag().substr(std::string_view("anchors.").size());
    const std::string value = key->valueAs<std::string>();
    if (what == "fill") {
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
    const std::vector<std::string> parts = stdext::split(value, ".");
    if (parts.size() != 2)
        throw VTMLException(*key, "invalid anchor description");
    if (anchoredEdge == Fw::AnchorNone)
        throw VTMLException(*key, "invalid anchor edge");
    const Fw::AnchorEdge hookedEdge = Fw::translateAnchorEdge(parts[1]);
    if (hookedEdge == Fw::AnchorNone)
        throw VTMLException(*key, "invalid anchor target edge");
    addAnchor(anchoredEdge, parts[0], hookedEdge);
}
