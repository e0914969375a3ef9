// The document-flow values of a widget: overflow and its scroll bar, placement, position offsets, line
// height, float and clear, the conditional display of scripts, and their style keys.
#include <fmt/format.h>

#include "core/string_utils.h"
#include "core/vtml_exception.h"
#include "ui/ui_manager.h"
#include "ui/ui_style_keys.h"
#include "ui/ui_widget.h"

namespace {

// Trimmed and lower-cased, as the offset and line-height keys read their text.
std::string normalizedLength(std::string text)
{
    stdext::trim(text);
    stdext::tolower(text);
    return text;
}

} // namespace

// false saves the current display and hides the widget; true restores the saved display only while
// the display is None, and leaves any other display as it is.
void UIWidget::setConditionIf(bool condition)
{
    if (!condition) {
        m_savedDisplay = m_display;
        setDisplay(DisplayType::None);
    } else if (m_display == DisplayType::None) {
        setDisplay(m_savedDisplay);
    }
}

void UIWidget::setOverflow(std::string_view text)
{
    std::string word(text);
    stdext::tolower(word);
    OverflowType type = OverflowType::Visible;
    // Any other word, "visible" among them, gives Visible.
    if (word == "hidden")
        type = OverflowType::Hidden;
    else if (word == "scroll")
        type = OverflowType::Scroll;
    else if (word == "auto")
        type = OverflowType::Auto;
    else if (word == "clip")
        type = OverflowType::Clip;
    setOverflowType(type);
    // hidden, scroll and clip turn clipping on; auto and visible turn it off.
    setClipping(type == OverflowType::Hidden || type == OverflowType::Scroll || type == OverflowType::Clip);
}

void UIWidget::setOverflowType(OverflowType type)
{
    // The same type changes nothing, so the scroll bar is made or shown only when the type
    // changes.
    if (type == m_overflow)
        return;
    m_overflow = type;
    // Whether children wholly outside are drawn follows it.
    markForRepaint();
    UIWidgetPtr bar = m_verticalScrollBar.lock();
    // A bar that was destroyed counts as none, so a new one is made below.
    if (bar && bar->isDestroyed())
        bar.reset();
    // Other types hide the bar and keep it, so a later scroll shows the same bar again.
    if (type != OverflowType::Scroll) {
        if (bar)
            bar->setVisible(false);
        return;
    }
    // Without a parent the bar would have nowhere to live.
    if (!m_parent)
        return;
    if (!bar) {
        // The bar is made without a parent and put into this widget's parent right after it: a
        // sibling out of the flow, anchored to this widget's top, right and bottom edges.
        bar = g_ui.createWidget("VerticalScrollBar", nullptr);
        if (!bar)
            return;
        bar->setDisplay(m_display);
        bar->m_inFlow = false;
        m_parent->insertChild(indexInParent() + 1, bar);
        m_verticalScrollBar = bar;
        // The bar is handed to the widget's script field before its anchors and scroll settings
        // are set.
        callLuaField("setVerticalScrollBar", bar);
        bar->addAnchor(Fw::AnchorTop, m_id, Fw::AnchorTop);
        bar->addAnchor(Fw::AnchorRight, m_id, Fw::AnchorRight);
        bar->addAnchor(Fw::AnchorBottom, m_id, Fw::AnchorBottom);
        bar->callLuaField("setStep", 48);
        bar->callLuaField("setPixelsScroll", true);
        return;
    }
    // A kept bar is shown again and handed to the script field again.
    bar->setVisible(true);
    callLuaField("setVerticalScrollBar", bar);
}

void UIWidget::setPlacement(std::string_view text)
{
    // Placement, float, clear and justify-items only schedule a display relayout; none of them
    // lays out at once.
    m_placement = translatePlacement(text);
    scheduleLayoutUpdate(PropDisplayRelayoutPending);
}

void UIWidget::setFloat(uint8_t kind)
{
    m_float = kind;
    // The parent is also told that its children's flow changed, besides this widget's own
    // relayout.
    if (m_parent)
        m_parent->noteChildrenFlowChange();
    scheduleLayoutUpdate(PropDisplayRelayoutPending);
}

void UIWidget::setClear(uint8_t kind)
{
    m_clear = kind;
    scheduleLayoutUpdate(PropDisplayRelayoutPending);
}

void UIWidget::setJustifyItems(uint8_t kind)
{
    m_justifyItems = kind;
    scheduleLayoutUpdate(PropDisplayRelayoutPending);
}

// Only the exact lower-case names match; any other side gives nullptr.
CssLength* UIWidget::positionOffset(std::string_view side)
{
    if (side == "top")
        return &m_top;
    if (side == "right")
        return &m_right;
    if (side == "bottom")
        return &m_bottom;
    if (side == "left")
        return &m_left;
    return nullptr;
}

void UIWidget::setPositionOffset(std::string_view side, std::string_view text)
{
    CssLength* offset = positionOffset(side);
    // An unknown side changes nothing.
    if (!offset)
        return;
    // Unit and number are parsed from the same text; no layout is scheduled here.
    offset->unit = parseCssLengthUnit(text);
    offset->number = parseCssLengthNumber(text);
}

CssLength UIWidget::getPositionOffset(std::string_view side) const
{
    if (side == "top")
        return m_top;
    if (side == "right")
        return m_right;
    if (side == "bottom")
        return m_bottom;
    if (side == "left")
        return m_left;
    // An unknown side gives a default-built length.
    return {};
}

void UIWidget::setTop(int offset)
{
    // Each side setter stores a pixel offset, schedules both a size update and a display relayout,
    // and lays out at once.
    m_top.unit = CssUnit::Px;
    m_top.number = offset;
    scheduleLayoutUpdate(PropSizeUpdatePending);
    scheduleLayoutUpdate(PropDisplayRelayoutPending);
    updateLayout();
}

void UIWidget::setRight(int offset)
{
    m_right.unit = CssUnit::Px;
    m_right.number = offset;
    scheduleLayoutUpdate(PropSizeUpdatePending);
    scheduleLayoutUpdate(PropDisplayRelayoutPending);
    updateLayout();
}

void UIWidget::setBottom(int offset)
{
    m_bottom.unit = CssUnit::Px;
    m_bottom.number = offset;
    scheduleLayoutUpdate(PropSizeUpdatePending);
    scheduleLayoutUpdate(PropDisplayRelayoutPending);
    updateLayout();
}

void UIWidget::setLeft(int offset)
{
    m_left.unit = CssUnit::Px;
    m_left.number = offset;
    scheduleLayoutUpdate(PropSizeUpdatePending);
    scheduleLayoutUpdate(PropDisplayRelayoutPending);
    updateLayout();
}

void UIWidget::setLineHeight(std::string_view text)
{
    m_lineHeight.unit = parseCssLengthUnit(text);
    m_lineHeight.number = parseCssLengthNumber(text);
    // computed starts as the raw number; stamp 0 and needsResolve mark the value to be resolved
    // again.
    m_lineHeight.computed = m_lineHeight.number;
    m_lineHeight.stamp = 0;
    m_lineHeight.needsResolve = true;
}

void UIWidget::addFlowStyleKeys(StyleKeyTable& table)
{
    constexpr StyleKeyPass Base = StyleKeyPass::Base;
    table.add("display", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        std::string word = key->valueAs<std::string>();
        stdext::tolower(word);
        const std::optional<DisplayType> display = parseDisplayType(word);
        // An unknown display throws, with the lower-cased word in the message and the key for its
        // place.
        if (!display)
            throw VTMLException(*key, fmt::format("Invalid display value '{}'", word));
        w.setDisplay(*display);
    });
    table.add("line-height", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setLineHeight(normalizedLength(key->valueAs<std::string>()));
    });
    table.add("position", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setPositionKind(parsePositionKind(key->valueAs<std::string>()));
    });
    // One handler serves all four sides: the key's tag is the side name that setPositionOffset
    // matches.
    const StyleKeyHandler positionOffset = [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setPositionOffset(key->tag(), normalizedLength(key->valueAs<std::string>()));
    };
    for (const std::string_view side : {"top", "right", "bottom", "left"})
        table.add(side, Base, positionOffset);
    table.add("float", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setFloat(parseFloatKind(key->valueAs<std::string>()));
    });
    table.add("clear", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setClear(parseClearKind(key->valueAs<std::string>()));
    });
    table.add("justify-items", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setJustifyItems(parseJustifyItems(key->valueAs<std::string>()));
    });
    table.add("overflow", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setOverflow(key->valueAs<std::string>());
    });
}
