// The sounds catalog: the JSON index of an asset folder and the sounds protobuf files it names.
#include <exception>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/world/game.h"
#include "core/exception.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "sound/sound_manager.h"
#include "sounds.pb.h"

namespace {

// The client versions that ship a sounds catalog; older ones quietly have none.
constexpr int FirstVersionWithSoundsCatalog = 1300;

namespace proto = vantor::protobuf::sounds;

// Handles one entry of the catalog index. A null entry is skipped and a non-object throws. An
// object whose "type" is missing, is not a string or is not "sounds" is skipped. A "sounds" entry
// must carry a string "file", which is passed to parseSoundsCatalog relative to dir. Exceptions
// reach the catch in loadClientFiles.
void loadIndexElement(SoundManager& manager, const std::string& dir, const nlohmann::json& element)
{
    if (element.is_null())
        return;
    if (!element.is_object())
        throw stdext::exception("catalog element is not an object but {}", element.type_name());
    const auto type = element.find("type");
    if (type == element.end() || !type->is_string() || type->get_ref<const std::string&>() != "sounds")
        return;
    const auto file = element.find("file");
    if (file == element.end() || !file->is_string())
        throw stdext::exception("the \"file\" of a sounds element is not a string");
    manager.parseSoundsCatalog(dir, file->get<std::string>());
}

// A simple and a random effect may both be present; both are copied, and getRandomSoundIds and
// pickAudioFileId prefer the random list whenever it is non-empty.
NumericSoundEffectEntry numericEntryOf(const proto::NumericSoundEffect& effect)
{
    NumericSoundEffectEntry entry;
    entry.id = effect.id();
    entry.numericSoundType = static_cast<uint32_t>(effect.numeric_sound_type());
    if (effect.has_simple_sound_effect())
        entry.simpleSoundId = effect.simple_sound_effect().sound_id();
    if (effect.has_random_sound_effect()) {
        const auto& ids = effect.random_sound_effect().random_sound_id();
        entry.randomSoundIds.assign(ids.begin(), ids.end());
    }
    return entry;
}

AmbienceObjectStreamEntry streamEntryOf(const proto::AmbienceObjectStream& stream)
{
    AmbienceObjectStreamEntry entry;
    entry.id = stream.id();
    entry.countedAppearanceTypes.assign(stream.counted_appearance_types().begin(),
                                        stream.counted_appearance_types().end());
    // A zero distance in the file leaves maxSoundDistance as the entry was constructed instead of
    // storing zero.
    if (stream.max_sound_distance() != 0)
        entry.maxSoundDistance = stream.max_sound_distance();
    for (const auto& effect : stream.sound_effects())
        entry.soundEffects.push_back({effect.looping_sound_id(), effect.count()});
    return entry;
}

} // namespace

bool SoundManager::loadClientFiles(const std::string& dir)
{
    try {
        // The name is built by plain concatenation, so dir must already end with its separator.
        const std::string path = g_resources.resolvePath(ResourceManager::guessFilePath(dir + "catalog-sound", "json"));
        const nlohmann::json index = nlohmann::json::parse(g_resources.readFileContents(path));
        // For an object, nlohmann iterates its values, not the object itself. So a lone top-level
        // {"type":"sounds","file":...} is not read as one entry: its string value "sounds" reaches
        // loadIndexElement and throws. Any other top-level value, including null, is handled as a
        // single entry.
        if (index.is_array() || index.is_object()) {
            for (const nlohmann::json& element : index)
                loadIndexElement(*this, dir, element);
        } else {
            loadIndexElement(*this, dir, index);
        }
        // True even when no entry is of type "sounds", and even when parseSoundsCatalog fails,
        // because that failure is logged there and not rethrown.
        return true;
    } catch (const std::exception& e) {
        // Older clients fail silently but still get false.
        if (g_game.getClientVersion() >= FirstVersionWithSoundsCatalog)
            g_logger.warning("Failed to load '{}' (Sounds): {}", dir, e.what());
        return false;
    }
}

bool SoundManager::parseSoundsCatalog(const std::string& dir, const std::string& file)
{
    try {
        const std::string path = g_resources.resolvePath(fmt::format("{}{}", dir, file));
        proto::Sounds sounds;
        if (!sounds.ParseFromString(g_resources.readFileContents(path)))
            throw stdext::exception("Couldn't parse appearances lib.");

        // Only the numeric effects are cleared. m_soundFiles keeps ids from earlier catalogs, and
        // a repeated id is overwritten by the later filename.
        m_numericSoundEffects.clear();
        for (const proto::Sound& sound : sounds.sound())
            m_soundFiles[sound.id()] = sound.filename();
        for (const proto::NumericSoundEffect& effect : sounds.numeric_sound_effect())
            m_numericSoundEffects.try_emplace(effect.id(), numericEntryOf(effect));

        // All ambience state is reset together before rebuilding, so lookups by appearance never
        // point at streams from a previous catalog.
        clearAmbience();
        m_ambienceObjectStreams.clear();
        m_objectStreamsByAppearance.clear();
        m_maxAmbienceObjectDistance = 0;
        for (const proto::AmbienceObjectStream& stream : sounds.ambience_object_stream()) {
            const auto [it, inserted] = m_ambienceObjectStreams.try_emplace(stream.id(), streamEntryOf(stream));
            AmbienceObjectStreamEntry& stored = it->second;
            // The slot is the insertion index of a new id: the first distinct stream gets 0, the
            // next 1, and so on. A repeated id keeps the stored entry and its slot.
            if (inserted)
                stored.slot = static_cast<uint32_t>(m_ambienceObjectStreams.size() - 1);
            // The overall reach is the largest stream distance; streams with 5 and 8 give 8.
            m_maxAmbienceObjectDistance = std::max(m_maxAmbienceObjectDistance, stored.maxSoundDistance);
            for (const uint32_t appearance : stored.countedAppearanceTypes)
                m_objectStreamsByAppearance[appearance].push_back(stored.id);
        }
        m_ambienceRebuildPending = true;
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load soundbank '{}': {}", file, e.what());
        return false;
    }
}

std::string SoundManager::getAudioFileNameById(int id) const
{
    // Negative ids give an empty name instead of wrapping to a large unsigned id.
    return id < 0 ? std::string() : audioFileName(static_cast<uint32_t>(id));
}

const std::string& SoundManager::audioFileName(uint32_t id) const
{
    // A static empty string keeps the returned reference valid for unknown ids.
    static const std::string none;
    const auto it = m_soundFiles.find(id);
    return it == m_soundFiles.end() ? none : it->second;
}

// Returns every candidate: the random list if non-empty, otherwise the simple id if non-zero,
// otherwise nothing.
std::vector<uint32_t> SoundManager::getRandomSoundIds(uint32_t id) const
{
    const auto it = m_numericSoundEffects.find(id);
    if (it == m_numericSoundEffects.end())
        return {};
    if (!it->second.randomSoundIds.empty())
        return it->second.randomSoundIds;
    if (it->second.simpleSoundId != 0)
        return {it->second.simpleSoundId};
    return {};
}
