#include "client/world/imbuement_records.h"

#include <string_view>

#include "client/map/item.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

namespace {

constexpr int ImbuementKeys = 11;
constexpr int TrackerItemKeys = 4;
constexpr int TrackerSlotKeys = 5;

template<typename T>
void setField(std::string_view key, const T& value)
{
    push_luavalue(value);
    g_lua.setField(key);
}

} // namespace

int push_luavalue(const ImbuementInfo& info)
{
    g_lua.createTable(0, ImbuementKeys);
    setField("id", info.id);
    setField("name", info.name);
    setField("description", info.description);
    setField("group", info.group);
    setField("imageId", info.imageId);
    setField("duration", info.duration);
    setField("premiumOnly", info.premiumOnly);
    g_lua.createTable(static_cast<int>(info.sources.size()), 0);
    for (size_t i = 0; i < info.sources.size(); ++i) {
        g_lua.createTable(0, 2);
        setField("item", info.sources[i].item);
        setField("description", info.sources[i].description);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField("sources");
    setField("cost", info.cost);
    setField("successRate", info.successRate);
    setField("protectionCost", info.protectionCost);
    return 1;
}

int push_luavalue(const ImbuementTrackerItem& tracked)
{
    g_lua.createTable(0, TrackerItemKeys);
    setField("slot", tracked.slot);
    setField("totalSlots", tracked.totalSlots);
    setField("item", tracked.item);
    g_lua.createTable(static_cast<int>(tracked.slots.size()), 0);
    for (const auto& [number, slot] : tracked.slots) {
        g_lua.createTable(0, TrackerSlotKeys);
        setField("id", number);
        setField("name", slot.name);
        setField("iconId", slot.iconId);
        setField("duration", slot.duration);
        setField("state", slot.state);
        g_lua.rawSeti(number + 1);
    }
    g_lua.setField("slots");
    return 1;
}
