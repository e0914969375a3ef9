// The base of every map object that can carry attachments (things and tiles): attached effects, with the
// owner's hooks and the effects' "onAttach" and "onDetach" script events and the count of effects that
// hide the owner; particle effects; and widgets that follow the object on the game map ("onAttached",
// "onDetached"). Scripts see it as the class `AttachableObject`. Held by shared pointer; logic thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/map/attached_effect.h"
#include "client/world/game_enums.h"
#include "core/point.h"
#include "graphics/particle_system.h"
#include "lua/lua_object.h"

class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

class AttachableObject : public LuaObject
{
public:
    AttachableObject() = default;
    // A copy carries its own lists holding the same effects, particle effects and widgets (and counts the
    // effects' hiding).
    AttachableObject(const AttachableObject& other);
    AttachableObject& operator=(const AttachableObject&) = delete;
    // Detaches every effect without script events or hooks, and every widget without "onDetached".
    ~AttachableObject() override;

    // The object as scripts hold it; throws std::bad_weak_ptr when nothing owns it yet.
    virtual LuaObjectPtr selfAsLuaObject() = 0;
    virtual bool isTile() { return false; }
    virtual bool isThing() { return false; }
    virtual void onStartAttachEffect(const AttachedEffectPtr& effect) {}
    virtual void onDispatcherAttachEffect(const AttachedEffectPtr& effect) {}
    virtual void onStartDetachEffect(const AttachedEffectPtr& effect) {}

    const std::vector<AttachedEffectPtr>& getAttachedEffects() const;
    // Inline: the map pass asks it of every thing and tile it draws.
    bool hasAttachedEffects() const { return m_attachedEffects && !m_attachedEffects->empty(); }
    // Appends the effect; a duration detaches it later, and "onAttach" runs one dispatcher round later.
    void attachEffect(const AttachedEffectPtr& effect);
    bool detachEffect(const AttachedEffectPtr& effect);
    bool detachEffectById(uint16_t id);
    AttachedEffectPtr getAttachedEffectById(uint16_t id) const;
    // True skips the effects' "onDetach".
    void clearAttachedEffects(bool ignoreLuaEvent = false);
    // Detaches the effects that are not permanent; the permanent ones keep their order.
    void clearTemporaryAttachedEffects();
    // Creature and missile effects turn with their owner.
    void updateAttachedEffects(Vtr::Direction direction);
    // Runs the effects' round counting and detaches (one dispatcher round later) those whose loops are done.
    void updateAttachedEffectRounds();

    bool isHiddenByAttachedEffect() const { return m_ownerHidden > 0; }

    // A particle effect of that type from the particle manager; nothing when it makes none.
    void attachParticleEffect(const std::string& name);
    bool detachParticleEffectByName(const std::string& name);
    void clearAttachedParticlesEffect() { m_particleEffects.clear(); }
    const std::vector<ParticleEffectPtr>& getAttachedParticleEffects() const { return m_particleEffects; }

    // Widgets following the object over the game map widget. Attaching one the map already holds is
    // refused with an error; detaching destroys it.
    const std::vector<UIWidgetPtr>& getAttachedWidgets() const { return m_attachedWidgets; }
    void attachWidget(const UIWidgetPtr& widget);
    bool detachWidget(const UIWidgetPtr& widget);
    bool detachWidgetById(const std::string& id);
    UIWidgetPtr getAttachedWidgetById(const std::string& id) const;
    void clearAttachedWidgets(bool callEvent = true);

    // Draws the effects of one side (behind or on top of the owner); those whose loops are done are
    // detached one dispatcher round later. Draw preparation.
    void drawAttachedEffect(const Point& dest, const Point& followDest, LightView* lightView, bool onTop);
    // Only the lights of the effects and their children.
    void drawAttachedLightEffect(const Point& dest, LightView* lightView);
    void drawAttachedParticlesEffect(const Point& dest);

private:
    void onDetachEffect(const AttachedEffectPtr& effect, bool callEvent);
    std::shared_ptr<AttachableObject> selfAsAttachable();

    std::unique_ptr<std::vector<AttachedEffectPtr>> m_attachedEffects;
    std::vector<ParticleEffectPtr> m_particleEffects;
    std::vector<UIWidgetPtr> m_attachedWidgets;
    uint8_t m_ownerHidden{0};
};
