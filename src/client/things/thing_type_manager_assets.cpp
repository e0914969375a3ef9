// The asset catalog and the files it names: appearances with their sprite sheets, the static data's
// creature races and the proficiencies path.
#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <optional>

#include <google/protobuf/arena.h>
#include <nlohmann/json.hpp>

#include "appearances.pb.h"
#include "client/things/appearance_stream.h"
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

// The four lists of an appearances load, made beside the manager's so that a file found malformed halfway
// leaves those as they were. As a load of the categories one after another would: after a type fails, its
// category takes no more types and neither does any later category, and the load fails once the lists up to
// the failed one are in.
class NewTypeLists
{
public:
    // `current`: the lists being replaced, whose sizes are a good guess at the new ones'.
    NewTypeLists(const std::array<ThingTypeList, ThingLastCategory>& current, ThingTypePool& pool,
                 ThingType::AppearanceLoad& load)
        : m_pool(pool), m_load(load)
    {
        for (int category = 0; category < ThingLastCategory; ++category) {
            m_lists[category].reserve(std::max<size_t>(current[category].size(), 1));
            m_lists[category].resize(1);
        }
    }

    // In the order read. Slots stay empty until moveInto.
    void add(ThingCategory category, const vantor::protobuf::appearances::Appearance& appearance)
    {
        const auto id = static_cast<uint16_t>(appearance.id());
        // A failed category's list still ends at its largest id.
        m_largestIds[category] = std::max(m_largestIds[category], id);
        if (category >= m_failedCategory)
            return;
        ThingTypeList& list = m_lists[category];
        if (id >= list.size())
            list.resize(size_t{id} + 1);
        try {
            auto type = std::allocate_shared<ThingType>(ThingTypePoolAllocator<ThingType>(m_pool), m_pool);
            type->unserializeAppearance(id, category, appearance, m_load);
            list[id] = std::move(type);
        } catch (...) {
            m_failedCategory = category;
            m_failure = std::current_exception();
        }
    }

    // Swaps the new lists up to the failed category into `lists`, filling their empty slots with the null
    // type (a slot filled only then costs no count change on its shared pointer per type); rethrows the
    // failure. The replaced types go when this object does.
    void moveInto(std::array<ThingTypeList, ThingLastCategory>& lists, const ThingTypePtr& nullType)
    {
        const int last = std::min<int>(m_failedCategory, ThingLastCategory - 1);
        for (int category = 0; category <= last; ++category) {
            ThingTypeList& list = m_lists[category];
            list.resize(std::max(list.size(), size_t{m_largestIds[category]} + 1));
            for (ThingTypePtr& slot : list) {
                if (!slot)
                    slot = nullType;
            }
            lists[category].swap(list);
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    ThingTypePool& m_pool;
    ThingType::AppearanceLoad& m_load;
    std::array<ThingTypeList, ThingLastCategory> m_lists;
    std::array<uint16_t, ThingLastCategory> m_largestIds{};
    int m_failedCategory = ThingLastCategory;
    std::exception_ptr m_failure;
};

// Makes the types as the file is read; false, with `lists` partly filled, when the file needs a whole parse.
bool streamAppearances(const std::string& bytes, NewTypeLists& lists)
{
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    AppearanceStream stream(bytes);
    vantor::protobuf::appearances::Appearance appearance;
    ThingCategory category = ThingCategoryItem;
    for (;;) {
        switch (stream.next(appearance, category)) {
            case AppearanceStream::Step::Appearance:
                lists.add(category, appearance);
                break;
            case AppearanceStream::Step::End:
                return true;
            case AppearanceStream::Step::Irregular:
                return false;
        }
    }
}

// The whole file at once, then the types category by category.
void parseAppearances(const std::string& bytes, NewTypeLists& lists)
{
    // Tens of thousands of small messages: one arena makes them and frees them in a few large blocks.
    google::protobuf::ArenaOptions arenaOptions;
    arenaOptions.max_block_size = AppearancesArenaBlock;
    google::protobuf::Arena arena(arenaOptions);
    auto& appearances = *google::protobuf::Arena::CreateMessage<vantor::protobuf::appearances::Appearances>(&arena);
    if (!appearances.ParseFromString(bytes))
        throw stdext::exception("Couldn't parse appearances lib.");
    const google::protobuf::RepeatedPtrField<vantor::protobuf::appearances::Appearance>* byCategory[] = {
        &appearances.object(), &appearances.outfit(), &appearances.effect(), &appearances.missile()};
    for (int category = 0; category < ThingLastCategory; ++category) {
        for (const auto& appearance : *byCategory[category])
            lists.add(static_cast<ThingCategory>(category), appearance);
    }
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
    // Both ways start from the dat's types: the overlay changes them, a failed load keeps them.
    ensureTypesMade();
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

    const std::string bytes = g_resources.readFileContents(g_resources.resolvePath(dir + appearancesFile));
    std::optional<NewTypeLists> lists;
    lists.emplace(m_thingTypes, m_typePool, load);
    if (!streamAppearances(bytes, *lists)) {
        // A layout the stream does not read: the whole parse decides, and the types start over from it.
        lists.emplace(m_thingTypes, m_typePool, load);
        parseAppearances(bytes, *lists);
    }
    nextGeneration();
    lists->moveInto(m_thingTypes, m_nullThingType);
    m_datLoaded.store(true, std::memory_order_release);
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
    ensureTypesMade();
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
