/*
 * Builds the Lua tables of the store and daily-reward records. Each conversion leaves one table on
 * the Lua stack and returns 1. Which keys a table gets depends on the record's own flags and type.
 * For offers and sub-offers it also depends on g_game's client version, read at each conversion,
 * so the same record converts differently below and from 1310.
 */
#include "client/world/store_records.h"

#include "client/world/game.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

namespace {

// From this client version offers carry a configurable flag instead of their own price and texts.
constexpr uint16_t ConfigurableOfferVersion = 1310;

// Key-count hints of the tables: records with few optional keys.
constexpr int HomeOfferKeys = 16;
// A hint only: a hireling offer below 1310 can get 22 keys, and Lua grows the table as needed.
constexpr int OfferKeys = 20;
// 14 is the most a sub-offer gets: a disabled, state-2 sub-offer below 1310.
constexpr int SubOfferKeys = 14;

// Leaves the banner table on the stack for the caller to store in the banners array.
void pushBanner(const StoreBanner& banner)
{
    g_lua.createTable(0, 5);
    setTableField("image", banner.image);
    setTableField("bannerType", banner.bannerType);
    setTableField("offerId", banner.offerId);
    setTableField("unknownByte1", banner.unknownByte1);
    setTableField("unknownByte2", banner.unknownByte2);
}

// Sets the four colour keys on the offer table at the top of the stack; used by both outfit and
// hireling offers.
void setOutfitColours(const StoreOffer& offer)
{
    setTableField("outfitHead", offer.outfitHead);
    setTableField("outfitBody", offer.outfitBody);
    setTableField("outfitLegs", offer.outfitLegs);
    setTableField("outfitFeet", offer.outfitFeet);
}

} // namespace

int push_luavalue(const StoreCategory& category)
{
    // A category with a parent gets the parent key and an empty subCategories table. One without a
    // parent gets no parent key and its own subCategories.
    const bool hasParent = !category.parent.empty();
    g_lua.createTable(0, 5);
    setTableField("name", category.name);
    if (hasParent)
        setTableField("parent", category.parent);
    setTableField("state", category.state);
    setTableField("icons", category.icons);
    if (hasParent)
        g_lua.newTable();
    else
        push_luavalue(category.subCategories);
    g_lua.setField("subCategories");
    return 1;
}

int push_luavalue(const StoreOffers& page)
{
    // A home page's offers are the home-offer records, plus banners and bannerDelay. Any other
    // page uses the plain offers and gets neither.
    const bool home = page.homeLayout;
    g_lua.createTable(0, 7);
    setTableField("categoryName", page.categoryName);
    setTableField("redirectId", page.redirectId);
    setTableField("menuFilter", page.menuFilter);
    setTableField("disableReasons", page.disableReasons);
    if (home)
        setTableField("offers", page.homeOffers);
    else
        setTableField("offers", page.offers);
    if (home) {
        g_lua.createTable(static_cast<int>(page.banners.size()), 0);
        for (size_t i = 0; i < page.banners.size(); ++i) {
            pushBanner(page.banners[i]);
            g_lua.rawSeti(static_cast<int>(i + 1));
        }
        g_lua.setField("banners");
        setTableField("bannerDelay", page.bannerDelay);
    }
    // tooManyResults appears only on the search page, which is told apart by its category name.
    if (page.categoryName == StoreSearchCategory)
        setTableField("tooManyResults", page.tooManyResults);
    return 1;
}

int push_luavalue(const StoreHomeOffer& offer)
{
    g_lua.createTable(0, HomeOfferKeys);
    setTableField("name", offer.name);
    setTableField("unknownByte", offer.unknownByte);
    setTableField("id", offer.id);
    setTableField("unknownU16", offer.unknownU16);
    setTableField("price", offer.price);
    setTableField("coinType", offer.coinType);
    setTableField("disabledReasonIndex", offer.disabledReasonIndex);
    setTableField("unknownByte2", offer.unknownByte2);
    setTableField("type", offer.type);
    // Only these four types add keys of their own. An outfit offer's colours go in a nested outfit
    // table, unlike push_luavalue(StoreOffer), which puts them on the offer itself.
    switch (offer.type) {
    case StoreOfferIcon: setTableField("icon", offer.icon); break;
    case StoreOfferMount: setTableField("mountClientId", offer.mountClientId); break;
    case StoreOfferItem: setTableField("itemType", offer.itemType); break;
    case StoreOfferOutfit:
        setTableField("sexId", offer.sexId);
        g_lua.createTable(0, 4);
        setTableField("lookHead", offer.lookHead);
        setTableField("lookBody", offer.lookBody);
        setTableField("lookLegs", offer.lookLegs);
        setTableField("lookFeet", offer.lookFeet);
        g_lua.setField("outfit");
        break;
    default: break;
    }
    setTableField("tryOnType", offer.tryOnType);
    setTableField("collection", offer.collection);
    setTableField("popularityScore", offer.popularityScore);
    setTableField("stateNewUntil", offer.stateNewUntil);
    setTableField("userConfiguration", offer.userConfiguration);
    setTableField("productsCapacity", offer.productsCapacity);
    return 1;
}

int push_luavalue(const StoreOffer& offer)
{
    g_lua.createTable(0, OfferKeys);
    setTableField("name", offer.name);
    setTableField("subOffers", offer.subOffers);
    // From 1310 the offer carries only configurable besides the shared keys, with no id, price or
    // description.
    if (g_game.getClientVersion() >= ConfigurableOfferVersion) {
        setTableField("configurable", offer.configurable);
    } else {
        setTableField("description", offer.description);
        setTableField("id", offer.id);
        setTableField("price", offer.price);
        setTableField("state", offer.state);
        setTableField("stateNewUntil", offer.stateNewUntil);
        setTableField("basePrice", offer.basePrice);
        setTableField("disabled", offer.disabled);
        if (offer.disabled)
            setTableField("reasonIdDisable", offer.reasonIdDisable);
    }
    setTableField("type", offer.type);
    switch (offer.type) {
    case StoreOfferIcon: setTableField("icon", offer.icon); break;
    case StoreOfferMount: setTableField("mountId", offer.mountId); break;
    case StoreOfferItem: setTableField("itemId", offer.itemId); break;
    case StoreOfferOutfit:
        setTableField("outfitId", offer.outfitId);
        setOutfitColours(offer);
        break;
    case StoreOfferHireling:
        setTableField("sex", offer.sex);
        setTableField("maleOutfitId", offer.maleOutfitId);
        setTableField("femaleOutfitId", offer.femaleOutfitId);
        setOutfitColours(offer);
        break;
    default: break;
    }
    setTableField("tryOnType", offer.tryOnType);
    setTableField("collection", offer.collection);
    setTableField("popularityScore", offer.popularityScore);
    // Set for every version, so a 1310 table also has stateNewUntil; below 1310 this writes the
    // same value again to the key set above.
    setTableField("stateNewUntil", offer.stateNewUntil);
    setTableField("productsCapacity", offer.productsCapacity);
    return 1;
}

int push_luavalue(const StoreSubOffer& subOffer)
{
    g_lua.createTable(0, SubOfferKeys);
    setTableField("id", subOffer.id);
    setTableField("count", subOffer.count);
    setTableField("price", subOffer.price);
    setTableField("coinType", subOffer.coinType);
    setTableField("disabled", subOffer.disabled);
    // The reason keys appear only for a disabled sub-offer, and validUntil with basePrice only for
    // state 2.
    if (subOffer.disabled) {
        setTableField("disabledReason", subOffer.disabledReason);
        setTableField("reasonIdDisable", subOffer.reasonIdDisable);
    }
    setTableField("state", subOffer.state);
    if (subOffer.state == 2) {
        setTableField("validUntil", subOffer.validUntil);
        setTableField("basePrice", subOffer.basePrice);
    }
    // From 1310 the table ends here, without the four text keys. A state-2 sub-offer at 1300 gets
    // validUntil, basePrice and all four text keys.
    if (g_game.getClientVersion() >= ConfigurableOfferVersion)
        return 1;
    setTableField("name", subOffer.name);
    setTableField("description", subOffer.description);
    setTableField("icons", subOffer.icons);
    setTableField("parent", subOffer.parent);
    return 1;
}

// redeemMode and itemsToSelect come first. Then come the two arrays, each moved into the bundle
// with setField before the next one is built.
int push_luavalue(const DailyRewardBundle& bundle)
{
    g_lua.createTable(0, 4);
    setTableField("redeemMode", bundle.redeemMode);
    setTableField("itemsToSelect", bundle.itemsToSelect);
    // Both arrays are 1-based: item i of each vector lands at index i + 1, and an empty vector
    // gives an empty table.
    g_lua.createTable(static_cast<int>(bundle.selectableItems.size()), 0);
    for (size_t i = 0; i < bundle.selectableItems.size(); ++i) {
        const DailyRewardSelectableItem& item = bundle.selectableItems[i];
        g_lua.createTable(0, 3);
        setTableField("itemId", item.itemId);
        setTableField("name", item.name);
        setTableField("weight", item.weight);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField("selectableItems");
    g_lua.createTable(static_cast<int>(bundle.bundleItems.size()), 0);
    for (size_t i = 0; i < bundle.bundleItems.size(); ++i) {
        const DailyRewardBundleItem& item = bundle.bundleItems[i];
        g_lua.createTable(0, 4);
        setTableField("bundleType", item.bundleType);
        setTableField("itemId", item.itemId);
        setTableField("name", item.name);
        setTableField("count", item.count);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField("bundleItems");
    return 1;
}

int push_luavalue(const DailyRewardData& data)
{
    g_lua.createTable(0, 5);
    setTableField("days", data.days);
    setTableField("freeRewards", data.freeRewards);
    setTableField("premiumRewards", data.premiumRewards);
    // The bonuses form a 1-based array of {name, id} tables, built between the reward counts and
    // maxUnlockableDragons.
    g_lua.createTable(static_cast<int>(data.bonuses.size()), 0);
    for (size_t i = 0; i < data.bonuses.size(); ++i) {
        g_lua.createTable(0, 2);
        setTableField("name", data.bonuses[i].name);
        setTableField("id", data.bonuses[i].id);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField("bonuses");
    setTableField("maxUnlockableDragons", data.maxUnlockableDragons);
    return 1;
}
