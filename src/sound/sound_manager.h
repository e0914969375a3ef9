// The sound manager (`g_sounds`): the OpenAL output device and context, the numbered channels, the sources
// it started, the cache of whole-file buffers and the stream loads still running on the thread pool. Built
// at static initialisation without any OpenAL call; the graphical application opens the device, polls the
// manager from the logic loop and terminates it.
//
// Threads: everything runs on the thread that may call Lua (the logic thread while the application runs,
// the main thread during start-up and shutdown); there is no lock. Sound files are opened by thread-pool
// tasks whose only link back is the future in the pending loads, read by the poll without waiting; the
// streams' pieces are decoded by the decoding thread (StreamDecoder), which makes no OpenAL call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <AL/alc.h>

#include "core/point.h"
#include "sound/alc_functions.h"
#include "sound/sound_buffer.h"
#include "sound/sound_channel.h"
#include "sound/sound_debug.h"
#include "sound/sound_effect.h"
#include "sound/sound_file.h"
#include "sound/sound_file_cache.h"
#include "sound/sound_settings.h"
#include "sound/sound_source.h"
#include "sound/sound_world.h"
#include "sound/sounds_catalog.h"
#include "sound/stream_decoder.h"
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
    // The channels the game uses for the server's sound effects and the ambience.
    static constexpr int AmbientChannel = 2;
    static constexpr int ProtocolChannel = 3;
    static constexpr int InterfaceChannel = 10;
    static constexpr int SecondaryProtocolChannel = 12;
    // Positional game sounds fade out over this many tiles; farther ones are not played.
    static constexpr double GameSoundReach = 8.0;
    // The same sound effect starts at most once in this time; older entries are purged this often.
    static constexpr int64_t RepeatGuardMillis = 1000;
    static constexpr int64_t RepeatPurgeMillis = 10000;
    // The server's sound effects that start per message and per poll interval: a message may carry
    // thousands, and every start costs a voice, a load and decoding.
    static constexpr int MaxGameSoundsPerMessage = 8;
    static constexpr int MaxGameSoundsPerPoll = 16;

    SoundManager();
    // Releases the members only; no OpenAL call.
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Opens the requested device (or the default one, falling back to it) with a context. Does nothing while
    // a device is open. Takes the result of beginOpeningDevice when one was started.
    void openDevice();
    // Starts opening the requested device and its context on a thread of its own: making a context takes
    // tens of milliseconds, which overlap the caller's work until openDevice (or terminate) takes the
    // result. Does nothing while a device is open or being opened. The manager is not used in between.
    void beginOpeningDevice();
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
    // A reverb effect on the current device (without OpenAL objects when the device has no EFX).
    SoundEffectPtr createSoundEffect();
    void terminate();

    // The sounds catalog of an asset folder: the JSON index "catalog-sound" naming the sounds protobuf files.
    // False, with a warning from client version 1300, when the index cannot be read.
    bool loadClientFiles(const std::string& dir);
    // Reads one sounds protobuf file into the tables; false (logged) when it is missing or malformed.
    bool parseSoundsCatalog(const std::string& dir, const std::string& file);
    std::string getAudioFileNameById(int id) const;
    // The same for an id of the catalog's own (unsigned) range.
    const std::string& audioFileName(uint32_t id) const;
    std::vector<uint32_t> getRandomSoundIds(uint32_t id) const;
    const std::map<uint32_t, std::string>& getSoundFiles() const { return m_soundFiles; }
    const std::map<uint32_t, NumericSoundEffectEntry>& getNumericSoundEffects() const { return m_numericSoundEffects; }
    const std::map<uint32_t, AmbienceObjectStreamEntry>& getAmbienceObjectStreams() const
    {
        return m_ambienceObjectStreams;
    }
    const std::unordered_map<uint32_t, std::vector<uint32_t>>& getObjectStreamsByAppearance() const
    {
        return m_objectStreamsByAppearance;
    }
    uint32_t getMaxAmbienceObjectDistance() const { return m_maxAmbienceObjectDistance; }

    // A message of the server's sound effects begins: its starts are counted afresh.
    void beginGameSoundMessage() { m_gameSoundsThisMessage = 0; }
    // The server's sound effects: channel 3, and channel 12 for the secondary path (whose kind is not used).
    void playProtocolSoundEffect(uint8_t origin, uint16_t soundEffectId, const Position& position);
    void playSecondaryProtocolSoundEffect(uint8_t origin, uint8_t kind, uint16_t soundEffectId,
                                          const Position& position);
    // The catalog's numeric sound type of the effect; 0 when the catalog lacks it.
    uint32_t getSoundEffectType(uint32_t soundEffectId) const;
    // The audio file id to play for the effect: its simple sound, or one of its random sounds.
    std::optional<uint32_t> pickAudioFileId(uint32_t soundEffectId);
    bool soundTypeSubChannelEnabled(uint8_t origin, uint32_t soundEffectId) const;
    // The volume setting (percent) that governs sounds of this origin and kind.
    int effectVolume(uint8_t origin, uint32_t soundType) const;
    bool wasPlayedRecently(uint16_t soundEffectId);
    bool playPositional(uint16_t soundEffectId, uint32_t audioFileId, const Position& position, int channelId,
                        float gain);

    // Ambience: looping sounds of the counted items around the local player, on channel 2.
    void updateAmbience(const Position& newPosition, const Position& oldPosition);
    // Inline: the map marks every item change, and the ambience is mostly off or already being rebuilt.
    void markAmbienceDirty(const Position& position)
    {
        if (m_ambienceRebuildPending || !m_ambienceActive || !m_audioEnabled || !position.isValid())
            return;
        noteDirtyAmbience(position);
    }
    void clearAmbience();
    void rebuildAmbience();
    void updateAmbienceAt(const Position& position);
    void refreshAmbience();
    // The looping sound of a stream for this many items; 0 when none qualifies.
    uint32_t pickObjectStreamSoundId(const AmbienceObjectStreamEntry& stream, uint32_t count) const;
    // The next poll rebuilds the ambience (the map's large moves set it).
    void requestAmbienceRebuild() { m_ambienceRebuildPending = true; }
    bool isAmbienceActive() const { return m_ambienceActive; }
    const Position& getAmbienceCentre() const { return m_ambienceCentre; }
    // The streams sounding now: their item count, nearest tile and its distance.
    struct StreamTotal
    {
        uint32_t itemCount = 0;
        double nearestDistance = std::numeric_limits<double>::max();
        Position nearestPosition;
        bool inUse = false;
    };
    const std::unordered_map<uint32_t, StreamTotal>& getStreamTotals() const { return m_streamTotals; }
    // The source playing a stream; null when it plays none.
    SoundSourcePtr getAmbienceSource(uint32_t streamId) const;
    // Tiles visited by the ambience since the counter was last reset (benchmarks read it).
    uint64_t getAmbienceTilesComputed() const { return m_ambienceTilesComputed; }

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
    // A widget's event sound: the catalog sound of the id (or the first sound of the numeric sound effect
    // of the id) on channel 10. Ids of 0 or below do nothing.
    void playAudioFileById(int id);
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
    // Blocks until the decoding thread has decoded ahead what the streams want (tests and benchmarks).
    void waitForStreamDecoding() { m_streamDecoder.waitForIdle(); }
    bool isCached(const std::string& resolvedPath) const { return m_bufferCache.count(resolvedPath) != 0; }
    bool isAmbienceRebuildPending() const { return m_ambienceRebuildPending; }
    bool isAmbienceUpdatePending() const { return m_ambienceUpdatePending; }

    // Seams for tests: the ALC entry points, and what the poll runs after many dropped sources (a full Lua
    // collection by default).
    void setAlcFunctions(const AlcFunctions& functions) { m_alc = functions; }
    void setGarbageCollector(std::function<void()> collector) { m_collectGarbage = std::move(collector); }
    // The game world the game sounds and the ambience read (the game's by default); null restores it.
    void setWorld(SoundWorldPtr world);

private:
    // markAmbienceDirty past its checks.
    void noteDirtyAmbience(const Position& position);
    struct PendingStream
    {
        StreamSoundSourcePtr source;
        std::future<SoundFilePtr> file;
        SoundLoadTicketPtr ticket;
        std::string path;
    };

    // Makes the context current (when there is one).
    void ensureContext();
    // Opens the chosen device, or the default one with a warning when the chosen one fails; m_device stays
    // null when neither opens.
    void openChosenOrDefaultDevice();
    // The rest of opening: the context on an open device, then the settings.
    bool createContext(const ALCint* attributes);
    // The same with a context already made on m_device (null when that failed: the device is closed).
    bool adoptContext(ALCcontext* context);
    // The device and context beginOpeningDevice made, and whether the requested device failed for the
    // default one.
    struct OpenedOutput
    {
        ALCdevice* device = nullptr;
        ALCcontext* context = nullptr;
        bool fellBack = false;
    };
    // Waits for the opening beginOpeningDevice started, if any, and takes its device and context.
    void finishOpeningDevice();
    std::future<OpenedOutput> m_opening;
    std::thread m_openingThread;
    void closeDevice();
    void waitForPendingStreams();
    // Opens the file on the thread pool for the stream (at once without the pool).
    void startLoad(const StreamSoundSourcePtr& stream, const std::string& path);
    // Stops every source with one OpenAL call.
    void stopAllSourcesAtOnce();
    // A game sound may start now: neither the message's nor the poll's share is spent.
    bool hasGameSoundBudget() const
    {
        return m_gameSoundsThisMessage < MaxGameSoundsPerMessage && m_gameSoundsThisPoll < MaxGameSoundsPerPoll;
    }
    void clearEvents() { m_soundEvents.clear(); }
    void pruneEvents(int64_t now);
    void playProtocolSound(uint8_t origin, uint16_t soundEffectId, const Position& position, int channelId);
    void debugSoundPlayback(uint8_t origin, uint16_t soundEffectId, uint32_t audioFileId, const Position& position,
                            int channelId, float gain);

    struct TileAmbience
    {
        // Per stream listed for the tile's items: how many of them count for it from the centre (0 beyond the
        // stream's distance), how many lie on the tile and the stream's distance. The last two let a step
        // recount the tile without reading the map again. A tile lists few streams: a short list beats a hash
        // map. Entries come in the order the tile's items first name their streams.
        struct StreamCount
        {
            uint32_t stream = 0;
            int32_t count = 0;
            int32_t items = 0;
            uint32_t reach = 0;
            // The stream's AmbienceObjectStreamEntry::slot.
            uint32_t slot = 0;

            bool operator==(const StreamCount&) const = default;
        };
        std::vector<StreamCount> counts;

        const StreamCount* find(uint32_t stream) const
        {
            for (const StreamCount& entry : counts) {
                if (entry.stream == stream)
                    return &entry;
            }
            return nullptr;
        }
        int32_t countOf(uint32_t stream) const
        {
            const StreamCount* entry = find(stream);
            return entry ? entry->count : 0;
        }
        // One more item counted for the stream; `inReach` when the tile lies within the stream's distance.
        void add(const AmbienceObjectStreamEntry& stream, bool inReach)
        {
            StreamCount* entry = nullptr;
            for (StreamCount& known : counts) {
                if (known.stream == stream.id) {
                    entry = &known;
                    break;
                }
            }
            if (!entry)
                entry = &counts.emplace_back(StreamCount{stream.id, 0, 0, stream.maxSoundDistance, stream.slot});
            ++entry->items;
            if (inReach) {
                ++entry->count;
                counting = true;
            }
        }
        bool hasCountedItems = false;
        // Some stream counts the tile's items: kept beside the list so the search for the nearest tiles skips
        // the others without reading their lists.
        bool counting = false;
        uint32_t minDistance = std::numeric_limits<uint32_t>::max();
        uint32_t maxDistance = 0;

        bool operator==(const TileAmbience&) const = default;
    };
    // A tile holding counted items, with what it contributes.
    struct KnownTile
    {
        Position position;
        TileAmbience ambience;
    };
    struct AmbienceSourceEntry
    {
        uint32_t soundId = 0;
        SoundSourcePtr source;
    };
    // The radius the ambience looks at: max(largest stream distance, 8).
    uint64_t ambienceRadius() const;
    // The radius the loops visit: no farther than tiles can exist.
    int64_t ambienceLoopRadius() const;
    bool hasAmbienceCatalog() const { return !m_ambienceObjectStreams.empty() && !m_objectStreamsByAppearance.empty(); }
    bool isInAmbienceRange(const Position& centre, const Position& position) const;
    // In range and within the loop radius on each axis: a position the rebuild around the centre visits.
    bool isInAmbienceLoop(const Position& centre, const Position& position) const;
    // Calls visit(p) for each valid position of the centre's floor within the loop radius of it.
    template<typename Visit>
    void forEachAmbiencePosition(const Position& centre, Visit&& visit);
    // Fills `result` (reused between tiles) with what the tile's items give.
    void computeTileAmbience(const Position& position, TileAmbience& result);
    // A step's update of a known tile whose things did not change: its items counted again from the new
    // centre, in place and without reading the map; the streams' nearest tiles are left to refreshNearest().
    void recountKnownTile(KnownTile& tile);
    // A step's removal of a known tile the new centre's area does not hold, as applyTileAmbience() with an
    // empty result; the last tile takes its place.
    void dropKnownTile(size_t index);
    // `keepNearest` false leaves the streams' nearest tiles to a refreshNearest() after a whole step.
    void applyTileAmbience(const Position& position, const TileAmbience& result, bool keepNearest = true);
    void setStreamTileCount(uint32_t stream, const Position& position, int32_t oldCount, int32_t newCount,
                            bool keepNearest = true);
    // A step's updates of the tiles the previous centre's area held, and of the tiles it did not hold.
    void stepKnownTiles(const Position& previous);
    void stepEnteringTiles(const Position& previous);
    void recomputeNearest(uint32_t stream);
    void refreshNearest();
    // Drops the known tile at `index` (an entry of m_knownTileIndex); the last tile takes its place.
    void removeKnownTile(std::unordered_map<Position, uint32_t, PositionHasher>::iterator index);
    void stopAmbienceStream(uint32_t stream);
    void stopAmbienceSources();
    void resetAmbienceState();
    void setAmbienceSourcePosition(const SoundSourcePtr& source, float pan);

    AlcFunctions m_alc;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    uint64_t m_contextNumber = 0;
    std::string m_audioDevice;
    std::vector<PendingStream> m_pendingStreams;
    std::shared_ptr<SoundFileCache> m_fileCache = std::make_shared<SoundFileCache>();
    StreamDecoder m_streamDecoder;
    std::unordered_map<std::string, SoundBufferPtr> m_bufferCache;
    std::map<int, SoundChannelPtr> m_channels;
    std::vector<SoundSourcePtr> m_sources;
    std::map<uint32_t, std::string> m_soundFiles;
    std::map<uint32_t, NumericSoundEffectEntry> m_numericSoundEffects;
    std::map<uint32_t, AmbienceObjectStreamEntry> m_ambienceObjectStreams;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_objectStreamsByAppearance;
    // The tile ambience: the tiles side by side, so a step runs through them quickly, and where each one is.
    std::vector<KnownTile> m_knownTiles;
    std::unordered_map<Position, uint32_t, PositionHasher> m_knownTileIndex;
    std::unordered_map<uint32_t, std::unordered_map<Position, int32_t, PositionHasher>> m_streamTileCounts;
    std::unordered_map<uint32_t, AmbienceSourceEntry> m_ambienceSources;
    std::unordered_map<uint32_t, StreamTotal> m_streamTotals;
    std::unordered_set<Position, PositionHasher> m_dirtyAmbiencePositions;
    bool m_audioEnabled = true;
    bool m_ambienceRebuildPending = false;
    bool m_ambienceUpdatePending = false;
    bool m_ambienceActive = false;
    uint32_t m_maxAmbienceObjectDistance = 0;
    Position m_ambienceCentre;
    uint64_t m_ambienceTilesComputed = 0;
    std::vector<uint32_t> m_itemIdsScratch;
    TileAmbience m_tileAmbienceScratch;
    // Per stream slot: the nearest counting tile refreshNearest() has found so far.
    struct NearestTile
    {
        uint64_t squaredDistance = 0;
        Position position;
        uint32_t stream = 0;
        bool found = false;
    };
    std::vector<NearestTile> m_nearestScratch;
    std::unordered_map<uint16_t, int64_t> m_lastPlayedByEffect;
    int64_t m_lastPlayedPurge = 0;
    int m_gameSoundsThisMessage = 0;
    int m_gameSoundsThisPoll = 0;
    std::deque<SoundEvent> m_soundEvents;
    bool m_debugMode = false;
    ProtocolSoundSettings m_settings;
    std::string m_soundsDir;
    int m_soundsDirVersion = -1;
    int64_t m_lastPollMillis = 0;
    int m_droppedSources = 0;
    std::function<void()> m_collectGarbage;
    std::mt19937 m_randomGenerator;
    SoundWorldPtr m_world;
};

extern SoundManager g_sounds;
