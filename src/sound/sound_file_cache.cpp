#include "sound/sound_file_cache.h"

#include <exception>

#include "core/logger.h"

namespace {

// Expired entries are swept once a map holds this many.
constexpr size_t SweepThreshold = 64;

} // namespace

template<typename T>
void SoundFileCache::sweep(std::unordered_map<std::string, std::weak_ptr<T>>& entries)
{
    if (entries.size() < SweepThreshold)
        return;
    std::erase_if(entries, [](const auto& entry) { return entry.second.expired(); });
}

SoundFilePtr SoundFileCache::open(const std::string& path)
{
    SoundBytesPtr bytes;
    {
        std::lock_guard lock(m_mutex);
        if (const auto decoded = m_decoded.find(path); decoded != m_decoded.end()) {
            if (DecodedSoundPtr sound = decoded->second.lock())
                return std::make_shared<PcmSoundFile>(std::move(sound));
        }
        if (const auto known = m_bytes.find(path); known != m_bytes.end())
            bytes = known->second.lock();
    }
    if (!bytes) {
        bytes = readSoundBytes(path);
        std::lock_guard lock(m_mutex);
        sweep(m_bytes);
        m_bytes[path] = bytes;
    }
    SoundFilePtr file = openSoundBytes(bytes);
    if (!file || file->getSize() > MaxDecodedWhole)
        return file;
    DecodedSoundPtr sound = PcmSoundFile::decodeWhole(*file, MaxDecodedWhole);
    // A file that decodes to nothing, or to more than the limit (its last page understates its length), plays
    // from a decoder of its own, as a stream: it then ends, or plays whole, as it would have uncached.
    if (!sound)
        return openSoundBytes(bytes);
    std::lock_guard lock(m_mutex);
    sweep(m_decoded);
    m_decoded[path] = sound;
    return std::make_shared<PcmSoundFile>(std::move(sound));
}

SoundFilePtr SoundFileCache::tryOpen(const std::string& path)
{
    try {
        return open(path);
    } catch (const std::exception& e) {
        g_logger.error(e.what());
        return nullptr;
    }
}
