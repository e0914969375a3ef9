/*
 * Keeps one container window's held items in step with the server's add, remove and update
 * messages. Container slots become page-relative indexes by subtracting the first index. After
 * each change the held items are renumbered so each carries its current slot position, and the
 * change goes to the container's Lua fields. A full page makes addItemAt call removeItemAt for its
 * last item, and a removal with a following item makes removeItemAt call addItemAt. The size
 * corrections around those calls leave each message changing the size by exactly one.
 */
#include "client/map/container.h"

#include <algorithm>

#include "client/map/item.h"
#include "core/logger.h"
#include "lua/lua_interface.h"

namespace {

constexpr int32_t OffMapX = 65535;
constexpr int32_t ContainerSlotBit = 0x40;

} // namespace

Container::Container(uint8_t id, uint8_t capacity, const ItemPtr& containerItem, const std::string& name,
                     bool hasParent, bool isUnlocked, bool hasPages, uint16_t containerSize, uint16_t firstIndex) :
    m_containerItem(containerItem),
    m_name(name),
    m_size(containerSize),
    m_firstIndex(firstIndex),
    m_id(id),
    m_capacity(capacity),
    m_hasParent(hasParent),
    m_unlocked(isUnlocked),
    m_hasPages(hasPages)
{}

ItemPtr Container::getItem(int slot) const
{
    if (slot < 0 || slot >= getItemsCount())
        return nullptr;
    return m_items[static_cast<size_t>(slot)];
}

Position Container::getSlotPosition(int slot) const
{
    // Slot 3 of container 2 gives (65535, 66, 3); the slot is cut to eight bits.
    return {OffMapX, ContainerSlotBit | m_id, static_cast<uint8_t>(slot)};
}

void Container::setOpenedItems(const std::vector<ItemPtr>& items)
{
    // Any items held before are dropped, not kept.
    m_items.assign(items.begin(), items.end());
    renumberItems();
}

void Container::markClosed()
{
    m_closed = true;
    callLuaField("onClose");
}

void Container::addItemAt(const ItemPtr& item, int slot)
{
    int index = slot - m_firstIndex;
    // Example with first index 20 and capacity 8: slot 29 gives index 9 and only counts. Slot 28
    // gives index 8 and is inserted at the end of the full page.
    if (m_hasPages && index > m_capacity) {
        // On a later page: only the count changes.
        changeSize(+1);
        callLuaField("onSizeChange", m_size);
        return;
    }

    if (getItemsCount() == m_capacity) {
        // The page is full: its last item leaves the view, but not the container.
        const uint16_t before = m_size;
        // The nested removal fires its own size and remove events; its size drop is undone below
        // so this add still counts one.
        removeItemAt(m_firstIndex + m_capacity - 1, nullptr);
        if (m_size != before)
            changeSize(+1);
    }

    if (index < 0)
        g_logger.traceError("slot not found");
    // With five items held, index 9 becomes 5 and the item is appended.
    index = std::clamp(index, 0, getItemsCount());
    m_items.insert(m_items.begin() + index, item);
    changeSize(+1);
    renumberItems();
    callLuaField("onSizeChange", m_size);
    callLuaField("onAddItem", index, item);
}

void Container::removeItemAt(int slot, const ItemPtr& lastItem)
{
    const int index = slot - m_firstIndex;
    if (m_hasPages && index >= getItemsCount()) {
        changeSize(-1);
        callLuaField("onSizeChange", m_size);
        return;
    }
    if (index < 0 || index >= getItemsCount()) {
        g_logger.traceError("slot not found");
        return;
    }

    const ItemPtr removed = m_items[static_cast<size_t>(index)];
    m_items.erase(m_items.begin() + index);

    if (lastItem) {
        // The next page's first item moves into view; the container's count does not grow by it.
        const uint16_t before = m_size;
        // Goes to the page's end, where the erase left room; its add events fire before this
        // removal's events.
        addItemAt(lastItem, m_firstIndex + m_capacity - 1);
        if (m_size != before)
            changeSize(-1);
    }

    changeSize(-1);
    renumberItems();
    callLuaField("onSizeChange", m_size);
    callLuaField("onRemoveItem", index, removed);
}

void Container::updateItemAt(int slot, const ItemPtr& item)
{
    const int index = slot - m_firstIndex;
    if (index < 0 || index >= getItemsCount()) {
        g_logger.traceError("slot not found");
        return;
    }
    const ItemPtr old = m_items[static_cast<size_t>(index)];
    m_items[static_cast<size_t>(index)] = item;
    item->setPosition(getSlotPosition(index), 0);
    callLuaField("onUpdateItem", index, item, old);
}

void Container::renumberItems()
{
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setPosition(getSlotPosition(static_cast<int>(i)), 0);
}

// Size 0 with delta -1 stays 0; 65535 with +1 stays 65535.
void Container::changeSize(int delta)
{
    // A server whose count disagrees with what it sends must not wrap the size around.
    m_size = static_cast<uint16_t>(std::clamp(m_size + delta, 0, 0xFFFF));
}
