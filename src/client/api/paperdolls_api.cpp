// g_paperdolls and the class Paperdoll.
#include <memory>

#include "client/api/client_api_parts.h"
#include "client/api/game_lua_values.h"
#include "client/map/paperdoll_manager.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Exposes the single g_paperdolls manager as a Lua singleton table. Each function is bound with
// &g_paperdolls, so every Lua call runs on that one instance.
void registerPaperdolls()
{
    g_lua.registerSingletonClass("g_paperdolls");
    g_lua.bindSingletonFunction("g_paperdolls", "getById", &PaperdollManager::getById, &g_paperdolls);
    // The Lua name is register while the member is registerPaperdoll. The other three functions
    // keep their member names.
    g_lua.bindSingletonFunction("g_paperdolls", "register", &PaperdollManager::registerPaperdoll, &g_paperdolls);
    g_lua.bindSingletonFunction("g_paperdolls", "remove", &PaperdollManager::remove, &g_paperdolls);
    g_lua.bindSingletonFunction("g_paperdolls", "clear", &PaperdollManager::clear, &g_paperdolls);
}

// Registers Paperdoll with no parent type, so a paperdoll in Lua has only the methods bound here.
// All of them except the ones noted keep their C++ names.
void registerPaperdollClass()
{
    g_lua.registerClass<Paperdoll>();
    g_lua.bindClassMemberFunction<Paperdoll>("clone", &Paperdoll::clone);
    g_lua.bindClassMemberFunction<Paperdoll>("getId", &Paperdoll::getId);
    g_lua.bindClassMemberFunction<Paperdoll>("getSpeed", &Paperdoll::getSpeed);
    // setOnTop, setOpacity, setOffset, setDirOffset, setOnTopByDir, setShader, setSizeFactor and
    // setPriority are bound without any getter. Of the settings, only speed, the addon check, the
    // UI flag and the part colours can be read back.
    g_lua.bindClassMemberFunction<Paperdoll>("setOnTop", &Paperdoll::setOnTop);
    g_lua.bindClassMemberFunction<Paperdoll>("setSpeed", &Paperdoll::setSpeed);
    g_lua.bindClassMemberFunction<Paperdoll>("setOpacity", &Paperdoll::setOpacity);
    g_lua.bindClassMemberFunction<Paperdoll>("setOffset", &Paperdoll::setOffset);
    g_lua.bindClassMemberFunction<Paperdoll>("setDirOffset", &Paperdoll::setDirOffset);
    g_lua.bindClassMemberFunction<Paperdoll>("setOnTopByDir", &Paperdoll::setOnTopByDir);
    g_lua.bindClassMemberFunction<Paperdoll>("setShader", &Paperdoll::setShader);
    g_lua.bindClassMemberFunction<Paperdoll>("setSizeFactor", &Paperdoll::setSizeFactor);
    g_lua.bindClassMemberFunction<Paperdoll>("setPriority", &Paperdoll::setPriority);
    // canDrawOnUI is bound as the reader beside its setter setCanDrawOnUI.
    g_lua.bindClassMemberFunction<Paperdoll>("canDrawOnUI", &Paperdoll::canDrawOnUI);
    g_lua.bindClassMemberFunction<Paperdoll>("setCanDrawOnUI", &Paperdoll::setCanDrawOnUI);
    g_lua.bindClassMemberFunction<Paperdoll>("setOnlyAddon", &Paperdoll::setOnlyAddon);
    g_lua.bindClassMemberFunction<Paperdoll>("setAddons", &Paperdoll::setAddons);
    // A boolean: a number would make `if paperdoll:hasAddon(x)` true for every answer.
    g_lua.bindClassMemberFunction<Paperdoll>("hasAddon", &Paperdoll::hasAddon);
    g_lua.bindClassMemberFunction<Paperdoll>("setAddon", &Paperdoll::setAddon);
    g_lua.bindClassMemberFunction<Paperdoll>("removeAddon", &Paperdoll::removeAddon);
    g_lua.bindClassMemberFunction<Paperdoll>("reset", &Paperdoll::reset);
    // setColor sits beside four per-part setters, each with its own getter from getHeadColor to
    // getFeetColor. setColorByOutfit is a third way to set the colours.
    g_lua.bindClassMemberFunction<Paperdoll>("setColor", &Paperdoll::setColor);
    g_lua.bindClassMemberFunction<Paperdoll>("setHeadColor", &Paperdoll::setHeadColor);
    g_lua.bindClassMemberFunction<Paperdoll>("setBodyColor", &Paperdoll::setBodyColor);
    g_lua.bindClassMemberFunction<Paperdoll>("setLegsColor", &Paperdoll::setLegsColor);
    g_lua.bindClassMemberFunction<Paperdoll>("setFeetColor", &Paperdoll::setFeetColor);
    g_lua.bindClassMemberFunction<Paperdoll>("getHeadColor", &Paperdoll::getHeadColor);
    g_lua.bindClassMemberFunction<Paperdoll>("getBodyColor", &Paperdoll::getBodyColor);
    g_lua.bindClassMemberFunction<Paperdoll>("getLegsColor", &Paperdoll::getLegsColor);
    g_lua.bindClassMemberFunction<Paperdoll>("getFeetColor", &Paperdoll::getFeetColor);
    g_lua.bindClassMemberFunction<Paperdoll>("setColorByOutfit", &Paperdoll::setColorByOutfit);
    // The mount bindings repeat setOffset, setOnTopByDir and setDirOffset under Mount-prefixed Lua
    // names. setUseMountPattern and setShowOnMount have no unmounted counterpart.
    g_lua.bindClassMemberFunction<Paperdoll>("setMountOffset", &Paperdoll::setMountOffset);
    g_lua.bindClassMemberFunction<Paperdoll>("setMountOnTopByDir", &Paperdoll::setMountOnTopByDir);
    g_lua.bindClassMemberFunction<Paperdoll>("setMountDirOffset", &Paperdoll::setMountDirOffset);
    g_lua.bindClassMemberFunction<Paperdoll>("setUseMountPattern", &Paperdoll::setUseMountPattern);
    g_lua.bindClassMemberFunction<Paperdoll>("setShowOnMount", &Paperdoll::setShowOnMount);
}

} // namespace clientapi
