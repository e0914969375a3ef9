// The store's and the reward wall's records as the game protocol fills them from server messages, and their
// Lua tables for the g_game events. The parser owns each record for the duration of the event call; the
// conversions run on the logic thread (the Lua thread) only. Integers reach Lua with their full unsigned
// value; a field a layout does not read stays 0, false or empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct StoreCategory
{
    std::string name;
    // Filled only for a top-level entry of the delivered list; a sub-category never nests further.
    std::vector<StoreCategory> subCategories;
    uint8_t state = 0;
    std::vector<std::string> icons;
    // Empty for a top-level category.
    std::string parent;
};

struct StoreBanner
{
    std::string image;
    uint8_t bannerType = 0;
    uint32_t offerId = 0;
    uint8_t unknownByte1 = 0;
    uint8_t unknownByte2 = 0;
};

// An offer as the home page shows it.
struct StoreHomeOffer
{
    std::string name;
    uint8_t unknownByte = 0;
    uint32_t id = 0;
    uint16_t unknownU16 = 0;
    uint32_t price = 0;
    uint8_t coinType = 0;
    uint16_t disabledReasonIndex = 0;
    uint8_t unknownByte2 = 0;
    uint8_t type = 0;
    std::string icon;
    uint16_t mountClientId = 0;
    uint16_t itemType = 0;
    uint16_t sexId = 0;
    uint8_t lookHead = 0;
    uint8_t lookBody = 0;
    uint8_t lookLegs = 0;
    uint8_t lookFeet = 0;
    uint8_t tryOnType = 0;
    uint16_t collection = 0;
    uint16_t popularityScore = 0;
    uint32_t stateNewUntil = 0;
    uint8_t userConfiguration = 0;
    uint16_t productsCapacity = 0;
};

// One purchasable variant of an offer. The last four fields come from the older layout only.
struct StoreSubOffer
{
    uint32_t id = 0;
    uint16_t count = 0;
    uint32_t price = 0;
    uint8_t coinType = 0;
    bool disabled = false;
    uint16_t disabledReason = 0;
    uint16_t reasonIdDisable = 0;
    uint8_t state = 0;
    uint32_t validUntil = 0;
    uint32_t basePrice = 0;
    std::string name;
    std::string description;
    std::vector<std::string> icons;
    std::string parent;
};

struct StoreOffer
{
    std::string name;
    std::vector<StoreSubOffer> subOffers;
    bool configurable = false;
    std::string description;
    uint32_t id = 0;
    uint32_t price = 0;
    uint8_t state = 0;
    uint32_t stateNewUntil = 0;
    uint32_t basePrice = 0;
    bool disabled = false;
    std::string reasonIdDisable;
    uint8_t type = 0;
    std::string icon;
    uint16_t mountId = 0;
    uint16_t itemId = 0;
    uint16_t outfitId = 0;
    uint8_t sex = 0;
    uint16_t maleOutfitId = 0;
    uint16_t femaleOutfitId = 0;
    uint8_t outfitHead = 0;
    uint8_t outfitBody = 0;
    uint8_t outfitLegs = 0;
    uint8_t outfitFeet = 0;
    uint8_t tryOnType = 0;
    uint16_t collection = 0;
    uint16_t popularityScore = 0;
    uint16_t productsCapacity = 0;
};

// One page of offers, read with the home layout or the products layout (the older layout has no home page,
// whatever the page's name). The layout decides which offer list, and whether the banners, the scripts get.
struct StoreOffers
{
    bool homeLayout = false;
    std::string categoryName;
    uint32_t redirectId = 0;
    std::vector<std::string> menuFilter;
    std::vector<std::string> disableReasons;
    std::vector<StoreHomeOffer> homeOffers;
    std::vector<StoreOffer> offers;
    std::vector<StoreBanner> banners;
    uint8_t bannerDelay = 0;
    bool tooManyResults = false;
};

// The offer kinds whose fields differ on the wire and in the tables.
enum StoreOfferType : uint8_t
{
    StoreOfferIcon = 0,
    StoreOfferMount = 1,
    StoreOfferOutfit = 2,
    StoreOfferItem = 3,
    StoreOfferHireling = 4,
};

// The page names with layouts of their own; compared byte for byte.
inline constexpr std::string_view StoreHomeCategory = "Home";
inline constexpr std::string_view StoreSearchCategory = "Search";

struct DailyRewardSelectableItem
{
    uint16_t itemId = 0;
    std::string name;
    uint32_t weight = 0;
};

struct DailyRewardBundleItem
{
    uint8_t bundleType = 0;
    uint16_t itemId = 0;
    std::string name;
    uint8_t count = 0;
};

// One day's free or premium reward.
struct DailyRewardBundle
{
    uint8_t redeemMode = 0;
    uint8_t itemsToSelect = 0;
    std::vector<DailyRewardSelectableItem> selectableItems;
    std::vector<DailyRewardBundleItem> bundleItems;
};

struct DailyRewardBonus
{
    std::string name;
    uint8_t id = 0;
};

// The reward wall's content: one free and one premium bundle per day.
struct DailyRewardData
{
    uint8_t days = 0;
    std::vector<DailyRewardBundle> freeRewards;
    std::vector<DailyRewardBundle> premiumRewards;
    std::vector<DailyRewardBonus> bonuses;
    uint8_t maxUnlockableDragons = 0;
};

// The offer and sub-offer tables follow the client version at the time of the call.
int push_luavalue(const StoreCategory& category);
int push_luavalue(const StoreOffers& page);
int push_luavalue(const StoreHomeOffer& offer);
int push_luavalue(const StoreOffer& offer);
int push_luavalue(const StoreSubOffer& subOffer);
int push_luavalue(const DailyRewardBundle& bundle);
int push_luavalue(const DailyRewardData& data);
