// The registry of attached-effect prototypes by id (`g_attachedEffects`): scripts register them by thing or
// by image and get clones by id. Logic thread only.
#pragma once

#include <string>
#include <unordered_map>

#include "client/map/attached_effect.h"

class AttachedEffectManager
{
public:
    // Null, logged, when the id is taken.
    AttachedEffectPtr registerByThing(uint16_t id, const std::string& name, uint16_t thingId, ThingCategory category);
    // Null, logged, when the id is taken or the image (a "png" beside the calling script) does not exist.
    AttachedEffectPtr registerByImage(uint16_t id, const std::string& name, const std::string& path, bool smooth);
    // A clone of the prototype; null, logged, for an unknown id or a prototype whose thing is not loaded.
    AttachedEffectPtr getById(uint16_t id);
    void remove(uint16_t id) { m_effects.erase(id); }
    void clear() { m_effects.clear(); }

private:
    std::unordered_map<uint16_t, AttachedEffectPtr> m_effects;
};

extern AttachedEffectManager g_attachedEffects;
