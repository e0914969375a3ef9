// UIItem: a widget that shows one item with its stack count, remaining duration and charges written over
// it, tinted by the widget colour and mirrored as asked. The item may be shared with the map or other
// widgets; the widget sets its id, count, colour and shader in place, on the logic thread (the setters and
// the UI manager's pass before each frame), and its drawing only reads it.
//
// Threads: the logic thread; drawSelf while the foreground-UI pool is prepared, the logic thread waiting.
#pragma once

#include <memory>
#include <string>

#include "client/map/item.h"
#include "graphics/cached_text.h"
#include "ui/ui_widget.h"

class UIItem : public UIWidget
{
public:
    UIItem();
    static std::shared_ptr<UIItem> create() { return std::make_shared<UIItem>(); }

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(const std::string& name) override;
    bool hasShader() const override;
    void syncBeforeFrame() override;

    // 0 drops the item; else the held item takes the id, or a new one is made. "onItemChange" always.
    void setItemId(int id);
    // The held item's count or subtype; "onItemChange" also without an item.
    void setItemCount(int count);
    void setItemSubType(int subType) { setItemCount(subType); }
    // Holds that object itself (nil releases it); the display count returns to 0. "onItemChange".
    void setItem(const ItemPtr& item);
    void clearItem() { setItemId(0); }
    void setItemVisible(bool visible);
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    void setShowCount(bool show);
    void setShowDuration(bool show);
    void setShowCharges(bool show);
    // Shown instead of the item's own count while above 0.
    void setDisplayCount(int count);
    // 1 mirrors left-right, 2 top-bottom, anything else not at all.
    void setFlipDirection(uint8_t direction);

    int getItemId() const { return m_item ? static_cast<int>(m_item->getId()) : 0; }
    int getItemCount() const;
    int getItemSubType() const { return m_item ? m_item->getSubType() : 0; }
    int getItemCountOrSubType() const { return m_item ? m_item->getCountOrSubType() : 0; }
    const ItemPtr& getItem() const { return m_item; }
    bool isVirtual() const { return m_virtual; }
    bool isItemVisible() const { return m_itemVisible; }
    uint8_t getFlipDirection() const { return m_flipDirection; }

protected:
    void onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode) override;

private:
    void holdItem(ItemPtr item);
    void fireItemChange();
    void drawItemTexts(const Rect& rect);

    std::string m_shaderName;
    ItemPtr m_item;
    int m_itemId{0};
    bool m_virtual{false};
    bool m_itemVisible{true};
    bool m_showCount{true};
    bool m_showDuration{false};
    bool m_showCharges{false};
    bool m_frameSyncRequested{false};
    int m_displayCount{0};
    uint8_t m_flipDirection{0};
    // The texts' layouts, kept from frame to frame (drawing only).
    CachedText m_countText;
    CachedText m_durationText;
    CachedText m_chargesText;
    int m_shownCount{0};
};

using UIItemPtr = std::shared_ptr<UIItem>;
