#include "client/world/channel_records.h"

#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

// Pushes one table; the button list is built inline as an array of {id, text} tables.
int push_luavalue(const NpcChatWindowData& data)
{
    g_lua.createTable(0, 2);
    setTableField("npcIds", data.npcIds);
    g_lua.createTable(static_cast<int>(data.buttons.size()), 0);
    int index = 0;
    for (const NpcChatWindowButton& button : data.buttons) {
        g_lua.createTable(0, 2);
        setTableField("id", button.id);
        setTableField("text", button.text);
        // The pre-increment puts the first button at index 1.
        g_lua.rawSeti(++index);
    }
    g_lua.setField("buttons");
    return 1;
}
