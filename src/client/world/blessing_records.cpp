#include "client/world/blessing_records.h"

#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

namespace {

template<typename T>
void setField(const char* key, const T& value)
{
    push_luavalue(value);
    g_lua.setField(key);
}

void pushBless(const BlessEntry& bless)
{
    g_lua.createTable(0, 3);
    setField("blessBitwise", bless.blessBitwise);
    setField("playerBlessCount", bless.playerBlessCount);
    setField("store", bless.store);
}

void pushLog(const BlessLogEntry& log)
{
    g_lua.createTable(0, 3);
    setField("timestamp", log.timestamp);
    setField("colorMessage", log.colorMessage);
    setField("historyMessage", log.historyMessage);
}

} // namespace

int push_luavalue(const BlessDialogData& data)
{
    g_lua.createTable(0, 12);
    setField("totalBless", data.totalBless);
    g_lua.createTable(static_cast<int>(data.blesses.size()), 0);
    for (size_t i = 0; i < data.blesses.size(); ++i) {
        pushBless(data.blesses[i]);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField("blesses");
    setField("premium", data.premium);
    setField("promotion", data.promotion);
    setField("pvpMinXpLoss", data.pvpMinXpLoss);
    setField("pvpMaxXpLoss", data.pvpMaxXpLoss);
    setField("pveExpLoss", data.pveExpLoss);
    setField("equipPvpLoss", data.equipPvpLoss);
    setField("equipPveLoss", data.equipPveLoss);
    setField("skull", data.skull);
    setField("aol", data.aol);
    g_lua.createTable(static_cast<int>(data.logs.size()), 0);
    for (size_t i = 0; i < data.logs.size(); ++i) {
        pushLog(data.logs[i]);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField("logs");
    return 1;
}
