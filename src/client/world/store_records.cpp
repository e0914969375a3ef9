#include "client/world/store_records.h"

#include "client/world/game.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

namespace {

// From this client version offers carry a configurable flag instead of their own price and texts.
constexpr uint16_t ConfigurableOfferVersion = 1310;

// Key-count hints of the tables: records with few optional keys.
constexpr int HomeOfferKeys = 16;
constexpr int OfferKeys = 20;
constexpr int SubOfferKeys = 14;

template<typename T>
void setField(std::string_view key, const T& value)
{
    push_luavalue(value);
    g_lua.setField(key);
}

void pushBanner(const StoreBanner& banner)
{
    g_lua.createTable(0, 5);
    setField("image", banner.image);
    setField("bannerType", banner.bannerType);
    setField("offerId", banner.offerId);
    setField("unknownByte1", banner.unknownByte1);
    setField("unknownByte2", banner.unknownByte2);
}

void setOutfitColours(const StoreOffer& offer)
{
    setField("outfitHead", offer.outfitHead);
    setField("outfitBody", offer.outfitBody);
    setField("outfitLegs", offer.outfitLegs);
    setField("outfitFeet", offer.outfitFeet);
}

} // namespace

int push_luavalue(const StoreCategory& category)
{
    const bool hasParent = !category.parent.empty();
    g_lua.createTable(0, 5);
    setField("name", category.name);
    if (hasParent)
        setField("parent", category.parent);
    setField("state", category.state);
    setField("icons", category.icons);
    if (hasParent)
        g_lua.newTable();
    else
        push_luavalue(category.subCategories);
    g_lua.setField("subCategories");
    return 1;
}

int push_luavalue(const StoreOffers& page)
{
    const bool home = page.homeLayout;
    g_lua.createTable(0, 7);
    setField("categoryName", page.categoryName);
    setField("redirectId", page.redirectId);
    setField("menuFilter", page.menuFilter);
    setField("disableReasons", page.disableReasons);
    if (home)
        setField("offers", page.homeOffers);
    else
        setField("offers", page.offers);
    if (home) {
        g_lua.createTable(static_cast<int>(page.banners.size()), 0);
        for (size_t i = 0; i < page.banners.size(); ++i) {
            pushBanner(page.banners[i]);
            g_lua.rawSeti(static_cast<int>(i + 1));
        }
        g_lua.setField("banners");
        setField("bannerDelay", page.bannerDelay);
    }
    if (page.categoryName == StoreSearchCategory)
        setField("tooManyResults", page.tooManyResults);
    return 1;
}

int push_luavalue(const StoreHomeOffer& offer)
{
    g_lua.createTable(0, HomeOfferKeys);
    setField("name", offer.name);
    setField("unknownByte", offer.unknownByte);
    setField("id", offer.id);
    setField("unknownU16", offer.unknownU16);
    setField("price", offer.price);
    setField("coinType", offer.coinType);
    setField("disabledReasonIndex", offer.disabledReasonIndex);
    setField("unknownByte2", offer.unknownByte2);
    setField("type", offer.type);
    switch (offer.type) {
    case StoreOfferIcon: setField("icon", offer.icon); break;
    case StoreOfferMount: setField("mountClientId", offer.mountClientId); break;
    case StoreOfferItem: setField("itemType", offer.itemType); break;
    case StoreOfferOutfit:
        setField("sexId", offer.sexId);
        g_lua.createTable(0, 4);
        setField("lookHead", offer.lookHead);
        setField("lookBody", offer.lookBody);
        setField("lookLegs", offer.lookLegs);
        setField("lookFeet", offer.lookFeet);
        g_lua.setField("outfit");
        break;
    default: break;
    }
    setField("tryOnType", offer.tryOnType);
    setField("collection", offer.collection);
    setField("popularityScore", offer.popularityScore);
    setField("stateNewUntil", offer.stateNewUntil);
    setField("userConfiguration", offer.userConfiguration);
    setField("productsCapacity", offer.productsCapacity);
    return 1;
}

int push_luavalue(const StoreOffer& offer)
{
    g_lua.createTable(0, OfferKeys);
    setField("name", offer.name);
    setField("subOffers", offer.subOffers);
    if (g_game.getClientVersion() >= ConfigurableOfferVersion) {
        setField("configurable", offer.configurable);
    } else {
        setField("description", offer.description);
        setField("id", offer.id);
        setField("price", offer.price);
        setField("state", offer.state);
        setField("stateNewUntil", offer.stateNewUntil);
        setField("basePrice", offer.basePrice);
        setField("disabled", offer.disabled);
        if (offer.disabled)
            setField("reasonIdDisable", offer.reasonIdDisable);
    }
    setField("type", offer.type);
    switch (offer.type) {
    case StoreOfferIcon: setField("icon", offer.icon); break;
    case StoreOfferMount: setField("mountId", offer.mountId); break;
    case StoreOfferItem: setField("itemId", offer.itemId); break;
    case StoreOfferOutfit:
        setField("outfitId", offer.outfitId);
        setOutfitColours(offer);
        break;
    case StoreOfferHireling:
        setField("sex", offer.sex);
        setField("maleOutfitId", offer.maleOutfitId);
        setField("femaleOutfitId", offer.femaleOutfitId);
        setOutfitColours(offer);
        break;
    default: break;
    }
    setField("tryOnType", offer.tryOnType);
    setField("collection", offer.collection);
    setField("popularityScore", offer.popularityScore);
    setField("stateNewUntil", offer.stateNewUntil);
    setField("productsCapacity", offer.productsCapacity);
    return 1;
}

int push_luavalue(const StoreSubOffer& subOffer)
{
    g_lua.createTable(0, SubOfferKeys);
    setField("id", subOffer.id);
    setField("count", subOffer.count);
    setField("price", subOffer.price);
    setField("coinType", subOffer.coinType);
    setField("disabled", subOffer.disabled);
    if (subOffer.disabled) {
        setField("disabledReason", subOffer.disabledReason);
        setField("reasonIdDisable", subOffer.reasonIdDisable);
    }
    setField("state", subOffer.state);
    if (subOffer.state == 2) {
        setField("validUntil", subOffer.validUntil);
        setField("basePrice", subOffer.basePrice);
    }
    if (g_game.getClientVersion() >= ConfigurableOfferVersion)
        return 1;
    setField("name", subOffer.name);
    setField("description", subOffer.description);
    setField("icons", subOffer.icons);
    setField("parent", subOffer.parent);
    return 1;
}

int push_luavalue(const DailyRewardBundle& bundle)
{
    g_lua.createTable(0, 4);
    setField("redeemMode", bundle.redeemMode);
    setField("itemsToSelect", bundle.itemsToSelect);
    g_lua.createTable(static_cast<int>(bundle.selectableItems.size()), 0);
    for (size_t i = 0; i < bundle.selectableItems.size(); ++i) {
        const DailyRewardSelectableItem& item = bundle.selectableItems[i];
        g_lua.createTable(0, 3);
        setField("itemId", item.itemId);
        setField("name", item.name);
        setField("weight", item.weight);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField("selectableItems");
    g_lua.createTable(static_cast<int>(bundle.bundleItems.size()), 0);
    for (size_t i = 0; i < bundle.bundleItems.size(); ++i) {
        const DailyRewardBundleItem& item = bundle.bundleItems[i];
        g_lua.createTable(0, 4);
        setField("bundleType", item.bundleType);
        setField("itemId", item.itemId);
        setField("name", item.name);
        setField("count", item.count);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField("bundleItems");
    return 1;
}

int push_luavalue(const DailyRewardData& data)
{
    g_lua.createTable(0, 5);
    setField("days", data.days);
    setField("freeRewards", data.freeRewards);
    setField("premiumRewards", data.premiumRewards);
    g_lua.createTable(static_cast<int>(data.bonuses.size()), 0);
    for (size_t i = 0; i < data.bonuses.size(); ++i) {
        g_lua.createTable(0, 2);
        setField("name", data.bonuses[i].name);
        setField("id", data.bonuses[i].id);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField("bonuses");
    setField("maxUnlockableDragons", data.maxUnlockableDragons);
    return 1;
}
