/*
 * Converts positions and outfits between C++ values and Lua tables, in both directions. Pushing
 * builds a table one field at a time with setInteger. Reading pulls each key with readInteger,
 * which fetches one value and pops it. Which outfit keys are written and read depends on the game
 * features enabled at the time of the call, so a table pushed under one feature set may read
 * differently under another.
 */
#include "client/world/world_lua_values.h"

#include "client/world/game.h"
#include "lua/lua_interface.h"

namespace {

// Feature numbers checked against g_game; each one decides whether its outfit keys are written and
// read.
constexpr Vtr::GameFeature GamePlayerAddons = 44;
constexpr Vtr::GameFeature GamePlayerMounts = 12;
constexpr Vtr::GameFeature GamePlayerFamiliars = 123;
constexpr Vtr::GameFeature GameWingsAurasEffectsShader = 118;

void setInteger(const char* key, int64_t value)
{
    g_lua.pushInteger(value);
    g_lua.setField(key);
}

// Pushes the named field of the table at index, then pops it as an integer, leaving the stack as
// it was.
int64_t readInteger(int index, const char* key)
{
    g_lua.getField(key, index);
    return g_lua.popInteger();
}

} // namespace

int push_luavalue(const Position& position)
{
    // The default-constructed position counts as invalid and reaches scripts as nil rather than as
    // a table.
    if (position == Position()) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.createTable(0, 3);
    setInteger("x", position.x);
    setInteger("y", position.y);
    setInteger("z", position.z);
    return 1;
}

bool luavalue_cast(int index, Position& out)
{
    if (!g_lua.isTable(index))
        return false;
    // Each read pushes one value and pops it, so a relative index stays valid.
    out.x = static_cast<int32_t>(readInteger(index, "x"));
    out.y = static_cast<int32_t>(readInteger(index, "y"));
    // z is cut to a byte by unsigned conversion, so a script value of 256 arrives as 0.
    out.z = static_cast<uint8_t>(readInteger(index, "z"));
    return true;
}

int push_luavalue(const Outfit& outfit)
{
    g_lua.createTable(0, 8);
    setInteger("type", outfit.type);
    setInteger("auxType", outfit.auxType);
    if (g_game.getFeature(GamePlayerAddons))
        setInteger("addons", outfit.addons);
    setInteger("head", outfit.head);
    setInteger("body", outfit.body);
    setInteger("legs", outfit.legs);
    setInteger("feet", outfit.feet);
    if (g_game.getFeature(GamePlayerMounts))
        setInteger("mount", outfit.mount);
    if (g_game.getFeature(GamePlayerFamiliars))
        setInteger("familiar", outfit.familiar);
    if (g_game.getFeature(GameWingsAurasEffectsShader)) {
        setInteger("wings", outfit.wings);
        setInteger("effects", outfit.effects);
        setInteger("auras", outfit.auras);
        g_lua.pushString(outfit.shaders);
        g_lua.setField("shaders");
    }
    return 1;
}

bool luavalue_cast(int index, Outfit& out)
{
    if (!g_lua.isTable(index))
        return false;
    // Resetting first keeps the fields of disabled features at their defaults instead of leaving
    // what out held before.
    out = Outfit();
    out.type = static_cast<uint16_t>(readInteger(index, "type"));
    out.auxType = static_cast<uint16_t>(readInteger(index, "auxType"));
    if (g_game.getFeature(GamePlayerAddons))
        out.addons = static_cast<uint8_t>(readInteger(index, "addons"));
    out.setHead(static_cast<uint8_t>(readInteger(index, "head")));
    out.setBody(static_cast<uint8_t>(readInteger(index, "body")));
    out.setLegs(static_cast<uint8_t>(readInteger(index, "legs")));
    out.setFeet(static_cast<uint8_t>(readInteger(index, "feet")));
    if (g_game.getFeature(GamePlayerMounts))
        out.mount = static_cast<uint16_t>(readInteger(index, "mount"));
    if (g_game.getFeature(GamePlayerFamiliars))
        out.familiar = static_cast<uint16_t>(readInteger(index, "familiar"));
    if (g_game.getFeature(GameWingsAurasEffectsShader)) {
        out.wings = static_cast<uint16_t>(readInteger(index, "wings"));
        out.effects = static_cast<uint16_t>(readInteger(index, "effects"));
        out.auras = static_cast<uint16_t>(readInteger(index, "auras"));
        // A number is no shader name, though Lua would turn it into one.
        g_lua.getField("shaders", index);
        // A value that is not a string is popped and gives an empty name, so the stack stays
        // balanced either way.
        out.shaders = g_lua.typeName() == "string" ? g_lua.popString() : (g_lua.pop(), std::string());
    }
    return true;
}
