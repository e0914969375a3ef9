// Applying style nodes to a widget and following its states with the "$" state styles.
#include <utility>

#include <fmt/format.h>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/string_utils.h"
#include "lua/lua_interface.h"
#include "ui/interface_repaint.h"
#include "ui/ui_layout.h"
#include "ui/ui_manager.h"
#include "ui/ui_style_keys.h"
#include "ui/ui_widget.h"

namespace {

// Holds a layout's updates until released, at the latest when the scope ends.
class LayoutUpdateHold
{
public:
    explicit LayoutUpdateHold(UILayoutPtr layout) : m_layout(std::move(layout))
    {
        if (m_layout)
            m_layout->holdUpdates();
    }
    ~LayoutUpdateHold() { release(); }
    LayoutUpdateHold(const LayoutUpdateHold&) = delete;
    LayoutUpdateHold& operator=(const LayoutUpdateHold&) = delete;

    void release()
    {
        if (const UILayoutPtr layout = std::exchange(m_layout, nullptr))
            layout->releaseUpdates();
    }

private:
    UILayoutPtr m_layout;
};

// A selector ("$hover", "$pressed !disabled") holds when every named state holds; "!" negates a name.
bool selectorHolds(std::string_view tag, uint32_t states)
{
    for (const std::string& word : stdext::split(tag.substr(1), " ")) {
        const bool negated = word.front() == '!';
        const Fw::WidgetState state = UIWidget::translateState(negated ? std::string_view(word).substr(1) : word);
        const bool has = state != Fw::InvalidState && (states & static_cast<uint32_t>(state)) != 0;
        if (has == negated)
            return false;
    }
    return true;
}

// Replaces a "!" key of the style by a copy with its plain tag and the text of its Lua value. The key itself
// stays as it was: a widget's style may share it with the registered style.
void evaluateExpressionKey(VTMLNode& style, const VTMLNodePtr& key)
{
    const std::string& tag = key->tag();
    g_lua.evaluateExpression(fmt::format("tostring({})", key->valueAs<std::string>()),
                             "@" + key->source() + ": [" + tag + "]");
    std::string result = g_lua.isString() ? g_lua.toString() : std::string();
    g_lua.pop();
    const VTMLNodePtr evaluated = key->clone();
    evaluated->setTag(tag.substr(1));
    evaluated->setValue(std::move(result));
    style.replaceChild(key, evaluated);
}

} // namespace

std::string UIWidget::getStyleName() const { return m_style ? m_style->tag() : std::string(); }

void UIWidget::applyStyle(const VTMLNodePtr& styleNode)
{
    if (isDestroyed() || !styleNode || !styleNode->hasChildren())
        return;

    setProperty(PropLoadingStyle, true);
    // Each key may ask the parent's layout to place the children again; once, before the script's
    // handler, is enough.
    LayoutUpdateHold parentLayoutHold(m_parent ? m_parent->m_layout : nullptr);
    try {
        for (const VTMLNodePtr& key : styleNode->children()) {
            if (key->tag().starts_with('!'))
                evaluateExpressionKey(*styleNode, key);
        }
        const std::string styleName = styleNode->tag();
        onStyleApply(styleName, styleNode);
        parentLayoutHold.release();
        static const LuaEventKey styleApplyEvent("onStyleApply");
        callLuaField(styleApplyEvent, styleName, styleNode);
        if (isFirstOnStyle()) {
            applyAutoFocusRule();
            setProperty(PropFirstOnStyle, false);
        }
    } catch (const std::exception& e) {
        g_logger.traceError("failed to apply style to widget '{}': {}", m_id, e.what());
    }
    parentLayoutHold.release();
    setProperty(PropLoadingStyle, false);
}

void UIWidget::applyAutoFocusRule()
{
    if (!m_parent || !testFlag(PropEnabled) || !testFlag(PropVisible) || !testFlag(PropFocusable))
        return;
    const Fw::AutoFocusPolicy policy = m_parent->getAutoFocusPolicy();
    if (policy == Fw::AutoFocusLast || (policy == Fw::AutoFocusFirst && !m_parent->getFocusedChild()))
        focus();
}

void UIWidget::onStyleApply(const std::string& /*styleName*/, const VTMLNodePtr& styleNode)
{
    if (isDestroyed())
        return;
    if (const VTMLNodePtr idNode = styleNode->findChild("id"))
        setId(idNode->valueAs<std::string>());
    const ResolvedStyleKeys keys = styleKeys().resolve(*styleNode);
    parseBaseStyle(styleNode, keys);
    parseImageStyle(keys);
    parseTextStyle(keys);
    parseCustomStyle(styleNode);
    // The interface is prepared only on demand: a new style must ask for it.
    markForRepaint();
}

const StyleKeyTable& UIWidget::styleKeys()
{
    static const StyleKeyTable table = [] {
        StyleKeyTable keys;
        // In the order the base pass asks the parsers: where two know a key, the first handles it.
        addBaseStyleKeys(keys);
        addDrawStyleKeys(keys);
        addCssStyleKeys(keys);
        addFlexStyleKeys(keys);
        addFlowStyleKeys(keys);
        addImageStyleKeys(keys);
        addTextStyleKeys(keys);
        return keys;
    }();
    return table;
}

void UIWidget::runStyleKeyPass(const ResolvedStyleKeys& keys, StyleKeyPass pass, StyleKeyState& state)
{
    const auto index = static_cast<size_t>(pass);
    for (const ResolvedStyleKey& key : keys) {
        if (const StyleKeyHandler handler = (*key.handlers)[index]) {
            handler(*this, key.node, state);
            if (state.endPass) {
                state.endPass = false;
                return;
            }
        }
    }
}

void UIWidget::setStyle(const std::string& styleName)
{
    const VTMLNodePtr style = g_ui.getStyle(styleName);
    if (!style) {
        g_logger.traceError("unable to retrieve style '{}': not a defined style", styleName);
        return;
    }
    VTMLNodePtr copy = style->clone();
    applyStyle(copy);
    m_style = std::move(copy);
    updateStyle();
}

void UIWidget::setStyleFromNode(const VTMLNodePtr& styleNode)
{
    applyStyle(styleNode);
    m_style = styleNode;
    updateStyle();
}

void UIWidget::mergeStyle(const VTMLNodePtr& styleNode)
{
    if (!styleNode)
        return;
    applyStyle(styleNode);
    if (!m_style) {
        // Nothing to merge into: a copy of the node becomes the style.
        m_style = styleNode->clone();
    } else {
        const std::string tag = m_style->tag();
        const std::string source = m_style->source();
        m_style->mergeFrom(*styleNode);
        m_style->setTag(tag);
        m_style->setSource(source);
    }
    updateStyle();
}

void UIWidget::updateStyle()
{
    if (isDestroyed())
        return;

    if (testFlag(PropLoadingStyle) && !testFlag(PropStyleUpdatePending)) {
        // A state changed in the middle of an application: follow it once the application is over.
        const UIWidgetPtr self = asUIWidget();
        g_dispatcher.deferEvent([self] {
            self->setProperty(PropStyleUpdatePending, false);
            self->updateStyle();
        });
        setProperty(PropStyleUpdatePending, true);
        return;
    }

    if (!m_style)
        return;

    // Neither walk changes the style it reads, so the child lists are read in place.
    VTMLNodePtr newStateStyle = VTMLNode::create();
    if (m_stateStyle) {
        for (const VTMLNodePtr& key : m_stateStyle->allChildren()) {
            if (key->isNull())
                continue;
            if (const VTMLNodePtr base = m_style->findChild(key->tag()))
                newStateStyle->addChild(base->clone());
        }
    }
    for (const VTMLNodePtr& child : m_style->allChildren()) {
        if (!child->isNull() && child->tag().starts_with('$') && selectorHolds(child->tag(), m_states))
            newStateStyle->mergeFrom(*child);
    }
    applyStyle(newStateStyle);
    m_stateStyle = std::move(newStateStyle);
}
