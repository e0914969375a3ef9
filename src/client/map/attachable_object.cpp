#include "client/map/attachable_object.h"

#include <algorithm>

#include "core/event_dispatcher.h"
#include "lua/lua_interface.h"

AttachableObject::AttachableObject(const AttachableObject& other) : LuaObject(other)
{
    if (other.m_attachedEffects && !other.m_attachedEffects->empty())
        m_attachedEffects = std::make_unique<std::vector<AttachedEffectPtr>>(*other.m_attachedEffects);
    m_ownerHidden = other.m_ownerHidden;
}

AttachableObject::~AttachableObject()
{
    if (!m_attachedEffects)
        return;
    // No hooks: the object is no longer what its subclass made it.
    for (const auto& effect : *m_attachedEffects) {
        if (effect->isHidingOwner() && m_ownerHidden > 0)
            --m_ownerHidden;
    }
    m_attachedEffects.reset();
}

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
    const auto self = selfAsAttachable();
    if (effect->getDuration() > 0)
        g_dispatcher.scheduleEvent([self, effect] { self->detachEffect(effect); }, effect->getDuration());
    if (!m_attachedEffects)
        m_attachedEffects = std::make_unique<std::vector<AttachedEffectPtr>>();
    m_attachedEffects->push_back(effect);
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
    const auto it = std::find(m_attachedEffects->begin(), m_attachedEffects->end(), effect);
    if (it == m_attachedEffects->end())
        return false;
    // The handler may change the list: hold the effect and erase by identity afterwards.
    const AttachedEffectPtr held = *it;
    onDetachEffect(held, true);
    std::erase(*m_attachedEffects, held);
    return true;
}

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
        g_dispatcher.addEvent([self, effect] { self->detachEffect(effect); });
    }
}
