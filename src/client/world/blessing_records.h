// The blessings dialog as the server sends it (0x9B) and as scripts receive it in g_game.onUpdateBlessDialog:
// a keyed Lua table whose blessing and log lists are arrays in wire order. Plain values; Lua thread only for
// the conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BlessEntry
{
    uint16_t blessBitwise{0};
    uint8_t playerBlessCount{0};
    uint8_t store{0};
};

struct BlessLogEntry
{
    uint32_t timestamp{0};
    uint8_t colorMessage{0};
    std::string historyMessage;
};

struct BlessDialogData
{
    uint8_t totalBless{0};
    std::vector<BlessEntry> blesses;
    uint8_t premium{0};
    uint8_t promotion{0};
    uint8_t pvpMinXpLoss{0};
    uint8_t pvpMaxXpLoss{0};
    uint8_t pveExpLoss{0};
    uint8_t equipPvpLoss{0};
    uint8_t equipPveLoss{0};
    uint8_t skull{0};
    uint8_t aol{0};
    std::vector<BlessLogEntry> logs;
};

// The record's twelve keys; the blessing and log tables are built inline.
int push_luavalue(const BlessDialogData& data);
