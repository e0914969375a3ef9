// The thing type catalog (`g_things`): every thing type of the four categories by client id, the one null
// type that fills unused slots and answers failed lookups, and the loaded dat's signature. Scripts decide
// what to load and when: typically loadDat (or loadAppearances from an asset catalog), then loadVtml
// overrides, then the sprites. It also keeps the creature races of the static data and the proficiencies
// path that the asset catalog names.
//
// A dat's types are made when the lists are first asked for, not when it loads: loadDat reads and checks
// the whole file, so its answer and everything a caller sees are as if the types were made at once, while a
// client that has not started a game (the login screen) neither spends the time nor holds the memory.
//
// Logic thread only for loading and for the lists; the types themselves may be read from any thread once
// loaded (texture building, draw preparation). Only the making of a loaded dat's types locks, so that a
// first lookup from another thread waits for it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/things/race_type.h"
#include "client/things/thing_type.h"
#include "client/things/thing_type_pool.h"

class ThingTypeManager
{
public:
    ThingTypeManager();
    ~ThingTypeManager();

    // A new null type; each list shrinks to its slot 0, which an empty list fills with the new null type.
    void resetThingTypes();
    // Empties the lists and drops the null type (shutdown).
    void clearCategories();

    // Loads "<file>.dat" (the ending is added when missing) over the lists and tells the scripts
    // (g_things.onLoadDat). False, logged, when the file cannot be read whole; the lists keep what was read.
    // The types are made on the first lookup, with the client version and features of this call; those of
    // an earlier dat not made yet never are once the new file reads whole.
    bool loadDat(std::string file);
    // Applies "<file>.vtml" overrides to loaded types in document order. False, logged, on the first bad
    // node; the overrides before it stay.
    bool loadVtml(std::string file);

    // Reads the asset catalog in `dir` (which ends with a separator), its sprite sheets (listed, not decoded)
    // and its appearances file into the four lists; with game feature 100 only copies the item flags onto the
    // dat's types. False after one logged line on any failure.
    bool loadAppearances(const std::string& dir);
    // The catalog's static data file: the creature races. False, logged, keeping the races, on failure.
    bool loadStaticData(const std::string& dir);
    // Looks up the catalog's proficiencies file (game feature 135 only); false, silently, when there is none.
    bool resolveProficienciesFile(const std::string& dir);
    // The resolved proficiencies path while feature 135 is on and the file exists; else empty.
    std::string getProficienciesFile() const;
    // The item types that have a weapon proficiency, in id order; rebuilt after an appearances load.
    const ThingTypeList& getProficiencyThings();
    // The first race with the id, or an empty record.
    const RaceType& getRaceData(uint32_t raceId) const;
    // Every race whose name contains the text (case-sensitive); all of them for an empty text.
    std::vector<RaceType> getRacesByName(const std::string& text) const;
    const std::vector<RaceType>& getRaces() const { return m_races; }
    // The parsed "catalog-content.json" of `dir`, read again only when it resolves to another file. Throws
    // on read and parse errors.
    const nlohmann::json& getCatalog(const std::string& dir);
    const std::string& getAssetsHash() const { return m_assetsHash; }

    const ThingTypePtr& getNullThingType() const { return m_nullThingType; }
    // The type in the slot, or the null type after logging an error for an id or category out of range.
    const ThingTypePtr& getThingType(uint16_t id, ThingCategory category) const;
    // The same lookup; null after the same log line.
    ThingType* getRawThingType(uint16_t id, ThingCategory category) const;
    // The category's whole list, unused slots included. Throws stdext::exception for a category above 3.
    const ThingTypeList& getThingTypes(ThingCategory category) const;
    // The types of the category whose flags hold the attribute's bit, in id order (none for an attribute
    // without a bit). Throws as getThingTypes for a category above 3.
    ThingTypeList findThingTypeByAttr(ThingAttr attr, ThingCategory category) const;
    // The item's market name, else its name; empty for an id without a type.
    std::string getCyclopediaItemName(uint16_t id) const;

    // True while a loaded dat's types wait for their first lookup: none of them is in use yet.
    bool areTypesPending() const { return m_typesPending.load(std::memory_order_acquire); }

    bool isDatLoaded() const { return m_datLoaded.load(std::memory_order_acquire); }
    uint32_t getDatSignature() const { return m_datSignature; }
    uint16_t getContentRevision() const { return m_contentRevision; }
    // Moves whenever the lists may hold other types (loads, resets, shutdown), so that a pointer taken from
    // them is known to be stale, and when a script changes what a type says of the map (setPathable), so
    // that what was worked out from the types is worked out again; never 0.
    uint32_t getGeneration() const { return m_generation; }
    // A script changed a loaded type's setting.
    void onTypeSettingChange() { nextGeneration(); }

private:
    struct PendingDat;
    using DatCounts = std::array<uint16_t, ThingLastCategory>;

    // Makes the pending dat's types before the lists are read.
    void ensureTypesMade() const
    {
        if (m_typesPending.load(std::memory_order_acquire))
            makePendingTypes();
    }
    void makePendingTypes() const;
    // Reads the counts and sizes the lists to them, then reads every entry into them; throws at the first
    // bad byte, the lists keeping what was read.
    void readDat(FileStream& fin, const ThingType::DatFormat& format);
    void readDatEntries(FileStream& fin, const DatCounts& counts, const ThingType::DatFormat& format);
    bool isValidId(uint16_t id, ThingCategory category) const;
    void nextGeneration();
    void readAssetsHash(const std::string& dir);
    void overlayAppearanceFlags(const std::string& dir);
    void loadCatalogAppearances(const std::string& dir);
    // The catalog, which must be an array; throws otherwise.
    const nlohmann::json& getCatalogElements(const std::string& dir);
    // The "file" of the catalog's last element of the type; empty when there is none.
    std::string findCatalogFile(const std::string& dir, const std::string& type);

    // Declared first: the types in the lists are cut from its blocks.
    ThingTypePool m_typePool;
    std::array<ThingTypeList, ThingLastCategory> m_thingTypes;
    ThingTypePtr m_nullThingType;
    std::vector<RaceType> m_races;
    ThingTypeList m_proficiencyThings;
    std::string m_assetsHash;
    std::string m_proficienciesFile;
    std::string m_catalogPath;
    std::unique_ptr<nlohmann::json> m_catalog;
    // Guarded by m_pendingMutex; m_typesPending tells without the lock whether there is one.
    std::unique_ptr<PendingDat> m_pendingDat;
    mutable std::mutex m_pendingMutex;
    std::atomic<bool> m_typesPending{false};
    uint32_t m_datSignature{0};
    uint32_t m_generation{1};
    // The low 16 bits of the dat signature.
    uint16_t m_contentRevision{0};
    // Also cleared when making a pending dat's types fails, which may happen on another thread.
    std::atomic<bool> m_datLoaded{false};
    bool m_proficiencyThingsDirty{true};
};

extern ThingTypeManager g_things;
