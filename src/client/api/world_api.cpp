// The global helpers getOutfitColor, getAngleFromPos and getDirectionFromPos, and the classes Creature,
// Player, Npc, Monster and Tile.
#include <memory>

#include "client/api/client_api_parts.h"
#include "client/api/game_lua_values.h"
#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/map/tile.h"
#include "client/world/outfit.h"
#include "lua/lua_binder.h"
#include "lua/lua_interface.h"
#include "ui/ui_widget.h"

// An icon as {icon, category, count}.
int push_luavalue(const CreatureIcon& icon)
{
    // Builds the table with three array slots preallocated and no hash part. Each
    // pushInteger/rawSeti pair stores one field at its index. For icon 5, category 2 and count 1,
    // a script receives {5, 2, 1}.
    g_lua.createTable(3, 0);
    g_lua.pushInteger(icon.icon);
    g_lua.rawSeti(1);
    g_lua.pushInteger(icon.category);
    g_lua.rawSeti(2);
    g_lua.pushInteger(icon.count);
    g_lua.rawSeti(3);
    // One value, the table, is left on the Lua stack for the caller.
    return 1;
}

namespace clientapi {

// Binds three free functions as Lua globals. Each lambda forwards its arguments unchanged, so the
// Lua argument order is the C++ one.
void registerWorldGlobals()
{
    g_lua.bindGlobalFunction("getOutfitColor", [](int index) { return getOutfitColor(index); });
    // The angle is measured from the first argument towards the second. Swapping from and to in a
    // script gives the reverse bearing.
    g_lua.bindGlobalFunction("getAngleFromPos",
                             [](const Position& from, const Position& to) { return from.getAngleFromPos(to); });
    g_lua.bindGlobalFunction("getDirectionFromPos",
                             [](const Position& from, const Position& to) { return from.getDirectionFromPos(to); });
}

// Registers Creature as a subclass of Thing, so Thing's script methods apply to creatures. Most
// entries below bind the member of the same name directly.
void registerCreatureClass()
{
    g_lua.registerClass<Creature, Thing>();
    // Static creation, so scripts call Creature.create().
    g_lua.bindClassStaticFunction<Creature>("create", [] { return Creature::create(); });
    g_lua.bindClassMemberFunction<Creature>("getId", &Creature::getId);
    g_lua.bindClassMemberFunction<Creature>("getMasterId", &Creature::getMasterId);
    g_lua.bindClassMemberFunction<Creature>("getName", &Creature::getName);
    g_lua.bindClassMemberFunction<Creature>("getHealthPercent", &Creature::getHealthPercent);
    g_lua.bindClassMemberFunction<Creature>("getManaPercent", &Creature::getManaPercent);
    g_lua.bindClassMemberFunction<Creature>("getSpeed", &Creature::getSpeed);
    g_lua.bindClassMemberFunction<Creature>("getBaseSpeed", &Creature::getBaseSpeed);
    g_lua.bindClassMemberFunction<Creature>("getSkull", &Creature::getSkull);
    g_lua.bindClassMemberFunction<Creature>("getShield", &Creature::getShield);
    g_lua.bindClassMemberFunction<Creature>("getEmblem", &Creature::getEmblem);
    g_lua.bindClassMemberFunction<Creature>("getType", &Creature::getType);
    g_lua.bindClassMemberFunction<Creature>("getIcon", &Creature::getIcon);
    g_lua.bindClassMemberFunction<Creature>("getIcons", &Creature::getIcons);
    g_lua.bindClassMemberFunction<Creature>("setOutfit", &Creature::setOutfit);
    g_lua.bindClassMemberFunction<Creature>("getOutfit", &Creature::getOutfit);
    g_lua.bindClassMemberFunction<Creature>("getDirection", &Creature::getDirection);
    // The walk-timing getters (step duration, progress, ticks elapsed and ticks left) are
    // read-only views of the current step, for scripts that time work against movement.
    g_lua.bindClassMemberFunction<Creature>("getStepDuration", &Creature::getStepDuration);
    g_lua.bindClassMemberFunction<Creature>("getStepProgress", &Creature::getStepProgress);
    g_lua.bindClassMemberFunction<Creature>("getWalkTicksElapsed", &Creature::getWalkTicksElapsed);
    g_lua.bindClassMemberFunction<Creature>("getStepTicksLeft", &Creature::getStepTicksLeft);
    g_lua.bindClassMemberFunction<Creature>("setDirection", &Creature::setDirection);
    g_lua.bindClassMemberFunction<Creature>("setSkullTexture", &Creature::setSkullTexture);
    g_lua.bindClassMemberFunction<Creature>("setShieldTexture", &Creature::setShieldTexture);
    g_lua.bindClassMemberFunction<Creature>("setEmblemTexture", &Creature::setEmblemTexture);
    g_lua.bindClassMemberFunction<Creature>("setTypeTexture", &Creature::setTypeTexture);
    g_lua.bindClassMemberFunction<Creature>("setIconTexture", &Creature::setIconTexture);
    g_lua.bindClassMemberFunction<Creature>("setIconsTexture", &Creature::setIconsTexture);
    g_lua.bindClassMemberFunction<Creature>("setStaticWalking", &Creature::setStaticWalking);
    g_lua.bindClassMemberFunction<Creature>("setManaPercent", &Creature::setManaPercent);
    g_lua.bindClassMemberFunction<Creature>("showStaticSquare", &Creature::showStaticSquare);
    g_lua.bindClassMemberFunction<Creature>("hideStaticSquare", &Creature::hideStaticSquare);
    g_lua.bindClassMemberFunction<Creature>("isWalking", &Creature::isWalking);
    g_lua.bindClassMemberFunction<Creature>("isInvisible", &Creature::isInvisible);
    g_lua.bindClassMemberFunction<Creature>("isDead", &Creature::isDead);
    g_lua.bindClassMemberFunction<Creature>("isRemoved", &Creature::isRemoved);
    g_lua.bindClassMemberFunction<Creature>("canBeSeen", &Creature::canBeSeen);
    g_lua.bindClassMemberFunction<Creature>("jump", &Creature::jump);
    g_lua.bindClassMemberFunction<Creature>("setMountShader", &Creature::setMountShader);
    // Static functions called with a colon; nil is answered with the warning and an empty value.
    g_lua.bindClassStaticFunction<Creature>("setNameShader", [](const CreaturePtr& creature, const std::string& name) {
        if (!creature)
            return luabinder::warn_nil_object();
        creature->setNameShader(name);
    });
    // On nil, the function warns and returns an empty string, so every path returns std::string
    // and a script always gets a string back.
    g_lua.bindClassStaticFunction<Creature>("getNameShader", [](const CreaturePtr& creature) {
        if (!creature) {
            luabinder::warn_nil_object();
            return std::string();
        }
        return creature->getNameShader();
    });
    // From here on, bindings forward straight to Creature members again.
    g_lua.bindClassMemberFunction<Creature>("setDrawOutfitColor", &Creature::setDrawOutfitColor);
    g_lua.bindClassMemberFunction<Creature>("setDisableWalkAnimation", &Creature::setDisableWalkAnimation);
    g_lua.bindClassMemberFunction<Creature>("isDisabledWalkAnimation", &Creature::isDisabledWalkAnimation);
    g_lua.bindClassMemberFunction<Creature>("isTimedSquareVisible", &Creature::isTimedSquareVisible);
    g_lua.bindClassMemberFunction<Creature>("getTimedSquareColor", &Creature::getTimedSquareColor);
    g_lua.bindClassMemberFunction<Creature>("isStaticSquareVisible", &Creature::isStaticSquareVisible);
    g_lua.bindClassMemberFunction<Creature>("getStaticSquareColor", &Creature::getStaticSquareColor);
    g_lua.bindClassMemberFunction<Creature>("setBounce", &Creature::setBounce);
    g_lua.bindClassMemberFunction<Creature>("setTyping", &Creature::setTyping);
    g_lua.bindClassMemberFunction<Creature>("getTyping", &Creature::getTyping);
    g_lua.bindClassMemberFunction<Creature>("sendTyping", &Creature::sendTyping);
    g_lua.bindClassMemberFunction<Creature>("setTypingIconTexture", &Creature::setTypingIconTexture);
    g_lua.bindClassMemberFunction<Creature>("getWidgetInformation", &Creature::getWidgetInformation);
    g_lua.bindClassMemberFunction<Creature>("setWidgetInformation", &Creature::setWidgetInformation);
    g_lua.bindClassMemberFunction<Creature>("isFullHealth", &Creature::isFullHealth);
    g_lua.bindClassMemberFunction<Creature>("isCovered", &Creature::isCovered);
    // The paperdoll calls cover attaching, finding and detaching by id, and clearing all of them.
    g_lua.bindClassMemberFunction<Creature>("getPaperdolls", &Creature::getPaperdolls);
    g_lua.bindClassMemberFunction<Creature>("attachPaperdoll", &Creature::attachPaperdoll);
    g_lua.bindClassMemberFunction<Creature>("detachPaperdollById", &Creature::detachPaperdollById);
    g_lua.bindClassMemberFunction<Creature>("getPaperdollById", &Creature::getPaperdollById);
    g_lua.bindClassMemberFunction<Creature>("clearPaperdolls", &Creature::clearPaperdolls);
    g_lua.bindClassMemberFunction<Creature>("setText", &Creature::setText);
    g_lua.bindClassMemberFunction<Creature>("getText", &Creature::getText);
    g_lua.bindClassMemberFunction<Creature>("clearText", &Creature::clearText);
    g_lua.bindClassMemberFunction<Creature>("canShoot", &Creature::canShoot);
    g_lua.bindClassMemberFunction<Creature>("setVocation", &Creature::setVocation);
    g_lua.bindClassMemberFunction<Creature>("getVocation", &Creature::getVocation);
}

// Builds the script hierarchy. Player, Npc and Monster derive from Creature, and LocalPlayer
// derives from Player, so it inherits Creature's methods through Player. Player is registered
// before LocalPlayer names it as a base.
void registerPlayerClasses()
{
    g_lua.registerClass<Player, Creature>();
    g_lua.registerClass<Npc, Creature>();
    g_lua.registerClass<Monster, Creature>();
    g_lua.registerClass<LocalPlayer, Player>();
}

// Tile is registered under AttachableObject, so attached-effect and widget methods from that class
// reach tiles in scripts.
void registerTileClass()
{
    // The cover questions come with the map's sight queries.
    g_lua.registerClass<Tile, AttachableObject>();
    // Taking the address of an overloaded member needs the cast. It picks the no-argument clean.
    g_lua.bindClassMemberFunction<Tile>("clean", static_cast<void (Tile::*)()>(&Tile::clean));
    // The cast picks the addThing that takes a thing and an int stack position, the overload
    // scripts call with two arguments.
    g_lua.bindClassMemberFunction<Tile>("addThing", static_cast<void (Tile::*)(const ThingPtr&, int)>(&Tile::addThing));
    g_lua.bindClassMemberFunction<Tile>("getThing", &Tile::getThing);
    g_lua.bindClassMemberFunction<Tile>("getThings", &Tile::getThings);
    g_lua.bindClassMemberFunction<Tile>("getItems", &Tile::getItems);
    // getThingStackPos gives a thing's index in the tile's stack, the same kind of value addThing
    // takes as its second argument.
    g_lua.bindClassMemberFunction<Tile>("getThingStackPos", &Tile::getThingStackPos);
    g_lua.bindClassMemberFunction<Tile>("getThingCount", &Tile::getThingCount);
    g_lua.bindClassMemberFunction<Tile>("getTopThing", &Tile::getTopThing);
    g_lua.bindClassMemberFunction<Tile>("removeThing", &Tile::removeThing);
    g_lua.bindClassMemberFunction<Tile>("getTopLookThing", &Tile::getTopLookThing);
    g_lua.bindClassMemberFunction<Tile>("getTopUseThing", &Tile::getTopUseThing);
    g_lua.bindClassMemberFunction<Tile>("getTopCreature", &Tile::getTopCreature);
    g_lua.bindClassMemberFunction<Tile>("getTopMoveThing", &Tile::getTopMoveThing);
    g_lua.bindClassMemberFunction<Tile>("getTopMultiUseThing", &Tile::getTopMultiUseThing);
    g_lua.bindClassMemberFunction<Tile>("getPosition", &Tile::getPosition);
    g_lua.bindClassMemberFunction<Tile>("getCreatures", &Tile::getCreatures);
    g_lua.bindClassMemberFunction<Tile>("getGround", &Tile::getGround);
    g_lua.bindClassMemberFunction<Tile>("isWalkable", &Tile::isWalkable);
    g_lua.bindClassMemberFunction<Tile>("hasElevation", &Tile::hasElevation);
    g_lua.bindClassMemberFunction<Tile>("hasFloorChange", &Tile::hasFloorChange);
    g_lua.bindClassMemberFunction<Tile>("isCovered", &Tile::isCovered);
    g_lua.bindClassMemberFunction<Tile>("isCompletelyCovered", &Tile::isCompletelyCovered);
    g_lua.bindClassMemberFunction<Tile>("isFullGround", &Tile::isFullGround);
    g_lua.bindClassMemberFunction<Tile>("isFullyOpaque", &Tile::isFullyOpaque);
    g_lua.bindClassMemberFunction<Tile>("isLookPossible", &Tile::isLookPossible);
    g_lua.bindClassMemberFunction<Tile>("isEmpty", &Tile::isEmpty);
    g_lua.bindClassMemberFunction<Tile>("isClickable", &Tile::isClickable);
    g_lua.bindClassMemberFunction<Tile>("isPathable", &Tile::isPathable);
    g_lua.bindClassMemberFunction<Tile>("hasCreatures", &Tile::hasCreatures);
    g_lua.bindClassMemberFunction<Tile>("select", &Tile::select);
    g_lua.bindClassMemberFunction<Tile>("unselect", &Tile::unselect);
    g_lua.bindClassMemberFunction<Tile>("isSelected", &Tile::isSelected);
    g_lua.bindClassMemberFunction<Tile>("isCovered", &Tile::isCovered);
    g_lua.bindClassMemberFunction<Tile>("isCompletelyCovered", &Tile::isCompletelyCovered);
    // The text, timer and fill setters mark a tile for display; getText and getTimer read the
    // first two back.
    g_lua.bindClassMemberFunction<Tile>("setText", &Tile::setText);
    g_lua.bindClassMemberFunction<Tile>("getText", &Tile::getText);
    g_lua.bindClassMemberFunction<Tile>("setTimer", &Tile::setTimer);
    g_lua.bindClassMemberFunction<Tile>("getTimer", &Tile::getTimer);
    g_lua.bindClassMemberFunction<Tile>("setFill", &Tile::setFill);
    g_lua.bindClassMemberFunction<Tile>("canShoot", &Tile::canShoot);
}

} // namespace clientapi
