/*
 * Keeps the attached-effect prototypes by id and hands out clones of them. Registration returns
 * null for an id already taken and, for images, for a file that cannot be found. The returned
 * prototype can still be configured, and getById copies its state at that moment into a new clone,
 * so later clones see later settings.
 */
#include "client/map/attached_effect_manager.h"

#include "client/things/thing_type_manager.h"
#include "core/logger.h"
#include "core/resource_manager.h"

AttachedEffectManager g_attachedEffects;

AttachedEffectPtr AttachedEffectManager::registerByThing(uint16_t id, const std::string& name, uint16_t thingId,
                                                         ThingCategory category)
{
    if (m_effects.contains(id)) {
        g_logger.error("AttachedEffectManager::registerByThing({}, {}): has already been registered.", id, name);
        return nullptr;
    }
    auto effect = std::make_shared<AttachedEffect>();
    effect->setId(id);
    effect->setThing(thingId, category);
    effect->setName(name);
    m_effects.emplace(id, effect);
    return effect;
}

AttachedEffectPtr AttachedEffectManager::registerByImage(uint16_t id, const std::string& name,
                                                         const std::string& path, bool smooth)
{
    if (m_effects.contains(id)) {
        g_logger.error("AttachedEffectManager::registerByImage({}, {}): has already been registered.", id, name);
        return nullptr;
    }
    // The path is resolved and a png extension guessed before checking that the file exists; the
    // prototype keeps the path as given.
    const std::string file = ResourceManager::guessFilePath(g_resources.resolvePath(path), "png");
    if (!g_resources.fileExists(file)) {
        g_logger.error("AttachedEffectManager::registerByImage({}, {}): Texture({}) not found.", id, name, path);
        return nullptr;
    }
    auto effect = std::make_shared<AttachedEffect>();
    effect->setId(id);
    effect->setImage(path, smooth);
    effect->setName(name);
    m_effects.emplace(id, effect);
    return effect;
}

AttachedEffectPtr AttachedEffectManager::getById(uint16_t id)
{
    const auto it = m_effects.find(id);
    if (it == m_effects.end()) {
        g_logger.error("AttachedEffectManager::getById({}): not found.", id);
        return nullptr;
    }
    const AttachedEffectPtr& prototype = it->second;
    const uint16_t thingId = prototype->getThingId();
    const ThingCategory category = prototype->getThingCategory();
    // Thing id 0 passes, since image effects have no thing. Otherwise the id must fall inside the
    // loaded list of a category below the invalid one.
    const bool valid = thingId == 0 ||
        (category < ThingInvalidCategory && thingId < g_things.getThingTypes(category).size());
    if (!valid) {
        g_logger.error("AttachedEffectManager::getById({}): invalid thing with id {}.", id, thingId);
        return nullptr;
    }
    // Callers get a clone, never the prototype itself.
    return prototype->clone();
}
