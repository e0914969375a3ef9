#include "client/things/thing_type_manager.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/exception.h"
#include "core/file_stream.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/vtml_document.h"
#include "lua/lua_interface.h"

ThingTypeManager g_things;

namespace {

constexpr uint16_t FirstItemId = 100;

// Override files name categories by these tags.
ThingCategory categoryOfTag(const VTMLNode& node)
{
    const std::string tag = node.tag();
    if (tag == "items")
        return ThingCategoryItem;
    if (tag == "creatures")
        return ThingCategoryCreature;
    if (tag == "effects")
        return ThingCategoryEffect;
    if (tag == "missiles")
        return ThingCategoryMissile;
    throw VTMLException(node, "not a valid thing category");
}

// The whole tag must be a decimal number that fits an id.
uint16_t idOfTag(const std::string& tag)
{
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(tag.data(), tag.data() + tag.size(), id);
    if (tag.empty() || error != std::errc() || end != tag.data() + tag.size() || id > UINT16_MAX)
        throw stdext::cast_exception();
    return static_cast<uint16_t>(id);
}

} // namespace

// A dat read and checked whole whose types are still to be made.
struct ThingTypeManager::PendingDat
{
    FileStreamPtr stream; // in memory
    uint32_t entriesStart = 0;
    DatCounts counts{};
    ThingType::DatFormat format;
    std::string file;
};

ThingTypeManager::ThingTypeManager() : m_nullThingType(std::make_shared<ThingType>()) {}

ThingTypeManager::~ThingTypeManager() = default;

void ThingTypeManager::resetThingTypes()
{
    ensureTypesMade();
    nextGeneration();
    m_nullThingType = std::make_shared<ThingType>();
    for (auto& list : m_thingTypes) {
        const bool wasEmpty = list.empty();
        list.resize(1);
        if (wasEmpty)
            list[0] = m_nullThingType;
    }
}

void ThingTypeManager::clearCategories()
{
    {
        // Types never made need no making to be dropped.
        std::lock_guard lock(m_pendingMutex);
        m_pendingDat.reset();
        m_typesPending.store(false, std::memory_order_release);
    }
    nextGeneration();
    for (auto& list : m_thingTypes)
        list.clear();
    m_nullThingType.reset();
    m_proficienciesFile.clear();
    m_proficiencyThings.clear();
    m_proficiencyThingsDirty = true;
    m_catalog.reset();
    m_catalogPath.clear();
}

namespace {

// Reads every entry into a throwaway type, as a load would: true when the whole file reads. Nothing is kept,
// so checking a catalog of tens of thousands of types costs no memory.
bool datEntriesRead(FileStream& fin, const std::array<uint16_t, ThingLastCategory>& counts,
                    const ThingType::DatFormat& format)
{
    try {
        for (int category = 0; category < ThingLastCategory; ++category) {
            const uint32_t firstId = category == ThingCategoryItem ? FirstItemId : 1;
            for (uint32_t id = firstId; id <= counts[category]; ++id) {
                ThingType type;
                type.unserialize(static_cast<uint16_t>(id), static_cast<ThingCategory>(category), fin, format);
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool ThingTypeManager::loadDat(std::string file)
{
    // A dat loaded before whose types are still to be made stays pending: a new file that reads whole drops
    // it unmade, one that fails before reaching the lists leaves it as it was.
    m_datLoaded.store(false, std::memory_order_release);
    m_datSignature = 0;
    m_contentRevision = 0;
    // Even a failed read may have replaced part of the lists.
    nextGeneration();
    file = ResourceManager::guessFilePath(file, "dat");
    try {
        const FileStreamPtr fin = g_resources.openFile(file);
        fin->cache();

        m_datSignature = fin->getU32();
        m_contentRevision = static_cast<uint16_t>(m_datSignature);
        const ThingType::DatFormat format = ThingType::DatFormat::current();

        const uint32_t countsStart = fin->tell();
        DatCounts counts{};
        bool whole = true;
        try {
            for (uint16_t& count : counts)
                count = fin->getU16();
        } catch (const std::exception&) {
            whole = false;
        }
        const uint32_t entriesStart = fin->tell();
        whole = whole && datEntriesRead(*fin, counts, format);
        if (whole) {
            // The lists now stand for the new dat; its types are made when first asked for.
            for (auto& list : m_thingTypes)
                list = ThingTypeList();
            std::lock_guard lock(m_pendingMutex);
            m_pendingDat = std::make_unique<PendingDat>(PendingDat{fin, entriesStart, counts, format, file});
            m_typesPending.store(true, std::memory_order_release);
        } else {
            // A bad file fails where reading it fails, over the lists as they were: with the earlier dat's
            // types in them, so that the slots it does not reach keep them.
            ensureTypesMade();
            fin->seek(countsStart);
            readDat(*fin, format);
        }

        m_datLoaded.store(true, std::memory_order_release);
        if (g_lua.hasState())
            g_lua.callGlobalField("g_things", "onLoadDat", file);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to read dat '{}': {}'", file, e.what());
        return false;
    }
}

void ThingTypeManager::readDat(FileStream& fin, const ThingType::DatFormat& format)
{
    DatCounts counts{};
    for (int category = 0; category < ThingLastCategory; ++category) {
        counts[category] = fin.getU16();
        m_thingTypes[category].assign(size_t{counts[category]} + 1, m_nullThingType);
    }
    readDatEntries(fin, counts, format);
}

void ThingTypeManager::readDatEntries(FileStream& fin, const DatCounts& counts, const ThingType::DatFormat& format)
{
    for (int category = 0; category < ThingLastCategory; ++category) {
        const uint32_t firstId = category == ThingCategoryItem ? FirstItemId : 1;
        // A wider counter: the last id of a full category is 65535.
        for (uint32_t id = firstId; id <= counts[category]; ++id) {
            auto type = std::allocate_shared<ThingType>(ThingTypePoolAllocator<ThingType>(m_typePool), m_typePool);
            type->unserialize(static_cast<uint16_t>(id), static_cast<ThingCategory>(category), fin, format);
            m_thingTypes[category][id] = std::move(type);
        }
    }
}

void ThingTypeManager::makePendingTypes() const
{
    // To every caller the lists have held these types since the load: making them is not a change.
    auto& self = const_cast<ThingTypeManager&>(*this);
    std::lock_guard lock(m_pendingMutex);
    if (!self.m_pendingDat)
        return;
    const std::unique_ptr<PendingDat> pending = std::move(self.m_pendingDat);
    try {
        pending->stream->seek(pending->entriesStart);
        for (int category = 0; category < ThingLastCategory; ++category)
            self.m_thingTypes[category].assign(size_t{pending->counts[category]} + 1, m_nullThingType);
        self.readDatEntries(*pending->stream, pending->counts, pending->format);
    } catch (const std::exception& e) {
        // The file read whole when it loaded: only a lack of memory ends here.
        self.m_datLoaded.store(false, std::memory_order_release);
        g_logger.error("Failed to read dat '{}': {}'", pending->file, e.what());
    }
    self.m_typesPending.store(false, std::memory_order_release);
}

bool ThingTypeManager::loadVtml(std::string file)
{
    file = ResourceManager::guessFilePath(file, "vtml");
    try {
        const VTMLDocumentPtr document = VTMLDocument::parse(file);
        for (const auto& categoryNode : document->children()) {
            const ThingCategory category = categoryOfTag(*categoryNode);
            for (const auto& idNode : categoryNode->children()) {
                const ThingTypePtr& type = getThingType(idOfTag(idNode->tag()), category);
                // The null type is shared by every unused slot: it is never patched.
                if (!type || type->isNull())
                    throw VTMLException(*idNode, "thing not found");
                type->unserializeVtml(*idNode);
            }
        }
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to read dat vtml '{}': {}'", file, e.what());
        return false;
    }
}

void ThingTypeManager::nextGeneration()
{
    if (++m_generation == 0)
        m_generation = 1;
}

bool ThingTypeManager::isValidId(uint16_t id, ThingCategory category) const
{
    ensureTypesMade();
    if (category >= ThingLastCategory || id >= m_thingTypes[category].size()) {
        g_logger.error("Invalid thing type client id {} in category {}", id, static_cast<int>(category));
        return false;
    }
    return true;
}

const ThingTypePtr& ThingTypeManager::getThingType(uint16_t id, ThingCategory category) const
{
    if (!isValidId(id, category))
        return m_nullThingType;
    return m_thingTypes[category][id];
}

ThingType* ThingTypeManager::getRawThingType(uint16_t id, ThingCategory category) const
{
    if (!isValidId(id, category))
        return nullptr;
    return m_thingTypes[category][id].get();
}

const ThingTypeList& ThingTypeManager::getThingTypes(ThingCategory category) const
{
    ensureTypesMade();
    if (category >= ThingLastCategory)
        throw stdext::exception("invalid thing type category {}", static_cast<int>(category));
    return m_thingTypes[category];
}

ThingTypeList ThingTypeManager::findThingTypeByAttr(ThingAttr attr, ThingCategory category) const
{
    const ThingTypeList& types = getThingTypes(category);
    ThingTypeList found;
    const uint64_t flag = ThingType::attrToFlag(attr);
    if (flag == 0)
        return found;
    for (const ThingTypePtr& type : types) {
        if (type && (type->getFlags() & flag) != 0)
            found.push_back(type);
    }
    return found;
}

std::string ThingTypeManager::getCyclopediaItemName(uint16_t id) const
{
    const ThingTypePtr& type = getThingType(id, ThingCategoryItem);
    if (!type || type->isNull())
        return {};
    const std::string& marketName = type->getMarketData().name;
    return marketName.empty() ? type->getName() : marketName;
}
