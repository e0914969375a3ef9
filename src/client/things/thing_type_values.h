// The small value types of thing types: categories, dat attributes, the default mouse action and the light,
// market and NPC trade records. Plain values, copied freely; any thread.
#pragma once

#include <cstdint>
#include <string>

// Also the loading order of the dat reader and the index of the manager's type lists.
enum ThingCategory : uint8_t
{
    ThingCategoryItem = 0,
    ThingCategoryCreature = 1,
    ThingCategoryEffect = 2,
    ThingCategoryMissile = 3,
    // The null type's category: never loaded.
    ThingInvalidCategory = 4,
    ThingLastCategory = ThingInvalidCategory,
};

// Dat attribute numbers after the per-version remapping; 255 ends an entry's attribute list.
enum ThingAttr : uint8_t
{
    ThingAttrGround = 0,
    ThingAttrGroundBorder = 1,
    ThingAttrOnBottom = 2,
    ThingAttrOnTop = 3,
    ThingAttrContainer = 4,
    ThingAttrStackable = 5,
    ThingAttrForceUse = 6,
    ThingAttrMultiUse = 7,
    ThingAttrWritable = 8,
    ThingAttrWritableOnce = 9,
    ThingAttrFluidContainer = 10,
    ThingAttrSplash = 11,
    ThingAttrNotWalkable = 12,
    ThingAttrNotMoveable = 13,
    ThingAttrBlockProjectile = 14,
    ThingAttrNotPathable = 15,
    ThingAttrPickupable = 16,
    ThingAttrHangable = 17,
    ThingAttrHookSouth = 18,
    ThingAttrHookEast = 19,
    ThingAttrRotateable = 20,
    ThingAttrLight = 21,
    ThingAttrDontHide = 22,
    ThingAttrTranslucent = 23,
    ThingAttrDisplacement = 24,
    ThingAttrElevation = 25,
    ThingAttrLyingCorpse = 26,
    ThingAttrAnimateAlways = 27,
    ThingAttrMinimapColor = 28,
    ThingAttrLensHelp = 29,
    ThingAttrFullGround = 30,
    ThingAttrLook = 31,
    ThingAttrCloth = 32,
    ThingAttrMarket = 33,
    ThingAttrUsable = 34,
    ThingAttrWrapable = 35,
    ThingAttrUnwrapable = 36,
    ThingAttrTopEffect = 37,
    ThingAttrWearOut = 39,
    ThingAttrClockExpire = 40,
    ThingAttrExpire = 41,
    ThingAttrExpireStop = 42,
    ThingAttrPodium = 43,
    ThingAttrDecoKit = 44,
    ThingAttrDefaultAction = 251,
    ThingAttrFloorChange = 252,
    // Consumed: no flag and no payload.
    ThingAttrNoMoveAnimation = 253,
    ThingAttrChargeable = 254,
    ThingLastAttr = 255,
};

// The default mouse action of a type; the numbering of the appearances schema.
enum PLAYER_ACTION : uint8_t
{
    PLAYER_ACTION_NONE = 0,
    PLAYER_ACTION_LOOK = 1,
    PLAYER_ACTION_USE = 2,
    PLAYER_ACTION_OPEN = 3,
    PLAYER_ACTION_AUTOWALK_HIGHLIGHT = 4,
};

struct Light
{
    uint8_t intensity = 0;
    // An 8-bit palette index.
    uint8_t color = 215;

    bool operator==(const Light&) const = default;
};

struct MarketData
{
    std::string name;
    uint8_t category = 0;
    uint16_t requiredLevel = 0;
    // A bit mask of professions.
    uint16_t restrictVocation = 0;
    uint16_t showAs = 0;
    uint16_t tradeAs = 0;

    bool operator==(const MarketData&) const = default;
};

struct NPCData
{
    std::string name;
    std::string location;
    uint32_t salePrice = 0;
    uint32_t buyPrice = 0;
    uint32_t currencyObjectTypeId = 0;
    std::string currencyQuestFlagDisplayName;

    bool operator==(const NPCData&) const = default;
};
