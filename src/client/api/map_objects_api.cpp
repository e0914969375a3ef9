// The classes AttachableObject, Thing, Item, Effect and Missile.
#include <memory>

#include "client/api/client_api_parts.h"
#include "client/api/game_lua_values.h"
#include "client/map/container.h"
#include "client/map/effect.h"
#include "client/map/item.h"
#include "client/map/missile.h"
#include "client/map/tile.h"
#include "lua/lua_interface.h"
#include "ui/ui_widget.h"

namespace clientapi {

// Binds the attachment methods to Lua, each under its own C++ member name. registerClass gets one
// type argument here, so AttachableObject has no parent, and registerThingClass below names it as
// Thing's parent.
void registerAttachableObjectClass()
{
    g_lua.registerClass<AttachableObject>();
    // The bindings fall into effect, particle-effect and widget groups. Effects and widgets each
    // get a detach by object, a detach by id and a lookup by id.
    g_lua.bindClassMemberFunction<AttachableObject>("getAttachedEffects", &AttachableObject::getAttachedEffects);
    g_lua.bindClassMemberFunction<AttachableObject>("attachEffect", &AttachableObject::attachEffect);
    g_lua.bindClassMemberFunction<AttachableObject>("detachEffect", &AttachableObject::detachEffect);
    g_lua.bindClassMemberFunction<AttachableObject>("detachEffectById", &AttachableObject::detachEffectById);
    g_lua.bindClassMemberFunction<AttachableObject>("getAttachedEffectById",
                                                    &AttachableObject::getAttachedEffectById);
    g_lua.bindClassMemberFunction<AttachableObject>("clearAttachedEffects", &AttachableObject::clearAttachedEffects);
    // Particle effects get no getter or id-based call here. A script can detach one only by name,
    // or call clearAttachedParticlesEffect.
    g_lua.bindClassMemberFunction<AttachableObject>("attachParticleEffect", &AttachableObject::attachParticleEffect);
    g_lua.bindClassMemberFunction<AttachableObject>("detachParticleEffectByName",
                                                    &AttachableObject::detachParticleEffectByName);
    g_lua.bindClassMemberFunction<AttachableObject>("clearAttachedParticlesEffect",
                                                    &AttachableObject::clearAttachedParticlesEffect);
    // The widget group repeats the effect group's shape without a clear call: list, attach,
    // detach, detach by id and get by id.
    g_lua.bindClassMemberFunction<AttachableObject>("getAttachedWidgets", &AttachableObject::getAttachedWidgets);
    g_lua.bindClassMemberFunction<AttachableObject>("attachWidget", &AttachableObject::attachWidget);
    g_lua.bindClassMemberFunction<AttachableObject>("detachWidget", &AttachableObject::detachWidget);
    g_lua.bindClassMemberFunction<AttachableObject>("detachWidgetById", &AttachableObject::detachWidgetById);
    g_lua.bindClassMemberFunction<AttachableObject>("getAttachedWidgetById",
                                                    &AttachableObject::getAttachedWidgetById);
}

// Registers Thing with AttachableObject named as its parent type. It then binds Thing's setters,
// its location and stack queries, its market data and the long run of type flags that scripts test
// on a map object.
void registerThingClass()
{
    g_lua.registerClass<Thing, AttachableObject>();
    // setId is bound here and again on Effect and Missile, each time with that class's own member
    // pointer under the same Lua name.
    g_lua.bindClassMemberFunction<Thing>("setId", &Thing::setId);
    g_lua.bindClassMemberFunction<Thing>("setShader", &Thing::setShader);
    g_lua.bindClassMemberFunction<Thing>("setPosition", &Thing::setPosition);
    g_lua.bindClassMemberFunction<Thing>("setMarked", &Thing::setMarked);
    g_lua.bindClassMemberFunction<Thing>("setAnimate", &Thing::setAnimate);
    g_lua.bindClassMemberFunction<Thing>("isMarked", &Thing::isMarked);
    g_lua.bindClassMemberFunction<Thing>("getId", &Thing::getId);
    // getTile, getPosition, getStackPos and getParentContainer (below) are the location queries
    // bound at the Thing level.
    g_lua.bindClassMemberFunction<Thing>("getTile", &Thing::getTile);
    g_lua.bindClassMemberFunction<Thing>("getPosition", &Thing::getPosition);
    g_lua.bindClassMemberFunction<Thing>("getStackPos", &Thing::getStackPos);
    // The market trio getMarketData, getNpcSaleData and getMeanPrice is bound again under the same
    // Lua names on Item and on ThingType.
    g_lua.bindClassMemberFunction<Thing>("getMarketData", &Thing::getMarketData);
    g_lua.bindClassMemberFunction<Thing>("getNpcSaleData", &Thing::getNpcSaleData);
    g_lua.bindClassMemberFunction<Thing>("getMeanPrice", &Thing::getMeanPrice);
    g_lua.bindClassMemberFunction<Thing>("getStackPriority", &Thing::getStackPriority);
    g_lua.bindClassMemberFunction<Thing>("getParentContainer", &Thing::getParentContainer);
    // The is* run from isItem to isLyingCorpse maps each Lua name to the Thing member spelled the
    // same way. Adding a flag takes one line here, and the spelling must match exactly because Lua
    // keys are case-sensitive.
    g_lua.bindClassMemberFunction<Thing>("isItem", &Thing::isItem);
    g_lua.bindClassMemberFunction<Thing>("isMonster", &Thing::isMonster);
    g_lua.bindClassMemberFunction<Thing>("isNpc", &Thing::isNpc);
    g_lua.bindClassMemberFunction<Thing>("isCreature", &Thing::isCreature);
    g_lua.bindClassMemberFunction<Thing>("isEffect", &Thing::isEffect);
    g_lua.bindClassMemberFunction<Thing>("isMissile", &Thing::isMissile);
    g_lua.bindClassMemberFunction<Thing>("isPlayer", &Thing::isPlayer);
    g_lua.bindClassMemberFunction<Thing>("isLocalPlayer", &Thing::isLocalPlayer);
    g_lua.bindClassMemberFunction<Thing>("isGround", &Thing::isGround);
    g_lua.bindClassMemberFunction<Thing>("isGroundBorder", &Thing::isGroundBorder);
    g_lua.bindClassMemberFunction<Thing>("isOnBottom", &Thing::isOnBottom);
    g_lua.bindClassMemberFunction<Thing>("isOnTop", &Thing::isOnTop);
    g_lua.bindClassMemberFunction<Thing>("isContainer", &Thing::isContainer);
    g_lua.bindClassMemberFunction<Thing>("isForceUse", &Thing::isForceUse);
    g_lua.bindClassMemberFunction<Thing>("isMultiUse", &Thing::isMultiUse);
    g_lua.bindClassMemberFunction<Thing>("isRotateable", &Thing::isRotateable);
    g_lua.bindClassMemberFunction<Thing>("isNotMoveable", &Thing::isNotMoveable);
    g_lua.bindClassMemberFunction<Thing>("isPickupable", &Thing::isPickupable);
    g_lua.bindClassMemberFunction<Thing>("isIgnoreLook", &Thing::isIgnoreLook);
    g_lua.bindClassMemberFunction<Thing>("isStackable", &Thing::isStackable);
    g_lua.bindClassMemberFunction<Thing>("isHookSouth", &Thing::isHookSouth);
    g_lua.bindClassMemberFunction<Thing>("isTranslucent", &Thing::isTranslucent);
    g_lua.bindClassMemberFunction<Thing>("isFullGround", &Thing::isFullGround);
    g_lua.bindClassMemberFunction<Thing>("isMarketable", &Thing::isMarketable);
    g_lua.bindClassMemberFunction<Thing>("isUsable", &Thing::isUsable);
    g_lua.bindClassMemberFunction<Thing>("isWrapable", &Thing::isWrapable);
    g_lua.bindClassMemberFunction<Thing>("isUnwrapable", &Thing::isUnwrapable);
    g_lua.bindClassMemberFunction<Thing>("isTopEffect", &Thing::isTopEffect);
    g_lua.bindClassMemberFunction<Thing>("isLyingCorpse", &Thing::isLyingCorpse);
    // getDefaultAction, getClassification, getCyclopediaType and getProficiencyId are also bound
    // on ThingType. The last two are bound once more on Item.
    g_lua.bindClassMemberFunction<Thing>("getDefaultAction", &Thing::getDefaultAction);
    g_lua.bindClassMemberFunction<Thing>("getClassification", &Thing::getClassification);
    g_lua.bindClassMemberFunction<Thing>("getCyclopediaType", &Thing::getCyclopediaType);
    g_lua.bindClassMemberFunction<Thing>("getProficiencyId", &Thing::getProficiencyId);
    // setHighlight pairs with isHighlighted, just as setMarked pairs with isMarked above.
    // setAnimate has canAnimate as its only related query.
    g_lua.bindClassMemberFunction<Thing>("setHighlight", &Thing::setHighlight);
    g_lua.bindClassMemberFunction<Thing>("isHighlighted", &Thing::isHighlighted);
    // Dispatched on the object's class: an item uses its own patterns, a creature its cached size.
    g_lua.bindClassMemberFunction<Thing>("getExactSize", &Thing::getExactSize);
    // getScaleFactor and setScaleFactor are a get/set pair. No other size setter is bound on
    // Thing.
    g_lua.bindClassMemberFunction<Thing>("getScaleFactor", &Thing::getScaleFactor);
    g_lua.bindClassMemberFunction<Thing>("setScaleFactor", &Thing::setScaleFactor);
    g_lua.bindClassMemberFunction<Thing>("canAnimate", &Thing::canAnimate);
    g_lua.bindClassMemberFunction<Thing>("isAmmo", &Thing::isAmmo);
    g_lua.bindClassMemberFunction<Thing>("hasExpireStop", &Thing::hasExpireStop);
    // The Lua name is hasWearout with a lower-case o, while the member and Item's binding use
    // hasWearOut. To a script these are two different method names.
    g_lua.bindClassMemberFunction<Thing>("hasWearout", &Thing::hasWearOut);
}

// Registers Item under Thing. It adds a factory plus the item-level count, sub-type, tier,
// tooltip, charges, duration, expiry and weapon-requirement calls.
void registerItemClass()
{
    g_lua.registerClass<Item, Thing>();
    // The lambda fixes the parameter as uint16_t, so the Lua id reaches Item::create as a 16-bit
    // value in the range 0 to 65535.
    g_lua.bindClassStaticFunction<Item>("create", [](uint16_t id) { return Item::create(id); });
    g_lua.bindClassMemberFunction<Item>("clone", &Item::clone);
    g_lua.bindClassMemberFunction<Item>("setCount", &Item::setCount);
    g_lua.bindClassMemberFunction<Item>("setTooltip", &Item::setTooltip);
    g_lua.bindClassMemberFunction<Item>("setTier", &Item::setTier);
    g_lua.bindClassMemberFunction<Item>("getCount", &Item::getCount);
    g_lua.bindClassMemberFunction<Item>("getSubType", &Item::getSubType);
    g_lua.bindClassMemberFunction<Item>("getCountOrSubType", &Item::getCountOrSubType);
    // Item binds getId again, along with the other names here that Thing already binds
    // (isStackable, isMarketable, the market trio, hasExpireStop, getCyclopediaType,
    // getProficiencyId). Each uses Item's own member pointer.
    g_lua.bindClassMemberFunction<Item>("getId", &Item::getId);
    g_lua.bindClassMemberFunction<Item>("getTooltip", &Item::getTooltip);
    g_lua.bindClassMemberFunction<Item>("getDurationTime", &Item::getDurationTime);
    g_lua.bindClassMemberFunction<Item>("getTier", &Item::getTier);
    g_lua.bindClassMemberFunction<Item>("getCharges", &Item::getCharges);
    g_lua.bindClassMemberFunction<Item>("isStackable", &Item::isStackable);
    g_lua.bindClassMemberFunction<Item>("isMarketable", &Item::isMarketable);
    g_lua.bindClassMemberFunction<Item>("isFluidContainer", &Item::isFluidContainer);
    g_lua.bindClassMemberFunction<Item>("getMarketData", &Item::getMarketData);
    g_lua.bindClassMemberFunction<Item>("getNpcSaleData", &Item::getNpcSaleData);
    g_lua.bindClassMemberFunction<Item>("getMeanPrice", &Item::getMeanPrice);
    g_lua.bindClassMemberFunction<Item>("getClothSlot", &Item::getClothSlot);
    // hasWearOut, hasClockExpire, hasExpire and hasExpireStop use the same Lua names as
    // ThingType's expiry flags.
    g_lua.bindClassMemberFunction<Item>("hasWearOut", &Item::hasWearOut);
    g_lua.bindClassMemberFunction<Item>("hasClockExpire", &Item::hasClockExpire);
    g_lua.bindClassMemberFunction<Item>("hasExpire", &Item::hasExpire);
    g_lua.bindClassMemberFunction<Item>("hasExpireStop", &Item::hasExpireStop);
    g_lua.bindClassMemberFunction<Item>("getCyclopediaType", &Item::getCyclopediaType);
    g_lua.bindClassMemberFunction<Item>("getProficiencyId", &Item::getProficiencyId);
    g_lua.bindClassMemberFunction<Item>("getWeaponType", &Item::getWeaponType);
    g_lua.bindClassMemberFunction<Item>("getMinimumLevel", &Item::getMinimumLevel);
    g_lua.bindClassMemberFunction<Item>("getImbueSlots", &Item::getImbueSlots);
    g_lua.bindClassMemberFunction<Item>("getRestrictVocation", &Item::getRestrictVocation);
    g_lua.bindClassMemberFunction<Item>("isDualWield", &Item::isDualWield);
}

// Registers Effect under Thing with a factory that takes no arguments. The only Effect-level state
// scripts can touch is the id and the permanent flag.
void registerEffectClass()
{
    g_lua.registerClass<Effect, Thing>();
    // The returned effect is default-constructed, so it gets an id only through a later setId
    // call.
    g_lua.bindClassStaticFunction<Effect>("create", [] { return std::make_shared<Effect>(); });
    g_lua.bindClassMemberFunction<Effect>("setId", &Effect::setId);
    // setPermanent and isPermanent are a get/set pair.
    g_lua.bindClassMemberFunction<Effect>("setPermanent", &Effect::setPermanent);
    g_lua.bindClassMemberFunction<Effect>("isPermanent", &Effect::isPermanent);
}

// Registers Missile under Thing with an argument-free factory. setId and setPath are the only
// Missile-level bindings.
void registerMissileClass()
{
    g_lua.registerClass<Missile, Thing>();
    // As with Effect.create, the id and path come only from the setter calls that follow.
    g_lua.bindClassStaticFunction<Missile>("create", [] { return std::make_shared<Missile>(); });
    g_lua.bindClassMemberFunction<Missile>("setId", &Missile::setId);
    g_lua.bindClassMemberFunction<Missile>("setPath", &Missile::setPath);
}

} // namespace clientapi
