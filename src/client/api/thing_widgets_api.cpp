// The widget classes that show one thing: UIItem, UIEffect, UIMissile, UISprite and UICreature.
#include "client/api/client_api_parts.h"
#include "client/widgets/ui_creature.h"
#include "client/widgets/ui_effect.h"
#include "client/widgets/ui_item.h"
#include "client/widgets/ui_missile.h"
#include "client/widgets/ui_sprite.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Registers five widget classes, each with UIWidget as its parent and a create factory that
// forwards to the class's own static create. I, E, M, S and C are local aliases for those classes,
// and every Lua name matches the member it binds.
void registerThingWidgetClasses()
{
    using I = UIItem;
    g_lua.registerClass<UIItem, UIWidget>();
    g_lua.bindClassStaticFunction<I>("create", [] { return UIItem::create(); });
    // The item can be set piece by piece through id, count and sub-type, or whole through setItem.
    // getItemId, getItemCount, getItemSubType and getItem read those back.
    g_lua.bindClassMemberFunction<I>("setItemId", &I::setItemId);
    g_lua.bindClassMemberFunction<I>("setItemCount", &I::setItemCount);
    g_lua.bindClassMemberFunction<I>("setItemSubType", &I::setItemSubType);
    g_lua.bindClassMemberFunction<I>("setItemVisible", &I::setItemVisible);
    g_lua.bindClassMemberFunction<I>("setItem", &I::setItem);
    // setVirtual and isVirtual are bound on UIItem, UIEffect and UIMissile, each time to that
    // class's own members.
    g_lua.bindClassMemberFunction<I>("setVirtual", &I::setVirtual);
    // setShowCount, setShowDuration, setShowCharges and setDisplayCount are setters only; no
    // matching getter is bound.
    g_lua.bindClassMemberFunction<I>("setShowCount", &I::setShowCount);
    g_lua.bindClassMemberFunction<I>("setShowDuration", &I::setShowDuration);
    g_lua.bindClassMemberFunction<I>("setShowCharges", &I::setShowCharges);
    g_lua.bindClassMemberFunction<I>("setDisplayCount", &I::setDisplayCount);
    g_lua.bindClassMemberFunction<I>("clearItem", &I::clearItem);
    g_lua.bindClassMemberFunction<I>("getItemId", &I::getItemId);
    g_lua.bindClassMemberFunction<I>("getItemCount", &I::getItemCount);
    g_lua.bindClassMemberFunction<I>("getItemSubType", &I::getItemSubType);
    g_lua.bindClassMemberFunction<I>("getItemCountOrSubType", &I::getItemCountOrSubType);
    g_lua.bindClassMemberFunction<I>("getItem", &I::getItem);
    g_lua.bindClassMemberFunction<I>("isVirtual", &I::isVirtual);
    g_lua.bindClassMemberFunction<I>("isItemVisible", &I::isItemVisible);
    // setFlipDirection and getFlipDirection are UIItem's direction pair. UIMissile and UICreature
    // bind setDirection and getDirection instead.
    g_lua.bindClassMemberFunction<I>("setFlipDirection", &I::setFlipDirection);
    g_lua.bindClassMemberFunction<I>("getFlipDirection", &I::getFlipDirection);

    using E = UIEffect;
    g_lua.registerClass<UIEffect, UIWidget>();
    g_lua.bindClassStaticFunction<E>("create", [] { return UIEffect::create(); });
    // UIEffect repeats the UIItem shape for effects: an id setter, visibility, the whole object,
    // the virtual flag, a clear call and getters for each.
    g_lua.bindClassMemberFunction<E>("setEffectId", &E::setEffectId);
    g_lua.bindClassMemberFunction<E>("setEffectVisible", &E::setEffectVisible);
    g_lua.bindClassMemberFunction<E>("setEffect", &E::setEffect);
    g_lua.bindClassMemberFunction<E>("setVirtual", &E::setVirtual);
    g_lua.bindClassMemberFunction<E>("clearEffect", &E::clearEffect);
    g_lua.bindClassMemberFunction<E>("getEffectId", &E::getEffectId);
    g_lua.bindClassMemberFunction<E>("getEffect", &E::getEffect);
    g_lua.bindClassMemberFunction<E>("isVirtual", &E::isVirtual);
    g_lua.bindClassMemberFunction<E>("isEffectVisible", &E::isEffectVisible);

    using M = UIMissile;
    g_lua.registerClass<UIMissile, UIWidget>();
    g_lua.bindClassStaticFunction<M>("create", [] { return UIMissile::create(); });
    // UIMissile follows UIEffect's shape and adds a direction pair.
    g_lua.bindClassMemberFunction<M>("setMissileId", &M::setMissileId);
    g_lua.bindClassMemberFunction<M>("setMissileVisible", &M::setMissileVisible);
    g_lua.bindClassMemberFunction<M>("setMissile", &M::setMissile);
    g_lua.bindClassMemberFunction<M>("setVirtual", &M::setVirtual);
    g_lua.bindClassMemberFunction<M>("clearMissile", &M::clearMissile);
    g_lua.bindClassMemberFunction<M>("getMissileId", &M::getMissileId);
    g_lua.bindClassMemberFunction<M>("getMissile", &M::getMissile);
    g_lua.bindClassMemberFunction<M>("isVirtual", &M::isVirtual);
    g_lua.bindClassMemberFunction<M>("isMissileVisible", &M::isMissileVisible);
    g_lua.bindClassMemberFunction<M>("setDirection", &M::setDirection);
    g_lua.bindClassMemberFunction<M>("getDirection", &M::getDirection);

    using S = UISprite;
    // UISprite binds a smaller set around a sprite id: set, clear and get, a colour setter that
    // has no getter, and hasSprite.
    g_lua.registerClass<UISprite, UIWidget>();
    g_lua.bindClassStaticFunction<S>("create", [] { return UISprite::create(); });
    g_lua.bindClassMemberFunction<S>("setSpriteId", &S::setSpriteId);
    g_lua.bindClassMemberFunction<S>("clearSprite", &S::clearSprite);
    g_lua.bindClassMemberFunction<S>("getSpriteId", &S::getSpriteId);
    g_lua.bindClassMemberFunction<S>("setSpriteColor", &S::setSpriteColor);
    g_lua.bindClassMemberFunction<S>("hasSprite", &S::hasSprite);

    using C = UICreature;
    g_lua.registerClass<UICreature, UIWidget>();
    g_lua.bindClassStaticFunction<C>("create", [] { return UICreature::create(); });
    // setCreature and setOutfit are two separate setters, but getCreature is the only matching
    // reader bound. The size, direction and centring calls each come as a pair.
    g_lua.bindClassMemberFunction<C>("setCreature", &C::setCreature);
    g_lua.bindClassMemberFunction<C>("setOutfit", &C::setOutfit);
    g_lua.bindClassMemberFunction<C>("setCreatureSize", &C::setCreatureSize);
    g_lua.bindClassMemberFunction<C>("getCreature", &C::getCreature);
    g_lua.bindClassMemberFunction<C>("getCreatureSize", &C::getCreatureSize);
    g_lua.bindClassMemberFunction<C>("getDirection", &C::getDirection);
    g_lua.bindClassMemberFunction<C>("setDirection", &C::setDirection);
    g_lua.bindClassMemberFunction<C>("setCenter", &C::setCenter);
    g_lua.bindClassMemberFunction<C>("isCentered", &C::isCentered);
}

} // namespace clientapi
