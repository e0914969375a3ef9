/*
 * Keeps the effects, particles and widgets hung on a map object. Attached effects live in a vector
 * allocated on first use, and m_ownerHidden counts the attached effects that hide their owner.
 * Attaching runs the subclass hook, then queues a dispatcher event for onDispatcherAttachEffect
 * and the Lua onAttach. Detaching takes the effect out of the list before running
 * onStartDetachEffect and, if asked, onDetach. Timed expiry, finished rounds and finished loops
 * all detach through later dispatcher events rather than during a loop over the list.
 */
#include "client/map/attachable_object.h"

#include <algorithm>

#include "client/map/map.h"
#include "core/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/particle_manager.h"
#include "graphics/particle_type.h"
#include "lua/lua_interface.h"

// An empty source vector is not copied, so the copy keeps a null list. The effect pointers
// themselves are shared between both objects, and so is the hidden-owner count.
AttachableObject::AttachableObject(const AttachableObject& other) : LuaObject(other)
{
    if (other.m_attachedEffects && !other.m_attachedEffects->empty())
        m_attachedEffects = std::make_unique<std::vector<AttachedEffectPtr>>(*other.m_attachedEffects);
    m_ownerHidden = other.m_ownerHidden;
    m_particleEffects = other.m_particleEffects;
    m_attachedWidgets = other.m_attachedWidgets;
}

AttachableObject::~AttachableObject()
{
    // Every thing and tile ends here, and almost none has a widget.
    if (!m_attachedWidgets.empty())
        clearAttachedWidgets(false);
    if (!m_attachedEffects)
        return;
    // No hooks: the object is no longer what its subclass made it.
    for (const auto& effect : *m_attachedEffects) {
        if (effect->isHidingOwner() && m_ownerHidden > 0)
            --m_ownerHidden;
    }
    m_attachedEffects.reset();
}

// Returns a static empty vector when none is allocated. Callers can iterate without a null check.
const std::vector<AttachedEffectPtr>& AttachableObject::getAttachedEffects() const
{
    static const std::vector<AttachedEffectPtr> none;
    return m_attachedEffects ? *m_attachedEffects : none;
}

std::shared_ptr<AttachableObject> AttachableObject::selfAsAttachable()
{
    return std::static_pointer_cast<AttachableObject>(selfAsLuaObject());
}

void AttachableObject::attachEffect(const AttachedEffectPtr& effect)
{
    if (!effect)
        return;
    onStartAttachEffect(effect);
    if (effect->isHidingOwner())
        ++m_ownerHidden;
    // An item drawn plainly by the map pass no longer is.
    if (isThing())
        g_map.onItemLookChange();
    const auto self = selfAsAttachable();
    // Only a positive duration schedules expiry. If the effect was already detached by then,
    // detachEffect finds nothing and returns false.
    if (effect->getDuration() > 0)
        g_dispatcher.scheduleEvent([self, effect] { self->detachEffect(effect); }, effect->getDuration());
    if (!m_attachedEffects)
        m_attachedEffects = std::make_unique<std::vector<AttachedEffectPtr>>();
    m_attachedEffects->push_back(effect);
    // Runs on a later dispatcher turn, after the effect is already in the list. The captured self
    // keeps the object alive until then.
    g_dispatcher.addEvent([self, effect] {
        self->onDispatcherAttachEffect(effect);
        effect->callLuaField("onAttach", self->selfAsLuaObject());
    });
}

void AttachableObject::onDetachEffect(const AttachedEffectPtr& effect, bool callEvent)
{
    if (effect->isHidingOwner() && m_ownerHidden > 0)
        --m_ownerHidden;
    onStartDetachEffect(effect);
    if (callEvent)
        effect->callLuaField("onDetach", selfAsLuaObject());
}

bool AttachableObject::detachEffect(const AttachedEffectPtr& effect)
{
    if (!m_attachedEffects)
        return false;
    // The match is by pointer identity, so an equal but distinct effect is not found.
    const auto it = std::find(m_attachedEffects->begin(), m_attachedEffects->end(), effect);
    if (it == m_attachedEffects->end())
        return false;
    // Out of the list before the handler runs: a handler that detaches its owner's effects must not
    // reach this one again.
    const AttachedEffectPtr held = *it;
    m_attachedEffects->erase(it);
    onDetachEffect(held, true);
    return true;
}

// Only the first effect with that id is detached; others with the same id stay.
bool AttachableObject::detachEffectById(uint16_t id)
{
    const AttachedEffectPtr effect = getAttachedEffectById(id);
    return effect && detachEffect(effect);
}

AttachedEffectPtr AttachableObject::getAttachedEffectById(uint16_t id) const
{
    for (const auto& effect : getAttachedEffects()) {
        if (effect->getId() == id)
            return effect;
    }
    return nullptr;
}

void AttachableObject::clearAttachedEffects(bool ignoreLuaEvent)
{
    if (!m_attachedEffects)
        return;
    // The list is emptied before any handler runs, so handlers see no attached effects and cannot
    // re-enter the loop. The clear gives the moved-from vector a defined empty state.
    const std::vector<AttachedEffectPtr> effects = std::move(*m_attachedEffects);
    m_attachedEffects->clear();
    for (const auto& effect : effects)
        onDetachEffect(effect, !ignoreLuaEvent);
}

void AttachableObject::clearTemporaryAttachedEffects()
{
    if (!m_attachedEffects)
        return;
    std::vector<AttachedEffectPtr> temporary;
    // Permanent effects stay. Temporary ones are removed and collected, and their handlers run
    // after the list is already updated.
    std::erase_if(*m_attachedEffects, [&](const AttachedEffectPtr& effect) {
        if (effect->isPermanent())
            return false;
        temporary.push_back(effect);
        return true;
    });
    for (const auto& effect : temporary)
        onDetachEffect(effect, true);
}

void AttachableObject::updateAttachedEffects(Vtr::Direction direction)
{
    for (const auto& effect : getAttachedEffects()) {
        const ThingCategory category = effect->getThingCategory();
        // Only creature and missile effects turn with the owner; other categories keep their
        // direction.
        if (category == ThingCategoryCreature || category == ThingCategoryMissile)
            effect->setDirection(direction);
    }
}

void AttachableObject::updateAttachedEffectRounds()
{
    for (const auto& effect : getAttachedEffects()) {
        if (effect->advanceRounds())
            continue;
        const auto self = selfAsAttachable();
        // Detaching is deferred because detachEffect erases from the list this loop is walking.
        g_dispatcher.addEvent([self, effect] { self->detachEffect(effect); });
    }
}

void AttachableObject::attachParticleEffect(const std::string& name)
{
    if (ParticleEffectPtr effect = g_particles.createEffect(name)) {
        m_particleEffects.push_back(std::move(effect));
        if (isThing())
            g_map.onItemLookChange();
    }
}

bool AttachableObject::detachParticleEffectByName(const std::string& name)
{
    // Removes only the first particle effect whose type has that name. Effects without a type are
    // skipped, and nothing runs on removal.
    const auto it = std::find_if(m_particleEffects.begin(), m_particleEffects.end(), [&](const ParticleEffectPtr& e) {
        return e->getEffectType() && e->getEffectType()->getName() == name;
    });
    if (it == m_particleEffects.end())
        return false;
    m_particleEffects.erase(it);
    return true;
}

void AttachableObject::drawAttachedEffect(const Point& dest, const Point& followDest, LightView* lightView, bool onTop)
{
    for (const auto& effect : getAttachedEffects()) {
        effect->draw(effect->isFollowingOwner() ? followDest : dest, onTop, lightView, true);
        // An effect whose loop count reached zero is still drawn this frame. It is then detached
        // on a later dispatcher event, for the same iterator reason as with rounds.
        if (effect->getLoop() != 0)
            continue;
        const auto self = selfAsAttachable();
        g_dispatcher.addEvent([self, effect] { self->detachEffect(effect); });
    }
}

void AttachableObject::drawAttachedLightEffect(const Point& dest, LightView* lightView)
{
    if (!lightView)
        return;
    // A recursive lambda, passed itself, walks each effect and its children depth-first. It draws
    // them with the last argument false, where the ordinary effect pass uses true.
    const auto drawLights = [&](const auto& self, const AttachedEffectPtr& effect) -> void {
        effect->draw(dest, effect->isOnTop(effect->getDirection()), lightView, false);
        for (const auto& child : effect->getChildren())
            self(self, child);
    };
    for (const auto& effect : getAttachedEffects())
        drawLights(drawLights, effect);
}

void AttachableObject::drawAttachedParticlesEffect(const Point& dest)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    // Nothing happens without particles or without a current draw pool.
    if (m_particleEffects.empty() || !pool)
        return;
    // The push/pop pair keeps the translation to dest from leaking into later draws in the same
    // pool.
    pool->pushTransformMatrix();
    pool->translate(static_cast<float>(dest.x), static_cast<float>(dest.y));
    for (const auto& effect : m_particleEffects)
        effect->render();
    pool->popTransformMatrix();
}
