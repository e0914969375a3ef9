/*
 * Builds the Lua tables of the imbuement records. Each conversion leaves one table on the Lua
 * stack and returns 1. A nested array is built on top of its parent table, each element is moved
 * into it with rawSeti, and the array goes into the parent with setField before the parent's next
 * field is set.
 */
#include "client/world/imbuement_records.h"

#include <string_view>

#include "client/map/item.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

namespace {

// Each hint is the count of keys set on that table: 11 for an imbuement, 4 for a tracked item and
// 5 for a tracker slot.
constexpr int ImbuementKeys = 11;
constexpr int TrackerItemKeys = 4;
constexpr int TrackerSlotKeys = 5;

} // namespace

int push_luavalue(const ImbuementInfo& info)
{
    g_lua.createTable(0, ImbuementKeys);
    setTableField("id", info.id);
    setTableField("name", info.name);
    setTableField("description", info.description);
    setTableField("group", info.group);
    setTableField("imageId", info.imageId);
    setTableField("duration", info.duration);
    setTableField("premiumOnly", info.premiumOnly);
    g_lua.createTable(static_cast<int>(info.sources.size()), 0);
    for (size_t i = 0; i < info.sources.size(); ++i) {
        g_lua.createTable(0, 2);
        setTableField("item", info.sources[i].item);
        setTableField("description", info.sources[i].description);
        // Lua arrays start at 1, so source i lands at index i + 1, and an empty sources vector
        // gives an empty table.
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField("sources");
    setTableField("cost", info.cost);
    setTableField("successRate", info.successRate);
    setTableField("protectionCost", info.protectionCost);
    return 1;
}

int push_luavalue(const ImbuementTrackerItem& tracked)
{
    g_lua.createTable(0, TrackerItemKeys);
    setTableField("slot", tracked.slot);
    setTableField("totalSlots", tracked.totalSlots);
    setTableField("item", tracked.item);
    g_lua.createTable(static_cast<int>(tracked.slots.size()), 0);
    for (const auto& [number, slot] : tracked.slots) {
        g_lua.createTable(0, TrackerSlotKeys);
        setTableField("id", number);
        setTableField("name", slot.name);
        setTableField("iconId", slot.iconId);
        setTableField("duration", slot.duration);
        setTableField("state", slot.state);
        g_lua.rawSeti(number + 1);
    }
    g_lua.setField("slots");
    return 1;
}
