// The sound manager's files and playback: names, the buffer cache, sources, channels and the stop
// operations.
#include <exception>

#include <fmt/format.h>

#include "app/thread_pool.h"
#include "client/world/game.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "sound/sound_manager.h"

// Resolves a bare sound name to a resource path, passing "ogg" to guessFilePath as the extension.
// The result is the key of m_bufferCache, so preload and createSoundSource must resolve names the
// same way to share cached buffers.
std::string SoundManager::resolveSoundFile(const std::string& name)
{
    return g_resources.resolvePath(ResourceManager::guessFilePath(name, "ogg"));
}

// Prefixes the name with a directory for the current protocol version. The directory string is
// rebuilt only when the version differs from the last call. For example, version 1100 gives
// "/sounds/1100/" + name, while version 0 leaves the name bare.
std::string SoundManager::withSoundsDir(const std::string& name)
{
    const int version = g_game.getProtocolVersion();
    if (version != m_soundsDirVersion) {
        m_soundsDirVersion = version;
        m_soundsDir = version == 0 ? std::string() : fmt::format("/sounds/{}/", version);
    }
    return m_soundsDir + name;
}

// Decodes a file into a shared buffer once, so later createSoundSource calls for that path get a
// buffered source instead of a stream. A path already cached returns before any work. A file that
// fails to open, exceeds SoundFile::MaxCachedSize or fails to fill stays uncached and will be
// streamed.
void SoundManager::preload(const std::string& name)
{
    const std::string path = resolveSoundFile(name);
    if (m_bufferCache.count(path) != 0)
        return;
    ensureContext();
    const SoundFilePtr file = openSoundFile(path);
    if (!file || file->getSize() > SoundFile::MaxCachedSize)
        return;
    auto buffer = std::make_shared<SoundBuffer>();
    if (buffer->fill(file))
        m_bufferCache[path] = std::move(buffer);
}

// A path found in m_bufferCache gets a SoundSource sharing that buffer. Any other path gets a
// StreamSoundSource, whose file is opened by startLoad and attached later by poll. Any exception
// thrown here is logged and turned into nullptr, which play reports as a failure.
SoundSourcePtr SoundManager::createSoundSource(const std::string& name)
{
    try {
        const std::string path = resolveSoundFile(name);
        if (const auto cached = m_bufferCache.find(path); cached != m_bufferCache.end()) {
            auto source = std::make_shared<SoundSource>();
            source->setBuffer(cached->second);
            return source;
        }
        auto source = std::make_shared<StreamSoundSource>();
        // Without an OpenAL source (all voices taken, or no device) the stream stays silent: nothing to load.
        if (source->hasSource())
            startLoad(source, path);
        return source;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load sound source: '{}'", e.what());
        return nullptr;
    }
}

// The open task gets its own copies of m_fileCache, the path and the ticket, and no reference to
// the stream. If the ticket is cancelled before the task runs, it returns nullptr and sets
// skipped. Poll uses that flag to restart the load for a stream that is playing again.
void SoundManager::startLoad(const StreamSoundSourcePtr& stream, const std::string& path)
{
    auto ticket = std::make_shared<SoundLoadTicket>();
    stream->setDecoder(&m_streamDecoder);
    stream->setLoadTicket(ticket);
    const auto load = [cache = m_fileCache, path, ticket]() -> SoundFilePtr {
        if (ticket->cancelled) {
            ticket->skipped = true;
            return nullptr;
        }
        return cache->tryOpen(path);
    };
    std::future<SoundFilePtr> file;
    if (g_threadPool) {
        file = g_threadPool->submit(load);
    } else {
        // Without the pool (after the application's end) the file opens here.
        std::promise<SoundFilePtr> opened;
        opened.set_value(load());
        file = opened.get_future();
    }
    // The pending entry holds the stream and the future until poll sees the future ready and
    // erases the entry.
    m_pendingStreams.push_back({stream, std::move(file), std::move(ticket), path});
}

// Returns nullptr when audio is disabled or no source can be made. A gain or pitch of exactly 0 is
// read as unset and becomes 1. With fadeTime above 0 the source starts at gain 0 and rises to the
// requested gain as poll updates it. It stays in m_sources until poll drops it.
SoundSourcePtr SoundManager::play(const std::string& file, float fadeTime, float gain, float pitch)
{
    if (!m_audioEnabled)
        return nullptr;
    ensureContext();
    if (gain == 0.0f)
        gain = 1.0f;
    if (pitch == 0.0f)
        pitch = 1.0f;
    const std::string path = resolveSoundFile(file);
    SoundSourcePtr source = createSoundSource(path);
    if (!source) {
        g_logger.error("Unable to play '{}'", path);
        return nullptr;
    }
    source->setName(path);
    source->setRelative(true);
    source->setGain(gain);
    source->setPitch(pitch);
    if (fadeTime > 0.0f)
        source->setFading(SoundSource::FadingOn, fadeTime);
    source->play();
    m_sources.push_back(source);
    return source;
}

// operator[] inserts an empty slot for an unseen id, which is filled at once. So each id gets one
// channel, created on first use and shared by later calls.
SoundChannelPtr SoundManager::getChannel(int id)
{
    ensureContext();
    SoundChannelPtr& channel = m_channels[id];
    if (!channel)
        channel = std::make_shared<SoundChannel>(*this, id);
    return channel;
}

// Returns nullptr for a disabled channel; the channel is created on first use. The gain is scaled
// by the channel's gain. For example, gain 0.5 on a channel at 0.8 plays at 0.4, and a gain of 0
// first becomes 1, so it plays at 0.8.
SoundSourcePtr SoundManager::playOnChannel(int channelId, const std::string& file, float fadeTime, float gain,
                                           float pitch)
{
    const SoundChannelPtr channel = getChannel(channelId);
    if (!channel->isEnabled())
        return nullptr;
    if (gain == 0.0f)
        gain = 1.0f;
    if (pitch == 0.0f)
        pitch = 1.0f;
    SoundSourcePtr source = play(file, fadeTime, gain * channel->getGain(), pitch);
    if (source)
        source->setChannelId(static_cast<uint8_t>(channelId));
    return source;
}

// Ids of 0 or below are ignored. The name comes from getAudioFileNameById. Failing that, a numeric
// sound effect with this id supplies its first random sound id, or its simple sound id when the
// random list is empty; 0 means nothing plays. The file is played from the protocol's sounds
// directory on InterfaceChannel at full gain with no fade.
void SoundManager::playAudioFileById(int id)
{
    if (id <= 0)
        return;
    std::string fileName = getAudioFileNameById(id);
    if (fileName.empty()) {
        const auto effect = m_numericSoundEffects.find(static_cast<uint32_t>(id));
        if (effect != m_numericSoundEffects.end()) {
            const NumericSoundEffectEntry& entry = effect->second;
            const uint32_t first = !entry.randomSoundIds.empty() ? entry.randomSoundIds.front() : entry.simpleSoundId;
            if (first != 0)
                fileName = audioFileName(first);
        }
    }
    if (fileName.empty())
        return;
    playOnChannel(InterfaceChannel, withSoundsDir(fileName), 0.0f, 1.0f, 1.0f);
}

// Stopped sources stay in m_sources until poll removes them as not playing.
void SoundManager::stopChannelSources(int channelId, const SoundSourcePtr& except)
{
    ensureContext();
    for (const SoundSourcePtr& source : m_sources) {
        if (source != except && source->getChannelId() == channelId)
            source->stop();
    }
}

// Clears ambience, the last-played record per effect and recorded events before stopping every
// tracked source and every channel at once.
void SoundManager::stopAll()
{
    ensureContext();
    clearAmbience();
    m_lastPlayedByEffect.clear();
    clearEvents();
    for (const SoundSourcePtr& source : m_sources)
        source->stop();
    for (const auto& [id, channel] : m_channels)
        channel->stop(0.0f);
}

// Ambience, the last-played records and events are cleared whatever channel is kept. Only the
// given channel and the sources tagged with its id keep playing.
void SoundManager::stopAllChannelsExcept(int channelId)
{
    ensureContext();
    clearAmbience();
    m_lastPlayedByEffect.clear();
    clearEvents();
    for (const auto& [id, channel] : m_channels) {
        if (id != channelId)
            channel->stop(0.0f);
    }
    for (const SoundSourcePtr& source : m_sources) {
        if (source->getChannelId() != channelId)
            source->stop();
    }
}
