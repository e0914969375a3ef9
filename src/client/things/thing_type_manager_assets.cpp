// The asset catalog and the files it names: appearances with their sprite sheets, the static data's
// creature races and the proficiencies path.
#include <algorithm>
#include <exception>
#include <limits>

#include <google/protobuf/arena.h>
#include <nlohmann/json.hpp>

#include "appearances.pb.h"
#include "client/things/sprite_appearances.h"
#include "client/things/thing_type_appearance_load.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "core/exception.h"
#include "core/json_integer.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "staticdata.pb.h"

namespace {

// Appearances only overlay item flags onto the dat's types.
constexpr Vtr::GameFeature FeatureAppearancesOverlay = 100;
// Items carry a weapon proficiency, listed in the proficiencies file.
constexpr Vtr::GameFeature FeatureProficiencies = 135;

// The largest block the appearances' arena asks for: below malloc's mmap threshold, so that a load reuses
// heap memory instead of mapping (and zeroing) fresh pages for every block.
constexpr size_t AppearancesArenaBlock = 64 * 1024;

const RaceType EmptyRace;

// Catalog elements must be objects; the key lookups below are checked.
const nlohmann::json& catalogElement(const nlohmann::json& element)
{
    if (!element.is_object())
        throw stdext::exception("cannot use operator[] with a string argument with {}", element.type_name());
    return element;
}

std::string elementString(const nlohmann::json& element, const char* key)
{
    return catalogElement(element).at(key).get<std::string>();
}

int elementNumber(const nlohmann::json& element, const char* key)
{
    return stdext::jsonInt(catalogElement(element).at(key), key);
}

// The sheet of a sprite element, its last id clamped to the cells the layout has. Ids are counted up to the
// largest last id plus one, in an int: a range that is negative, reversed or reaches the largest int is
// malformed.
SpriteSheetPtr sheetOf(const nlohmann::json& element)
{
    int last = elementNumber(element, "lastspriteid");
    const std::string file = elementString(element, "file");
    const int layout = elementNumber(element, "spritetype");
    const int first = elementNumber(element, "firstspriteid");
    if (first < 0)
        throw stdext::exception("sprite sheet '{}': firstspriteid {} is negative", file, first);
    if (last < first)
        throw stdext::exception("sprite sheet '{}': lastspriteid {} is below firstspriteid {}", file, last, first);
    auto sheet = std::make_shared<SpriteSheet>(first, last, layout, file);
    const int64_t capacityLast = int64_t{first} + sheet->getSpritesPerSheet() - 1;
    if (capacityLast < last) {
        g_logger.debug("Sprite sheet '{}' lastspriteid {} exceeds capacity {}, clamping to {}", file, last,
                       capacityLast, capacityLast);
        last = static_cast<int>(capacityLast);
        sheet = std::make_shared<SpriteSheet>(first, last, layout, file);
    }
    if (last == std::numeric_limits<int>::max())
        throw stdext::exception("sprite sheet '{}': lastspriteid {} leaves no room to count the sprites", file, last);
    return sheet;
}

// The whole file is in memory: parsing the buffer spares the stream adaptor's copies.
template<typename Message>
void parseFile(const std::string& path, Message& message, const char* error)
{
    if (!message.ParseFromString(g_resources.readFileContents(path)))
        throw stdext::exception(error);
}

RaceType raceOf(const vantor::protobuf::staticdata::Creature& creature, bool boss)
{
    RaceType race;
    race.raceId = creature.raceid();
    race.category = creature.category();
    race.name = creature.name();
    race.hasCategory = creature.has_category();
    race.boss = boss;
    const auto& look = creature.outfit();
    if (look.lookitem() != 0) {
        race.outfit.auxType = static_cast<uint16_t>(look.lookitem());
    } else {
        race.outfit.type = static_cast<uint16_t>(look.looktype());
        race.outfit.addons = static_cast<uint8_t>(look.lookaddons());
        if (look.has_colors()) {
            race.outfit.setHead(static_cast<uint8_t>(look.colors().head()));
            race.outfit.setBody(static_cast<uint8_t>(look.colors().body()));
            race.outfit.setLegs(static_cast<uint8_t>(look.colors().legs()));
            race.outfit.setFeet(static_cast<uint8_t>(look.colors().feet()));
        }
    }
    return race;
}

} // namespace

const nlohmann::json& ThingTypeManager::getCatalog(const std::string& dir)
{
    const std::string path =
        g_resources.resolvePath(ResourceManager::guessFilePath(dir + "catalog-content", "json"));
    if (m_catalog && path == m_catalogPath)
        return *m_catalog;
    auto catalog = std::make_unique<nlohmann::json>(nlohmann::json::parse(g_resources.readFileContents(path)));
    m_catalog = std::move(catalog);
    m_catalogPath = path;
    return *m_catalog;
}

const nlohmann::json& ThingTypeManager::getCatalogElements(const std::string& dir)
{
    const nlohmann::json& catalog = getCatalog(dir);
    // Iterating an object or a single value would read its members as elements.
    if (!catalog.is_array())
        throw stdext::exception("the catalog is not an array but {}", catalog.type_name());
    return catalog;
}

std::string ThingTypeManager::findCatalogFile(const std::string& dir, const std::string& type)
{
    std::string file;
    for (const nlohmann::json& element : getCatalogElements(dir)) {
        if (elementString(element, "type") == type)
            file = elementString(element, "file");
    }
    return file;
}

void ThingTypeManager::readAssetsHash(const std::string& dir)
{
    try {
        m_assetsHash = g_resources.readFileContents(
            g_resources.resolvePath(ResourceManager::guessFilePath(dir + "assets", "json.sha256")));
    } catch (const std::exception& e) {
        m_assetsHash = "appearancesHash";
        g_logger.warning("Cannot load asset hash identifier from assets.json.sha256: {}", e.what());
    }
}

bool ThingTypeManager::loadAppearances(const std::string& dir)
{
    readAssetsHash(dir);
    try {
        if (g_game.getFeature(FeatureAppearancesOverlay))
            overlayAppearanceFlags(dir);
        else
            loadCatalogAppearances(dir);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load '{}' (Appearances): {}", dir, e.what());
        return false;
    }
}

void ThingTypeManager::overlayAppearanceFlags(const std::string& dir)
{
    vantor::protobuf::appearances::Appearances appearances;
    parseFile(g_resources.resolvePath(ResourceManager::guessFilePath(dir, "dat")), appearances,
              "Couldn't parse appearances.dat.");
    ThingTypeList& items = m_thingTypes[ThingCategoryItem];
    for (const auto& appearance : appearances.object()) {
        const uint32_t id = appearance.id();
        // The null type fills every unused slot: flags copied onto it would show on all of them.
        if (id >= items.size() || !items[id] || items[id]->isNull()) {
            g_logger.error("Invalid thing type client id {} in category {}", id, 0);
            continue;
        }
        items[id]->applyAppearanceFlags(appearance.flags());
    }
}

void ThingTypeManager::loadCatalogAppearances(const std::string& dir)
{
    g_spriteAppearances.unload();
    g_spriteAppearances.reserveSheets();
    std::string appearancesFile;
    std::vector<SpriteSheetPtr> sheets;
    int lastSpriteId = 0;
    for (const nlohmann::json& element : getCatalogElements(dir)) {
        const std::string type = elementString(element, "type");
        if (type == "appearances") {
            appearancesFile = elementString(element, "file");
        } else if (type == "sprite") {
            SpriteSheetPtr sheet = sheetOf(element);
            lastSpriteId = std::max(lastSpriteId, sheet->lastId);
            sheets.push_back(std::move(sheet));
        }
    }
    ThingType::AppearanceLoad load(sheets);
    g_spriteAppearances.setSpriteSheets(std::move(sheets));
    g_spriteAppearances.setSpritesCount(lastSpriteId + 1);
    g_spriteAppearances.setPath(dir);

    // Tens of thousands of small messages: one arena makes them and frees them in a few large blocks.
    google::protobuf::ArenaOptions arenaOptions;
    arenaOptions.max_block_size = AppearancesArenaBlock;
    google::protobuf::Arena arena(arenaOptions);
    auto& appearances = *google::protobuf::Arena::CreateMessage<vantor::protobuf::appearances::Appearances>(&arena);
    parseFile(g_resources.resolvePath(dir + appearancesFile), appearances, "Couldn't parse appearances lib.");

    const google::protobuf::RepeatedPtrField<vantor::protobuf::appearances::Appearance>* lists[] = {
        &appearances.object(), &appearances.outfit(), &appearances.effect(), &appearances.missile()};
    nextGeneration();
    for (int category = 0; category < ThingLastCategory; ++category) {
        const auto& appearanceList = *lists[category];
        ThingTypeList& list = m_thingTypes[category];
        list.clear();
        // The list grows to the largest id as the types come in: a pass of its own over tens of thousands of
        // messages only to find that id would fetch each of them from memory twice. Slots start empty and take
        // the null type once the types are in, also when one fails: a slot the list fills then costs no count
        // change on the null type's shared pointer.
        list.reserve(static_cast<size_t>(appearanceList.size()) + 1);
        list.resize(1);
        const auto fillEmptySlots = [&list, this] {
            for (ThingTypePtr& slot : list) {
                if (!slot)
                    slot = m_nullThingType;
            }
        };
        try {
            for (const auto& appearance : appearanceList) {
                const auto id = static_cast<uint16_t>(appearance.id());
                if (id >= list.size())
                    list.resize(size_t{id} + 1);
                auto type =
                    std::allocate_shared<ThingType>(ThingTypePoolAllocator<ThingType>(m_typePool), m_typePool);
                type->unserializeAppearance(id, static_cast<ThingCategory>(category), appearance, load);
                list[id] = std::move(type);
            }
        } catch (...) {
            // The list still ends at the largest id of the category.
            uint16_t largest = 0;
            for (const auto& appearance : appearanceList)
                largest = std::max(largest, static_cast<uint16_t>(appearance.id()));
            list.resize(std::max(list.size(), size_t{largest} + 1));
            fillEmptySlots();
            throw;
        }
        fillEmptySlots();
    }
    m_datLoaded = true;
    m_proficiencyThingsDirty = true;
}

bool ThingTypeManager::loadStaticData(const std::string& dir)
{
    try {
        const std::string file = findCatalogFile(dir, "staticdata");
        vantor::protobuf::staticdata::Staticdata data;
        parseFile(g_resources.resolvePath(dir + file), data, "Couldn't parse staticdata lib.");
        m_races.clear();
        m_races.reserve(static_cast<size_t>(data.monsters_size() + data.bosses_size()));
        for (const auto& creature : data.monsters())
            m_races.push_back(raceOf(creature, false));
        for (const auto& creature : data.bosses())
            m_races.push_back(raceOf(creature, true));
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load '{}' (StaticData): {}", dir, e.what());
        return false;
    }
}

bool ThingTypeManager::resolveProficienciesFile(const std::string& dir)
{
    m_proficienciesFile.clear();
    if (!g_game.getFeature(FeatureProficiencies))
        return false;
    try {
        const std::string file = findCatalogFile(dir, "proficiencies");
        if (file.empty() || !g_resources.fileExists(dir + file))
            return false;
        m_proficienciesFile = dir + file;
        return true;
    } catch (const std::exception&) {
        m_proficienciesFile.clear();
        return false;
    }
}

std::string ThingTypeManager::getProficienciesFile() const
{
    if (!g_game.getFeature(FeatureProficiencies) || m_proficienciesFile.empty() ||
        !g_resources.fileExists(m_proficienciesFile))
        return {};
    return m_proficienciesFile;
}

const ThingTypeList& ThingTypeManager::getProficiencyThings()
{
    if (m_proficiencyThingsDirty) {
        m_proficiencyThings.clear();
        for (const ThingTypePtr& type : m_thingTypes[ThingCategoryItem]) {
            if (type && type->getProficiencyId() != 0)
                m_proficiencyThings.push_back(type);
        }
        m_proficiencyThingsDirty = false;
    }
    return m_proficiencyThings;
}

const RaceType& ThingTypeManager::getRaceData(uint32_t raceId) const
{
    const auto it = std::find_if(m_races.begin(), m_races.end(),
                                 [raceId](const RaceType& race) { return race.raceId == raceId; });
    return it == m_races.end() ? EmptyRace : *it;
}

std::vector<RaceType> ThingTypeManager::getRacesByName(const std::string& text) const
{
    std::vector<RaceType> found;
    for (const RaceType& race : m_races) {
        if (race.name.find(text) != std::string::npos)
            found.push_back(race);
    }
    return found;
}
