// The imbuing window's and the imbuement tracker's records as the game protocol fills them from server
// messages, and their Lua tables for the g_game events. The parser owns each record for the duration of the
// event call; the conversions run on the logic thread (the Lua thread) only. Integers reach Lua with their
// full unsigned value.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class Item;

struct ImbuementSource
{
    std::shared_ptr<Item> item;
    std::string description;
};

struct ImbuementInfo
{
    uint32_t id = 0;
    std::string name;
    std::string description;
    std::string group;
    uint16_t imageId = 0;
    uint32_t duration = 0;
    bool premiumOnly = false;
    std::vector<ImbuementSource> sources;
    uint32_t cost = 0;
    uint8_t successRate = 0;
    uint32_t protectionCost = 0;
};

// An imbued slot of the window's item: the imbuement and the two values the server sends with it.
using ImbuedSlot = std::tuple<ImbuementInfo, uint32_t, uint32_t>;
// Keyed by the 0-based slot index; empty slots are absent.
using ImbuedSlots = std::map<uint8_t, ImbuedSlot>;

struct ImbuementTrackerSlot
{
    std::string name;
    uint16_t iconId = 0;
    uint32_t duration = 0;
    bool state = false;
};

struct ImbuementTrackerItem
{
    uint8_t slot = 0;
    uint8_t totalSlots = 0;
    std::shared_ptr<Item> item;
    // Keyed by the 0-based slot number; empty slots are absent.
    std::map<uint8_t, ImbuementTrackerSlot> slots;
};

int push_luavalue(const ImbuementInfo& info);
// `slots` holds slot number n at index n + 1, so an empty slot between active ones leaves a hole.
int push_luavalue(const ImbuementTrackerItem& tracked);
