// The thing type catalog (`g_things`): every thing type of the four categories by client id, the one null
// type that fills unused slots and answers failed lookups, and the loaded dat's signature. Scripts decide
// what to load and when: typically loadDat, then loadVtml overrides, then the sprites.
//
// Logic thread only for loading and for the lists; the types themselves may be read from any thread once
// loaded (texture building, draw preparation). Nothing here locks.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "client/things/thing_type.h"
#include "client/things/thing_type_pool.h"

class ThingTypeManager
{
public:
    ThingTypeManager();

    // A new null type; each list shrinks to its slot 0, which an empty list fills with the new null type.
    void resetThingTypes();
    // Empties the lists and drops the null type (shutdown).
    void clearCategories();

    // Loads "<file>.dat" (the ending is added when missing) over the lists and tells the scripts
    // (g_things.onLoadDat). False, logged, when the file cannot be read whole; the lists keep what was read.
    bool loadDat(std::string file);
    // Applies "<file>.vtml" overrides to loaded types in document order. False, logged, on the first bad
    // node; the overrides before it stay.
    bool loadVtml(std::string file);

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

    bool isDatLoaded() const { return m_datLoaded; }
    uint32_t getDatSignature() const { return m_datSignature; }
    uint16_t getContentRevision() const { return m_contentRevision; }

private:
    bool isValidId(uint16_t id, ThingCategory category) const;

    // Declared first: the types in the lists are cut from its blocks.
    ThingTypePool m_typePool;
    std::array<ThingTypeList, ThingLastCategory> m_thingTypes;
    ThingTypePtr m_nullThingType;
    uint32_t m_datSignature{0};
    // The low 16 bits of the dat signature.
    uint16_t m_contentRevision{0};
    bool m_datLoaded{false};
};

extern ThingTypeManager g_things;
