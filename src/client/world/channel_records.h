// The NPC chat window's record as the protocol reads it and the scripts get it. A plain value; Lua thread only
// for the conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NpcChatWindowButton
{
    uint16_t id{0};
    std::string text;
};

struct NpcChatWindowData
{
    std::vector<uint32_t> npcIds;
    std::vector<NpcChatWindowButton> buttons;
};

// {npcIds = {id...}, buttons = {{id = , text = }...}}, both arrays in wire order.
int push_luavalue(const NpcChatWindowData& data);
