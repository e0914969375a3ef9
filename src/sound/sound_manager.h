// The sound manager (`g_sounds`): the OpenAL output device and context, the numbered channels, the sources
// it started, the cache of whole-file buffers and the stream loads still running on the thread pool. Built
// at static initialisation without any OpenAL call; the graphical application opens the device, polls the
// manager from the logic loop and terminates it.
//
// Threads: everything runs on the thread that may call Lua (the logic thread while the application runs,
// the main thread during start-up and shutdown); there is no lock. Sound files are opened by thread-pool
// tasks whose only link back is the future in the pending loads, read by the poll without waiting.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <AL/alc.h>

#include "core/point.h"
#include "sound/alc_functions.h"
#include "sound/sound_buffer.h"
#include "sound/sound_channel.h"
#include "sound/sound_debug.h"
#include "sound/sound_file.h"
#include "sound/sound_settings.h"
#include "sound/sound_source.h"
#include "sound/stream_sound_source.h"

class SoundManager
{
public:
    // The poll works at most this often.
    static constexpr int64_t PollIntervalMillis = 100;
    // Sources dropped by polls before a full Lua collection is asked for.
    static constexpr int DroppedSourcesBeforeCollection = 25;
    // Recent game-sound events kept for the debug view, and how long.
    static constexpr size_t MaxSoundEvents = 32;
    static constexpr int64_t SoundEventLifeMillis = 2500;

    SoundManager();
    // Releases the members only; no OpenAL call.
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Opens the requested device (or the default one, falling back to it) with a context. Does nothing while
    // a device is open.
    void openDevice();
    // Takes an already open device, such as a loopback device, and makes the context on it with these
    // attributes (null for none). The manager closes it like its own (at once while it has a device).
    void openDevice(ALCdevice* device, const ALCint* attributes);
    // "auto" and "(auto-select)" name the default device. True when a device and a context exist afterwards.
    bool setAudioDevice(const std::string& name);
    const std::string& getAudioDevice() const { return m_audioDevice; }
    std::vector<std::string> getAudioDevices();
    // Stops and drops everything, closes the device and opens the named one (or the default).
    void reopenDevice(const std::string& name);
    void setAudioEnabled(bool enabled);
    void enableAudio() { setAudioEnabled(true); }
    void disableAudio() { setAudioEnabled(false); }
    // A device and a context exist and the master switch is on.
    bool isAudioEnabled() const;
    void setPosition(const Point& position);
    bool isEaxEnabled();
    void terminate();

    // Files and loading.
    // The name with ".ogg" when it has no such type, resolved against the calling script's folder.
    std::string resolveSoundFile(const std::string& name);
    // The catalog sounds' folder ("/sounds/<protocol version>/", or none for version 0) before the name.
    std::string withSoundsDir(const std::string& name);
    // Decodes a small file (at most SoundFile::MaxCachedSize bytes) into the buffer cache. Raises the
    // resource manager's error for a file that cannot be opened.
    void preload(const std::string& name);
    // A plain source for a cached file, else a stream source whose file opens on the thread pool; null
    // (logged) when that fails.
    SoundSourcePtr createSoundSource(const std::string& name);

    // Playback and channels.
    SoundSourcePtr play(const std::string& file, float fadeTime, float gain, float pitch);
    SoundChannelPtr getChannel(int id);
    SoundSourcePtr playOnChannel(int channelId, const std::string& file, float fadeTime, float gain, float pitch);
    void stopChannelSources(int channelId, const SoundSourcePtr& except);
    void stopAll();
    // Stops every channel and source but those of this channel (music keeps playing after a session).
    void stopAllChannelsExcept(int channelId);

    // The periodic work, at most once per PollIntervalMillis of g_clock: hands finished loads to their
    // streams, advances and drops sources, advances the channels.
    void poll();
    void recordSoundEvent(uint8_t soundSource, uint32_t soundEffectId, uint32_t audioFileId,
                          const Position& position, uint32_t channelId, float gain, float distance, bool secondary);
    SoundDebugSnapshot getDebugSnapshot();
    void toggleDebugMode() { m_debugMode = !m_debugMode; }
    bool isDebugMode() const { return m_debugMode; }

    // Settings of the server's sounds.
    void refreshProtocolSoundSettings() { m_settings = ProtocolSoundSettings::read(); }
    const ProtocolSoundSettings& getProtocolSoundSettings() const { return m_settings; }

    // State the channels and the tests read.
    bool hasDeviceAndContext() const { return m_device && m_context; }
    ALCdevice* getDevice() const { return m_device; }
    const std::vector<SoundSourcePtr>& getSources() const { return m_sources; }
    size_t getPendingStreamCount() const { return m_pendingStreams.size(); }
    bool isCached(const std::string& resolvedPath) const { return m_bufferCache.count(resolvedPath) != 0; }
    bool isAmbienceRebuildPending() const { return m_ambienceRebuildPending; }

    // Seams for tests: the ALC entry points, and what the poll runs after many dropped sources (a full Lua
    // collection by default).
    void setAlcFunctions(const AlcFunctions& functions) { m_alc = functions; }
    void setGarbageCollector(std::function<void()> collector) { m_collectGarbage = std::move(collector); }

private:
    struct PendingStream
    {
        StreamSoundSourcePtr source;
        std::future<SoundFilePtr> file;
    };

    // Makes the context current (when there is one).
    void ensureContext();
    // Opens the chosen device, or the default one with a warning when the chosen one fails; m_device stays
    // null when neither opens.
    void openChosenOrDefaultDevice();
    // The rest of opening: the context on an open device, then the settings.
    bool createContext(const ALCint* attributes);
    void closeDevice();
    void waitForPendingStreams();
    void clearEvents() { m_soundEvents.clear(); }
    void pruneEvents(int64_t now);

    AlcFunctions m_alc;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    uint64_t m_contextNumber = 0;
    std::string m_audioDevice;
    std::vector<PendingStream> m_pendingStreams;
    std::unordered_map<std::string, SoundBufferPtr> m_bufferCache;
    std::map<int, SoundChannelPtr> m_channels;
    std::vector<SoundSourcePtr> m_sources;
    bool m_audioEnabled = true;
    bool m_ambienceRebuildPending = false;
    std::deque<SoundEvent> m_soundEvents;
    bool m_debugMode = false;
    ProtocolSoundSettings m_settings;
    std::string m_soundsDir;
    int m_soundsDirVersion = -1;
    int64_t m_lastPollMillis = 0;
    int m_droppedSources = 0;
    std::function<void()> m_collectGarbage;
};

extern SoundManager g_sounds;
