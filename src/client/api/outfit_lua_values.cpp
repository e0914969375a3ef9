/*
 * Converts outfits to and from Lua tables. Both directions gate the same keys on the same game
 * features, so a pushed table reads back with the same fields. The features are checked on each
 * call rather than stored, so switching one between a push and a cast changes which keys are read.
 * Both directions work on the shared g_lua stack and leave it balanced apart from the one pushed
 * table.
 */
#include "client/api/outfit_lua_values.h"

#include "client/world/game.h"
#include "lua/lua_interface.h"

namespace {

// Game features that add outfit keys.
constexpr Vtr::GameFeature FeaturePlayerAddons = 44;
constexpr Vtr::GameFeature FeaturePlayerMounts = 12;
constexpr Vtr::GameFeature FeatureFamiliars = 123;
constexpr Vtr::GameFeature FeatureWingsAurasEffectsShaders = 118;

// Stores the value under key in the table that is on top of the stack before the call.
// push_luavalue's new table is that table.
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
    // The 13 hash slots fit the most keys that can be written: type, auxType, addons, head, body,
    // legs, feet, mount, familiar, wings, effects, auras and shaders.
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
    // One value, the outfit table, is left for Lua.
    return 1;
}

bool luavalue_cast(int index, Outfit& out)
{
    if (!g_lua.isTable(index))
        return false;
    // A relative index would move as the reads below push.
    if (index < 0)
        index = g_lua.stackSize() + index + 1;
    // For example, with 3 values on the stack, an index of -1 has become 3 + (-1) + 1 = 3 above.
    // out is written only at the end, so it stays unchanged when false is returned.
    Outfit outfit;
    // The casts wrap rather than clamp: a type of 70000 becomes 70000 - 65536 = 4464, and a head
    // of 300 becomes 44 as a uint8_t.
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
        // Only a real string counts, since typeName is compared instead of asking whether the
        // value can be converted. A number here therefore reads as empty. Both branches pop, so
        // the stack ends as it began.
        outfit.shaders = g_lua.typeName() == "string" ? g_lua.popString() : (g_lua.pop(), std::string());
    }
    out = std::move(outfit);
    return true;
}

