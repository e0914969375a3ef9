/*
 * Implements the item widget. Each setter stores its value, updates the held item in place where
 * one exists and marks the widget for repaint; changes to the item itself also call the script
 * field onItemChange. The first time an item is held, the widget registers with the UI manager's
 * frame sync, and syncBeforeFrame then copies the stored id and the widget colour onto the item
 * before each frame. drawSelf runs only for the foreground pool. It draws the background, the
 * image, the item at the size of its current animation frame, the count, duration and charges
 * texts, and then the border, icon and text.
 */
#include "client/widgets/ui_item.h"

#include "client/widgets/item_texts.h"
#include "client/widgets/thing_frame_draw.h"
#include "client/world/game_config.h"
#include "core/vtml_node.h"
#include "graphics/bitmap_font.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/font_manager.h"
#include "ui/ui_manager.h"
#include "ui/interface_repaint.h"

namespace {

// A background whose alpha is not above this is treated as invisible and is not drawn.
constexpr float MinBackgroundAlpha = 0.003f;
const Color CountTextColor(191, 191, 191, 255);

} // namespace

// Item widgets can be dragged unless a style or script turns this off.
UIItem::UIItem() { setProperty(PropDraggable, true); }

void UIItem::holdItem(ItemPtr item)
{
    m_item = std::move(item);
    // The frame-sync registration happens at most once per widget, because the flag is never
    // cleared. Dropping the item and holding a new one later does not register again. Holding null
    // only releases the current item.
    if (m_item && !m_frameSyncRequested) {
        m_frameSyncRequested = true;
        g_ui.requestFrameSync(std::static_pointer_cast<UIWidget>(shared_from_this()));
    }
}

void UIItem::fireItemChange()
{
    // The event key is built once and reused by every widget and every call.
    static const LuaEventKey itemChange("onItemChange");
    callLuaField(itemChange);
}

void UIItem::setItemId(int id)
{
    m_itemId = id;
    // A new id discards any display count that overrides the item's own count.
    m_displayCount = 0;
    if (id == 0) {
        m_item.reset();
    } else if (m_item) {
        // The held object gets the new id in place, so anything else holding the same item sees
        // the change too.
        m_item->setId(static_cast<uint32_t>(id));
    } else {
        // holdItem also registers the frame sync if this is the widget's first item.
        holdItem(Item::create(id));
    }
    // The stored shader name is reapplied, so a freshly created item gets the shader set earlier.
    if (m_item)
        m_item->setShader(m_shaderName);
    markForRepaint();
    fireItemChange();
}

void UIItem::setItemCount(int count)
{
    // Without an item the count is dropped, but the repaint and the event still happen.
    if (m_item)
        m_item->setCount(count);
    markForRepaint();
    fireItemChange();
}

void UIItem::setItem(const ItemPtr& item)
{
    holdItem(item);
    m_displayCount = 0;
    // With a null item m_itemId keeps its old value, while getItemId already reports 0.
    if (item)
        m_itemId = static_cast<int>(item->getId());
    markForRepaint();
    fireItemChange();
}

void UIItem::setItemVisible(bool visible)
{
    m_itemVisible = visible;
    markForRepaint();
}

void UIItem::setShowCount(bool show)
{
    m_showCount = show;
    markForRepaint();
}

void UIItem::setDisplayCount(int count)
{
    m_displayCount = count;
    markForRepaint();
}

void UIItem::setShowDuration(bool show)
{
    m_showDuration = show;
    markForRepaint();
}

void UIItem::setShowCharges(bool show)
{
    m_showCharges = show;
    markForRepaint();
}

void UIItem::setFlipDirection(uint8_t direction)
{
    m_flipDirection = direction;
    markForRepaint();
}

int UIItem::getItemCount() const
{
    if (!m_item)
        return 0;
    // A non-stackable item counts as 1, whatever its stored count. No item counts as 0.
    return m_item->isStackable() ? m_item->getCount() : 1;
}

void UIItem::setShader(const std::string& name)
{
    m_shaderName = name;
    if (m_item)
        m_item->setShader(name);
    markForRepaint();
}

// A shader name stored while no item is held does not count here.
bool UIItem::hasShader() const { return m_item && m_item->getShader() != nullptr; }

void UIItem::syncBeforeFrame()
{
    if (!m_item)
        return;
    // The stored id wins. If another holder of a shared item changed its id, it is set back before
    // the frame.
    if (m_item->getId() != static_cast<uint32_t>(m_itemId))
        m_item->setId(static_cast<uint32_t>(m_itemId));
    // Colours are compared as packed RGBA, so setColor runs only when the tint really changed.
    if (getColor().rgba() != m_item->getColor().rgba())
        m_item->setColor(getColor());
}

void UIItem::drawSelf(DrawPoolType drawPane)
{
    // Other panes, or a call with no pool being prepared, draw nothing.
    if (drawPane != DrawPoolType::FOREGROUND || !g_drawPool.getCurrentPool())
        return;
    if (getBackgroundColor().aF() > MinBackgroundAlpha)
        drawBackground(getRect());
    drawImage(getRect());

    if (m_itemVisible && m_item) {
        // The phase follows the clock: the interface keeps being prepared while an item shows.
        g_drawPool.getCurrentPool()->markTimedFrame();
        const int phase = m_item->calculateAnimationPhase();
        // The size is measured for the same patterns and phase that are drawn, so an animated item
        // is fitted frame by frame.
        const int size = widgetdraw::thingFrameSize(*m_item, m_item->getPatternX(), m_item->getPatternY(),
                                                    m_item->getPatternZ(), phase);
        // Flips other than the two mirrorings draw unmirrored.
        const uint8_t flip = m_flipDirection <= DrawPool::UpsideDown ? m_flipDirection : uint8_t{DrawPool::NoFlip};
        // The item is fitted inside the padding rect, while the texts below use the full rect.
        widgetdraw::drawThingInRect(*m_item, size, getPaddingRect(), flip);
        drawItemTexts(getRect());
    }

    // Border, icon and text come after the item so they are drawn on top of it.
    drawBorder(getRect());
    drawIcon(getRect());
    drawText(getRect());
}

namespace {

// Font, alignment and text are given on every call. The CachedText keeps its layout between
// frames.
void drawCached(CachedText& cached, const BitmapFontPtr& font, const std::string& text, const Rect& rect,
                const Color& color, Fw::AlignmentFlag align)
{
    cached.setFont(font);
    cached.setAlign(align);
    cached.setText(text);
    cached.draw(rect, color);
}

} // namespace

void UIItem::drawItemTexts(const Rect& rect)
{
    // The font is the configured item-count font, else the widget's own font. With neither, no
    // texts are drawn.
    BitmapFontPtr font = g_gameConfig.getItemCountFont();
    if (!font)
        font = getFontPtr();
    if (!font)
        return;

    // A display count above 0 overrides the item. Otherwise only stackable items give a count, and
    // others stay 0. Example: display 0 with a stack of 1 gives count 1, which is not shown, while
    // display 1 is shown.
    int count = 0;
    if (m_displayCount > 0)
        count = m_displayCount;
    else if (m_item->isStackable())
        count = m_item->getCount();
    if (m_showCount && (m_displayCount > 0 || count > 1)) {
        // The text is formatted again only when the count changed.
        if (count != m_shownCount || m_countText.getText().empty()) {
            m_shownCount = count;
            drawCached(m_countText, font, itemtexts::formatCount(count), rect, CountTextColor, Fw::AlignBottomRight);
        } else {
            drawCached(m_countText, font, m_countText.getText(), rect, CountTextColor, Fw::AlignBottomRight);
        }
    }

    if (m_showDuration) {
        // Duration is drawn bottom-left in white, and only while seconds remain.
        if (const uint32_t seconds = m_item->getDurationTime(); seconds > 0)
            drawCached(m_durationText, font, itemtexts::formatDuration(seconds), rect, Color::white, Fw::AlignBottomLeft);
    }
    if (m_showCharges) {
        if (const uint32_t charges = m_item->getCharges(); charges > 0) {
            // Charges sit top-left, moved 2 pixels right and down inside the rect.
            Rect moved = rect;
            moved.translate(2, 2);
            drawCached(m_chargesText, font, std::to_string(charges), moved, Color::white, Fw::AlignTopLeft);
        }
    }
}

void UIItem::onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode)
{
    // Tags are applied in the order they appear. An item-count before an item-id is lost when no
    // item is held yet, because the id then creates a fresh item. The item-visible, virtual and
    // always-show-count tags set fields directly, without a repaint or an event. The base style is
    // applied afterwards.
    for (const VTMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "item-id") {
            setItemId(node->valueAs<int>());
        } else if (tag == "item-count") {
            setItemCount(node->valueAs<int>());
        } else if (tag == "item-visible") {
            m_itemVisible = node->valueAs<bool>();
        } else if (tag == "virtual") {
            m_virtual = node->valueAs<bool>();
        } else if (tag == "always-show-count") {
            m_showCount = node->valueAs<bool>();
        } else if (tag == "flip-direction") {
            setFlipDirection(static_cast<uint8_t>(node->valueAs<int>()));
        }
    }
    UIWidget::onStyleApply(styleName, styleNode);
}
