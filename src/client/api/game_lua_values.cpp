#include "client/api/game_lua_values.h"

#include "client/world/game.h"

int push_luavalue(const Position& position)
{
    if (position == Position()) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.createTable(0, 3);
    g_lua.pushInteger(position.x);
    g_lua.setField("x");
    g_lua.pushInteger(position.y);
    g_lua.setField("y");
    g_lua.pushInteger(position.z);
    g_lua.setField("z");
    return 1;
}

bool luavalue_cast(int index, Position& out)
{
    if (!g_lua.isTable(index))
        return false;
    // Each read pushes one value and pops it, so a relative index stays valid.
    g_lua.getField("x", index);
    out.x = static_cast<int32_t>(g_lua.popInteger());
    g_lua.getField("y", index);
    out.y = static_cast<int32_t>(g_lua.popInteger());
    g_lua.getField("z", index);
    out.z = static_cast<uint8_t>(g_lua.popInteger());
    return true;
}

int push_luavalue(const Light& light)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(light.color);
    g_lua.setField("color");
    g_lua.pushInteger(light.intensity);
    g_lua.setField("intensity");
    return 1;
}

bool luavalue_cast(int index, Light& out)
{
    if (!g_lua.isTable(index))
        return false;
    g_lua.getField("intensity", index);
    out.intensity = static_cast<uint8_t>(g_lua.popInteger());
    g_lua.getField("color", index);
    out.color = static_cast<uint8_t>(g_lua.popInteger());
    return true;
}

int push_luavalue(const MarketData& market)
{
    g_lua.createTable(0, 6);
    g_lua.pushInteger(market.category);
    g_lua.setField("category");
    g_lua.pushString(market.name);
    g_lua.setField("name");
    g_lua.pushInteger(market.requiredLevel);
    g_lua.setField("requiredLevel");
    g_lua.pushInteger(market.restrictVocation);
    g_lua.setField("restrictVocation");
    g_lua.pushInteger(market.showAs);
    g_lua.setField("showAs");
    g_lua.pushInteger(market.tradeAs);
    g_lua.setField("tradeAs");
    return 1;
}

int push_luavalue(const NPCData& data)
{
    g_lua.createTable(0, 6);
    g_lua.pushString(data.name);
    g_lua.setField("name");
    g_lua.pushString(data.location);
    g_lua.setField("location");
    g_lua.pushInteger(data.salePrice);
    g_lua.setField("salePrice");
    g_lua.pushInteger(data.buyPrice);
    g_lua.setField("buyPrice");
    g_lua.pushInteger(data.currencyObjectTypeId);
    g_lua.setField("currencyObjectTypeId");
    g_lua.pushString(data.currencyQuestFlagDisplayName);
    g_lua.setField("currencyQuestFlagDisplayName");
    return 1;
}

namespace {

// Game features that add outfit keys.
constexpr Vtr::GameFeature FeaturePlayerAddons = 44;
constexpr Vtr::GameFeature FeaturePlayerMounts = 12;
constexpr Vtr::GameFeature FeatureFamiliars = 123;
constexpr Vtr::GameFeature FeatureWingsAurasEffectsShaders = 118;

void setIntegerField(const char* key, int64_t value)
{
    g_lua.pushInteger(value);
    g_lua.setField(key);
}

// A number key of the table at `index`; other types and missing keys read as 0.
int64_t integerField(int index, const char* key)
{
    g_lua.getField(key, index);
    if (!g_lua.isNumber()) {
        g_lua.pop();
        return 0;
    }
    return g_lua.popInteger();
}

} // namespace

int push_luavalue(const Outfit& outfit)
{
    g_lua.createTable(0, 13);
    setIntegerField("type", outfit.type);
    setIntegerField("auxType", outfit.auxType);
    if (g_game.getFeature(FeaturePlayerAddons))
        setIntegerField("addons", outfit.addons);
    setIntegerField("head", outfit.head);
    setIntegerField("body", outfit.body);
    setIntegerField("legs", outfit.legs);
    setIntegerField("feet", outfit.feet);
    if (g_game.getFeature(FeaturePlayerMounts))
        setIntegerField("mount", outfit.mount);
    if (g_game.getFeature(FeatureFamiliars))
        setIntegerField("familiar", outfit.familiar);
    if (g_game.getFeature(FeatureWingsAurasEffectsShaders)) {
        setIntegerField("wings", outfit.wings);
        setIntegerField("effects", outfit.effects);
        setIntegerField("auras", outfit.auras);
        g_lua.pushString(outfit.shaders);
        g_lua.setField("shaders");
    }
    return 1;
}

bool luavalue_cast(int index, Outfit& out)
{
    if (!g_lua.isTable(index))
        return false;
    // A relative index would move as the reads below push.
    if (index < 0)
        index = g_lua.stackSize() + index + 1;
    Outfit outfit;
    outfit.type = static_cast<uint16_t>(integerField(index, "type"));
    outfit.auxType = static_cast<uint16_t>(integerField(index, "auxType"));
    if (g_game.getFeature(FeaturePlayerAddons))
        outfit.addons = static_cast<uint8_t>(integerField(index, "addons"));
    outfit.setHead(static_cast<uint8_t>(integerField(index, "head")));
    outfit.setBody(static_cast<uint8_t>(integerField(index, "body")));
    outfit.setLegs(static_cast<uint8_t>(integerField(index, "legs")));
    outfit.setFeet(static_cast<uint8_t>(integerField(index, "feet")));
    if (g_game.getFeature(FeaturePlayerMounts))
        outfit.mount = static_cast<uint16_t>(integerField(index, "mount"));
    if (g_game.getFeature(FeatureFamiliars))
        outfit.familiar = static_cast<uint16_t>(integerField(index, "familiar"));
    if (g_game.getFeature(FeatureWingsAurasEffectsShaders)) {
        outfit.wings = static_cast<uint16_t>(integerField(index, "wings"));
        outfit.effects = static_cast<uint16_t>(integerField(index, "effects"));
        outfit.auras = static_cast<uint16_t>(integerField(index, "auras"));
        g_lua.getField("shaders", index);
        outfit.shaders = g_lua.typeName() == "string" ? g_lua.popString() : (g_lua.pop(), std::string());
    }
    out = std::move(outfit);
    return true;
}

int push_luavalue(const RaceType& race)
{
    g_lua.createTable(0, 6);
    setIntegerField("raceId", race.raceId);
    g_lua.pushString(race.name);
    g_lua.setField("name");
    push_luavalue(race.outfit);
    g_lua.setField("outfit");
    setIntegerField("category", race.category);
    g_lua.pushBoolean(race.hasCategory);
    g_lua.setField("hasCategory");
    g_lua.pushBoolean(race.boss);
    g_lua.setField("boss");
    return 1;
}
