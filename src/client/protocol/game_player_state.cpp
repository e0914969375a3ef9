// The game's events for the local player's inventory slots and a merchant's goods: `Game` operations
// (client/world/game.h) that need the local player.
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_interface.h"

namespace {

// Items in inventory slots carry x 65535 and the slot as y.
constexpr int InventoryPositionX = 65535;

} // namespace

int push_luavalue(const Game::GoodsEntry& entry)
{
    g_lua.createTable(2, 0);
    push_luavalue(entry.item);
    g_lua.rawSeti(1);
    g_lua.pushInteger(entry.count);
    g_lua.rawSeti(2);
    return 1;
}

void Game::processInventoryChange(int slot, const std::shared_ptr<Item>& item)
{
    if (item)
        item->setPosition(Position(InventoryPositionX, slot, 0), 0);
    if (m_localPlayer)
        m_localPlayer->setInventoryItem(static_cast<Vtr::InventorySlot>(slot), item);
}

void Game::processPlayerGoods(uint64_t money, const std::vector<GoodsEntry>& goods)
{
    tellGameScripts("onPlayerGoods", money, goods);
}
