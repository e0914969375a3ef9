/*
 * Runs one numbered channel on top of SoundManager. play replaces the current source directly.
 * enqueue builds a shuffled list that update walks by moving its front entry to the back and
 * starting it. m_currentFromQueue records which entry the current source came from, so a stream
 * whose load failed, or a play that returned null, removes that entry instead of repeating it.
 * Stopping or disabling ends the current source and has the manager stop the channel's other
 * sources.
 */
#include "sound/sound_channel.h"

#include <algorithm>
#include <array>
#include <random>

#include "sound/sound_manager.h"

const char* soundChannelName(int id)
{
    // Ids 1 to 12 map to index id - 1, so 3 gives "Effect"; 0, 13 or a negative id gives "Direct".
    static constexpr std::array<const char*, 12> Names = {"Music",  "Ambient", "Effect", "Spells",
                                                          "Item",   "Event",   "Own",    "Others",
                                                          "Creature", "UI",    "Bot",    "Secondary"};
    return id >= 1 && id <= 12 ? Names[static_cast<size_t>(id - 1)] : "Direct";
}

bool SoundChannel::canStart() const { return m_manager.isAudioEnabled() && m_enabled; }

void SoundChannel::markCurrent()
{
    // The id is narrowed to 8 bits when it is stored on the source.
    if (m_current)
        m_current->setChannelId(static_cast<uint8_t>(m_id));
}

SoundSourcePtr SoundChannel::play(const std::string& file, float fadeTime, float gain, float pitch)
{
    if (!canStart())
        return nullptr;
    if (m_current)
        m_current->stop();
    // A directly played sound has no queue entry, so update must not drop one on its behalf.
    m_currentFromQueue.reset();
    // Null when the manager cannot start the file; the channel then simply has no current sound.
    m_current = m_manager.play(file, fadeTime, gain * m_gain, pitch);
    markCurrent();
    return m_current;
}

void SoundChannel::enqueue(const std::string& file, float fadeTime, float gain, float pitch)
{
    // A gain of 0 is read as full gain, so the entry plays at the channel gain alone.
    if (gain == 0.0f)
        gain = 1.0f;
    m_queue.push_back({m_manager.resolveSoundFile(file), fadeTime, gain, pitch});
    std::random_device seed;
    std::mt19937 generator(seed());
    // The whole queue is reshuffled on every call, so the order after the last enqueue is random.
    std::shuffle(m_queue.begin(), m_queue.end(), generator);
}

void SoundChannel::update()
{
    if (m_current && !m_current->isPlaying()) {
        // A queued file that could not be loaded is reported once, by its load: the queue moves past it.
        const auto stream = std::dynamic_pointer_cast<StreamSoundSource>(m_current);
        // Only a queued stream whose load failed is dropped; a sound that finished normally keeps
        // its place in the cycle.
        if (stream && stream->hasLoadFailed() && m_currentFromQueue)
            dropQueued(*m_currentFromQueue);
        m_current.reset();
        m_currentFromQueue.reset();
    }
    // Only one sound at a time: the queue waits while the current one plays.
    if (m_current || m_queue.empty() || !canStart())
        return;
    QueuedSound entry = m_queue.front();
    m_queue.pop_front();
    // With A, B, C queued, starting A leaves B, C, A, so the queue repeats endlessly in its
    // shuffled order.
    m_queue.push_back(entry);
    m_current = m_manager.play(entry.file, entry.fadeTime, entry.gain * m_gain, entry.pitch);
    markCurrent();
    // A failed start removes the copy just pushed to the back, so an unplayable file is not
    // retried on every update.
    if (m_current)
        m_currentFromQueue = entry;
    else
        dropQueued(entry);
}

void SoundChannel::dropQueued(const QueuedSound& entry)
{
    // The entry played last sits at the back.
    const auto it = std::find_if(m_queue.rbegin(), m_queue.rend(), [&entry](const QueuedSound& queued) {
        return queued.file == entry.file && queued.fadeTime == entry.fadeTime && queued.gain == entry.gain &&
            queued.pitch == entry.pitch;
    });
    if (it != m_queue.rend())
        m_queue.erase(std::next(it).base());
}

void SoundChannel::stop(float fadeTime)
{
    // Cleared first, so no later update starts a queued entry.
    m_queue.clear();
    SoundSourcePtr fading;
    if (m_current) {
        if (fadeTime > 0.0f) {
            m_current->setFading(SoundSource::FadingOff, fadeTime);
            // The fading source stays current until update sees that it has stopped playing.
            fading = m_current;
        } else {
            m_current->stop();
            m_current.reset();
        }
    }
    // The fading source is passed so that it is left to fade while the channel's other sources
    // stop.
    m_manager.stopChannelSources(m_id, fading);
}

void SoundChannel::setEnabled(bool enabled)
{
    // Repeating the current state does nothing, so a second disable does not stop sources again.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        // Re-enabling starts the next queued entry at once instead of waiting for the next update.
        update();
        return;
    }
    // Unlike stop, disabling keeps the queue, so it resumes when the channel is enabled again.
    if (m_current) {
        m_current->stop();
        m_current.reset();
    }
    m_manager.stopChannelSources(m_id, nullptr);
}

void SoundChannel::setGain(float gain)
{
    if (m_current)
        m_current->setGain(gain);
    m_gain = gain;
}
