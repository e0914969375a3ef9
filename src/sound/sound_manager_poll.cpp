// The sound manager's periodic work and its debug view.
#include <algorithm>
#include <chrono>
#include <limits>

#include "core/clock.h"
#include "core/stats.h"
#include "sound/sound_manager.h"

namespace {

// A load is done when its future is ready; a broken promise (the task never ran) counts as done.
bool isLoadDone(std::future<SoundFilePtr>& file)
{
    // A zero wait_for only checks the state, so poll never blocks on a load still running.
    return !file.valid() || file.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// get consumes the future, so each entry is read once. An exception stored by the task, such as a
// broken promise or a throw from tryOpen, becomes nullptr, which poll treats as a failed load
// unless the load was skipped.
SoundFilePtr takeLoadedFile(std::future<SoundFilePtr>& file)
{
    if (!file.valid())
        return nullptr;
    try {
        return file.get();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Labels for the debug view, keyed by channel id; unlisted ids get "channel". Item ambience is
// labelled separately by getDebugSnapshot.
const char* sourceKindName(int channelId)
{
    switch (channelId) {
        case 0: return "direct";
        case 1: return "music";
        case 2: return "ambient";
        case 3: return "protocol-main";
        case 10: return "ui";
        case 12: return "protocol-secondary";
        default: return "channel";
    }
}

} // namespace

// Runs at most once per PollIntervalMillis; earlier calls return right after starting the timer.
// Each pass does its work in this order: pending ambience changes, finished stream loads, source
// updates and removal, channel updates, OpenAL context processing, and the occasional garbage
// callback.
void SoundManager::poll()
{
    StatsTimer timer(StatsMainLoop, "PollSounds");

    const int64_t now = g_clock.millis();
    if (now - m_lastPollMillis < PollIntervalMillis)
        return;
    m_lastPollMillis = now;
    m_gameSoundsThisPoll = 0;
    ensureContext();

    // A full rebuild covers every per-position update, so the update flag and the dirty set are
    // dropped along with it.
    if (m_ambienceRebuildPending) {
        rebuildAmbience();
        m_ambienceRebuildPending = false;
        m_ambienceUpdatePending = false;
        m_dirtyAmbiencePositions.clear();
    } else if (m_ambienceUpdatePending) {
        // A copy: the updates must not see the set change under them.
        const auto dirty = std::move(m_dirtyAmbiencePositions);
        // A moved-from set is in an unspecified state, so clear makes it a usable empty set for
        // positions marked while the updates run.
        m_dirtyAmbiencePositions.clear();
        for (const Position& position : dirty)
            updateAmbienceAt(position);
        m_ambienceUpdatePending = false;
        refreshAmbience();
    }

    // Unfinished loads are skipped. A finished entry's fields are moved out and the entry erased
    // before acting on it, because startLoad may push a new entry onto m_pendingStreams.
    for (auto it = m_pendingStreams.begin(); it != m_pendingStreams.end();) {
        if (!isLoadDone(it->file)) {
            ++it;
            continue;
        }
        const SoundFilePtr file = takeLoadedFile(it->file);
        const StreamSoundSourcePtr source = std::move(it->source);
        const bool skipped = it->ticket && it->ticket->skipped;
        const std::string path = std::move(it->path);
        it = m_pendingStreams.erase(it);
        // A loaded file goes to its stream. A skipped load whose stream is playing again starts
        // over. Anything else marks the stream failed and stops it.
        if (file) {
            source->setSoundFile(file);
        } else if (skipped && source->isPlaying()) {
            // Played again after its load was cancelled: the file is wanted after all.
            startLoad(source, path);
            // The push in startLoad may invalidate the iterator, so the walk restarts from the
            // front. Unfinished entries are just checked again, and a load that completed inline
            // without the thread pool is attached in this same pass.
            it = m_pendingStreams.begin();
        } else {
            source->markLoadFailed();
            source->stop();
        }
    }

    // A source without an OpenAL source of the current context makes no sound: it goes too.
    const size_t before = m_sources.size();
    // update runs inside the predicate, so each fade advances, and a finished fade out stops its
    // source, before isPlaying is tested.
    std::erase_if(m_sources, [](const SoundSourcePtr& source) {
        source->update();
        return !source->isPlaying() || !source->hasSource();
    });
    // The removed count accumulates across polls until it passes DroppedSourcesBeforeCollection.
    m_droppedSources += static_cast<int>(before - m_sources.size());

    for (const auto& [id, channel] : m_channels)
        channel->update();

    if (m_context)
        m_alc.processContext(m_context);

    // The counter resets whether or not a garbage callback is set.
    if (m_droppedSources > DroppedSourcesBeforeCollection) {
        m_droppedSources = 0;
        if (m_collectGarbage)
            m_collectGarbage();
    }
}

// Only the front is checked, so this relies on events being stored in timestamp order. The age is
// compared unsigned, so an event stamped after now gives a huge difference and is dropped too.
// Popping also continues while more than MaxSoundEvents remain.
void SoundManager::pruneEvents(int64_t now)
{
    while (!m_soundEvents.empty() &&
           (static_cast<uint64_t>(now - m_soundEvents.front().timestamp) > static_cast<uint64_t>(SoundEventLifeMillis) ||
            m_soundEvents.size() > MaxSoundEvents))
        m_soundEvents.pop_front();
}

// Events at invalid positions are not kept. Pruning first leaves at most MaxSoundEvents; the loop
// after the push trims the one extra. The gain is stored clamped to 0 or above, together with the
// file name for audioFileId.
void SoundManager::recordSoundEvent(uint8_t soundSource, uint32_t soundEffectId, uint32_t audioFileId,
                                    const Position& position, uint32_t channelId, float gain, float distance,
                                    bool secondary)
{
    if (!position.isValid())
        return;
    const int64_t now = g_clock.millis();
    pruneEvents(now);
    SoundEvent event;
    event.soundEffectId = soundEffectId;
    event.audioFileId = audioFileId;
    event.soundSource = soundSource;
    event.channelId = channelId;
    event.gain = std::max(0.0f, gain);
    event.distance = distance;
    event.timestamp = now;
    event.secondary = secondary;
    event.position = position;
    event.fileName = audioFileName(audioFileId);
    m_soundEvents.push_back(std::move(event));
    while (m_soundEvents.size() > MaxSoundEvents)
        m_soundEvents.pop_front();
}

// Builds a copy for display. The master volume is the "soundMaster" setting clamped to 0–100,
// defaulting to 100. Channels 1–12 always appear. Playing sources are sorted loudest first, item
// ambience nearest first, and events newest first. Events are pruned first so stale ones are not
// shown.
SoundDebugSnapshot SoundManager::getDebugSnapshot()
{
    SoundDebugSnapshot snapshot;
    snapshot.audioEnabled = isAudioEnabled();
    snapshot.debugMode = m_debugMode;
    snapshot.masterVolume = std::clamp(readIntSetting("soundMaster", 100), 0, 100);

    const int64_t now = g_clock.millis();
    pruneEvents(now);

    // Channel id maps to index id - 1, which the source loop below relies on. Channels never
    // created keep SoundChannelDebug's defaults.
    for (int id = 1; id <= 12; ++id) {
        SoundChannelDebug channel;
        channel.id = id;
        channel.name = soundChannelName(id);
        if (const auto it = m_channels.find(id); it != m_channels.end()) {
            channel.gain = it->second->getGain();
            channel.enabled = it->second->isEnabled();
        }
        snapshot.channels.push_back(std::move(channel));
    }

    ensureContext();
    // Collecting the playing item ambience sources first lets each tracked source be labelled
    // "item-ambient" by pointer, whatever its channel.
    std::vector<const SoundSource*> itemAmbience;
    for (const auto& [stream, entry] : m_ambienceSources) {
        if (entry.source && entry.source->isPlaying())
            itemAmbience.push_back(entry.source.get());
    }
    float totalActivity = 0.0f;
    for (const SoundSourcePtr& source : m_sources) {
        if (!source || !source->isPlaying() || !source->hasSource())
            continue;
        SoundSourceDebug entry;
        entry.name = source->getName();
        entry.channelId = source->getChannelId();
        entry.channelName = soundChannelName(entry.channelId);
        entry.gain = std::max(0.0f, source->getGain());
        entry.position = source->getPosition();
        entry.relative = source->isRelative();
        entry.looping = source->isLooping();
        entry.streaming = source->getKind() == SoundSource::Streaming;
        entry.combined = source->getKind() == SoundSource::Combined;
        entry.kind = std::find(itemAmbience.begin(), itemAmbience.end(), source.get()) != itemAmbience.end()
            ? "item-ambient"
            : sourceKindName(entry.channelId);
        // Activity is the gain clamped to 0..1. Each channel's sum is capped at 1, so sources at
        // 0.6 and 0.7 give 1.0, and a gain of 1.5 counts as 1. Sources on channel 0 or above 12
        // count only toward the total, which is capped in the same way.
        const float activity = std::clamp(entry.gain, 0.0f, 1.0f);
        if (entry.channelId >= 1 && entry.channelId <= 12) {
            SoundChannelDebug& channel = snapshot.channels[static_cast<size_t>(entry.channelId - 1)];
            ++channel.activeSources;
            channel.activity = std::min(1.0f, channel.activity + activity);
        }
        totalActivity += activity;
        snapshot.sources.push_back(std::move(entry));
    }
    // Loudest first; ties go to the lower channel id, then to the name.
    std::sort(snapshot.sources.begin(), snapshot.sources.end(), [](const SoundSourceDebug& a, const SoundSourceDebug& b) {
        if (a.gain != b.gain)
            return a.gain > b.gain;
        if (a.channelId != b.channelId)
            return a.channelId < b.channelId;
        return a.name < b.name;
    });
    snapshot.totalSources = static_cast<int>(snapshot.sources.size());
    snapshot.masterActivity = std::min(1.0f, totalActivity);

    for (const auto& [streamId, total] : m_streamTotals) {
        if (total.itemCount == 0 || !total.nearestPosition.isValid())
            continue;
        SoundItemDebug item;
        item.effectId = streamId;
        item.itemCount = total.itemCount;
        // A nearest distance still at the double maximum means none was measured, and it is shown
        // as 0.
        item.distance =
            total.nearestDistance == std::numeric_limits<double>::max() ? 0.0f : static_cast<float>(total.nearestDistance);
        item.position = total.nearestPosition;
        // Only streams present in m_ambienceObjectStreams get a file and an item id. The item id
        // is that of the first item at the nearest position whose appearance lists this stream,
        // narrowed to uint16_t.
        if (const auto stream = m_ambienceObjectStreams.find(streamId); stream != m_ambienceObjectStreams.end()) {
            item.audioFileId = pickObjectStreamSoundId(stream->second, total.itemCount);
            if (item.audioFileId != 0)
                item.fileName = audioFileName(item.audioFileId);
            std::vector<uint32_t> ids;
            m_world->itemIds(total.nearestPosition, ids);
            for (const uint32_t id : ids) {
                const auto streams = m_objectStreamsByAppearance.find(id);
                if (streams != m_objectStreamsByAppearance.end() &&
                    std::find(streams->second.begin(), streams->second.end(), streamId) != streams->second.end()) {
                    item.itemId = static_cast<uint16_t>(id);
                    break;
                }
            }
        }
        snapshot.items.push_back(std::move(item));
    }
    // Nearest first; at equal distance, more items first.
    std::sort(snapshot.items.begin(), snapshot.items.end(), [](const SoundItemDebug& a, const SoundItemDebug& b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        return a.itemCount > b.itemCount;
    });

    // Walking in reverse gives newest first. ageMs is now minus the timestamp, capped at the
    // uint32 maximum, and 0 for events stamped at or after now.
    for (auto it = m_soundEvents.rbegin(); it != m_soundEvents.rend(); ++it) {
        SoundEvent event = *it;
        event.ageMs = event.timestamp < now ? static_cast<uint32_t>(std::min<int64_t>(now - event.timestamp,
                                                                                     std::numeric_limits<uint32_t>::max()))
                                            : 0;
        snapshot.events.push_back(std::move(event));
    }
    return snapshot;
}
