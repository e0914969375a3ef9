// One open container window: the server's id for it, the item that was opened, its title and flags, and
// the items of the page the client holds (all of them when the container is not paged; `size` counts every
// item of every page). Each held item carries the slot position (65535, 0x40 | id, index). Every change is
// reported to the container's own Lua fields ("onAddItem", "onRemoveItem", "onUpdateItem", "onSizeChange",
// and "onOpen"/"onClose" from the game). Held by shared pointer by the game's container table and by
// scripts; logic thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/world/position.h"
#include "lua/lua_object.h"

class Item;
using ItemPtr = std::shared_ptr<Item>;

class Container : public LuaObject
{
public:
    Container(uint8_t id, uint8_t capacity, const ItemPtr& containerItem, const std::string& name, bool hasParent,
              bool isUnlocked, bool hasPages, uint16_t containerSize, uint16_t firstIndex);

    // The item at a page-relative index; null outside the held items.
    ItemPtr getItem(int slot) const;
    std::vector<ItemPtr> getItems() const { return {m_items.begin(), m_items.end()}; }
    int getItemsCount() const { return static_cast<int>(m_items.size()); }
    // (65535, 0x40 | id, slot): how the protocol addresses a slot of this container.
    Position getSlotPosition(int slot) const;
    const std::string& getName() const { return m_name; }
    uint8_t getId() const { return m_id; }
    uint8_t getCapacity() const { return m_capacity; }
    const ItemPtr& getContainerItem() const { return m_containerItem; }
    bool hasParent() const { return m_hasParent; }
    bool isClosed() const { return m_closed; }
    bool isUnlocked() const { return m_unlocked; }
    bool hasPages() const { return m_hasPages; }
    uint16_t getSize() const { return m_size; }
    uint16_t getFirstIndex() const { return m_firstIndex; }

    // The game's side (client/protocol/game_containers.cpp). Slots are container slots (page start
    // included); the Lua events get page-relative indexes.
    // Appends the items the open message carried and gives each its slot position; no events.
    void setOpenedItems(const std::vector<ItemPtr>& items);
    // Marks the container closed and calls "onClose".
    void markClosed();
    // An add that names no insertion point on the page is clamped to it; a negative index is also logged.
    void addItemAt(const ItemPtr& item, int slot);
    void updateItemAt(int slot, const ItemPtr& item);
    // lastItem: the next page's first item moving into view; may be null.
    void removeItemAt(int slot, const ItemPtr& lastItem);

private:
    void renumberItems();
    void changeSize(int delta);

    std::deque<ItemPtr> m_items;
    ItemPtr m_containerItem;
    std::string m_name;
    uint16_t m_size;
    uint16_t m_firstIndex;
    uint8_t m_id;
    uint8_t m_capacity;
    bool m_hasParent;
    bool m_unlocked;
    bool m_hasPages;
    bool m_closed{false};
};

using ContainerPtr = std::shared_ptr<Container>;
