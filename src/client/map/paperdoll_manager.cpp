/*
 * Keeps paperdoll templates by id. registerPaperdoll refuses an id already in use. getById
 * resolves a template's creature thing type the first time the template is fetched, so thing types
 * loaded after registration are still found.
 */
#include "client/map/paperdoll_manager.h"

#include "client/things/thing_type_manager.h"
#include "core/logger.h"

PaperdollManager g_paperdolls;

PaperdollPtr PaperdollManager::registerPaperdoll(uint16_t id, uint16_t thingId)
{
    if (m_paperdolls.contains(id)) {
        g_logger.error("PaperdollManager::register({}, {}): has already been registered.", id, thingId);
        return nullptr;
    }
    auto paperdoll = std::make_shared<Paperdoll>();
    paperdoll->setId(id);
    paperdoll->setThingId(thingId);
    m_paperdolls.emplace(id, paperdoll);
    return paperdoll;
}

PaperdollPtr PaperdollManager::getById(uint16_t id)
{
    const auto it = m_paperdolls.find(id);
    if (it == m_paperdolls.end()) {
        g_logger.error("PaperdollManager::getById({}): not found.", id);
        return nullptr;
    }
    const PaperdollPtr& paperdoll = it->second;
    const uint16_t thingId = paperdoll->getThingId();
    // Thing id 0 is never resolved and keeps a null type, which makes draw skip the paperdoll. A
    // bad id returns null but leaves the template registered, so each later fetch logs again.
    if (thingId != 0 && !paperdoll->getThingType()) {
        if (thingId >= g_things.getThingTypes(ThingCategoryCreature).size()) {
            g_logger.error("PaperdollManager::getById({}): invalid thing with id {}.", id, thingId);
            return nullptr;
        }
        paperdoll->setThingType(g_things.getThingType(thingId, ThingCategoryCreature));
    }
    return paperdoll;
}
