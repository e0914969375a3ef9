// The forge's records as the game protocol fills them from server messages, and their Lua tables for the
// g_game events. The parser owns each record for the duration of the event call; the conversions run on the
// logic thread (the Lua thread) only. Integers reach Lua with their full unsigned value; a field the wire
// does not carry stays 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ForgeTierPrice
{
    uint8_t tier = 0;
    uint64_t price = 0;
};

struct ForgeClassPrices
{
    uint8_t classId = 0;
    std::vector<ForgeTierPrice> tiers;
};

struct ForgeFusionGrade
{
    uint8_t tier = 0;
    uint8_t exaltedCores = 0;
};

struct ForgeData
{
    std::vector<ForgeClassPrices> classPrices;
    std::vector<ForgeFusionGrade> fusionGrades;
    std::vector<ForgeTierPrice> convergenceFusionPrices;
    std::vector<ForgeTierPrice> convergenceTransferPrices;
    uint8_t dustPercent = 0;
    uint8_t dustToSliver = 0;
    uint8_t sliverToCore = 0;
    uint8_t dustPercentUpgrade = 0;
    uint16_t maxDustLevel = 0;
    uint16_t maxDustCap = 0;
    uint8_t normalDustFusion = 0;
    uint8_t convergenceDustFusion = 0;
    uint8_t normalDustTransfer = 0;
    uint8_t convergenceDustTransfer = 0;
    uint8_t fusionChanceBase = 0;
    uint8_t fusionChanceImproved = 0;
    uint8_t fusionReduceTierLoss = 0;
    // Also decides whether the two convergence dust keys reach Lua.
    bool hasConvergence = false;
};

struct ForgeItem
{
    uint16_t id = 0;
    uint8_t tier = 0;
    uint16_t count = 0;
};

struct ForgeTransfer
{
    std::vector<ForgeItem> donors;
    std::vector<ForgeItem> receivers;
};

struct ForgeOpenData
{
    std::vector<ForgeItem> fusionItems;
    std::vector<std::vector<ForgeItem>> convergenceFusion;
    std::vector<ForgeTransfer> transfers;
    std::vector<ForgeTransfer> convergenceTransfers;
    uint16_t dustLevel = 0;
};

struct ForgeResultData
{
    uint8_t actionType = 0;
    bool convergence = false;
    bool success = false;
    uint16_t leftItemId = 0;
    uint8_t leftTier = 0;
    uint16_t rightItemId = 0;
    uint8_t rightTier = 0;
    uint8_t bonus = 0;
    uint8_t coreCount = 0;
};

struct ForgeHistoryEntry
{
    uint32_t createdAt = 0;
    uint8_t actionType = 0;
    std::string description;
    uint8_t bonus = 0;
};

int push_luavalue(const ForgeTierPrice& price);
int push_luavalue(const ForgeData& data);
int push_luavalue(const ForgeItem& item);
int push_luavalue(const ForgeTransfer& transfer);
int push_luavalue(const ForgeOpenData& data);
int push_luavalue(const ForgeResultData& result);
int push_luavalue(const ForgeHistoryEntry& entry);
