/*
 * Builds the blessings dialog as one Lua table on the stack. Scalar fields are stored by key, and
 * the blessings and logs become 1-based arrays under "blesses" and "logs". Each helper leaves one
 * entry table on top, and the loop stores it into the array below.
 */
#include "client/world/blessing_records.h"

#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

namespace {

void pushBless(const BlessEntry& bless)
{
    // The entry table stays on top of the stack, so the caller's rawSeti can move it into the
    // array.
    g_lua.createTable(0, 3);
    setTableField("blessBitwise", bless.blessBitwise);
    setTableField("playerBlessCount", bless.playerBlessCount);
    setTableField("store", bless.store);
}

void pushLog(const BlessLogEntry& log)
{
    g_lua.createTable(0, 3);
    setTableField("timestamp", log.timestamp);
    setTableField("colorMessage", log.colorMessage);
    setTableField("historyMessage", log.historyMessage);
}

} // namespace

int push_luavalue(const BlessDialogData& data)
{
    g_lua.createTable(0, 12);
    setTableField("totalBless", data.totalBless);
    // Entry i goes to index i + 1, so the first blessing is blesses[1]; an empty vector gives an
    // empty table.
    g_lua.createTable(static_cast<int>(data.blesses.size()), 0);
    for (size_t i = 0; i < data.blesses.size(); ++i) {
        pushBless(data.blesses[i]);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    // Pops the finished array into the dialog table under "blesses".
    g_lua.setField("blesses");
    setTableField("premium", data.premium);
    setTableField("promotion", data.promotion);
    setTableField("pvpMinXpLoss", data.pvpMinXpLoss);
    setTableField("pvpMaxXpLoss", data.pvpMaxXpLoss);
    setTableField("pveExpLoss", data.pveExpLoss);
    setTableField("equipPvpLoss", data.equipPvpLoss);
    setTableField("equipPveLoss", data.equipPveLoss);
    setTableField("skull", data.skull);
    setTableField("aol", data.aol);
    g_lua.createTable(static_cast<int>(data.logs.size()), 0);
    for (size_t i = 0; i < data.logs.size(); ++i) {
        pushLog(data.logs[i]);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField("logs");
    // Only the dialog table is left on the stack.
    return 1;
}
