// One numbered sound channel of the sound manager: a gain that multiplies every sound it starts, an on/off
// switch, the source it started last (`current`) and a play queue that cycles in a shuffled order. Made by
// SoundManager::getChannel and kept until the manager terminates; scripts hold it. Logic thread.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "lua/lua_object.h"
#include "sound/sound_source.h"

class SoundManager;
class SoundChannel;
using SoundChannelPtr = std::shared_ptr<SoundChannel>;

class SoundChannel : public LuaObject
{
public:
    struct QueuedSound
    {
        std::string file; // resolved path
        float fadeTime;
        float gain;
        float pitch;
    };

    SoundChannel(SoundManager& manager, int id) : m_manager(manager), m_id(id) {}

    // Stops the current sound and plays the file as the new one (gain times the channel gain). Null, with
    // nothing changed, while the manager has no usable audio or the channel is off.
    SoundSourcePtr play(const std::string& file, float fadeTime, float gain, float pitch);
    // Adds the file to the queue and shuffles the whole queue; update() starts it.
    void enqueue(const std::string& file, float fadeTime, float gain, float pitch);
    // Empties the queue; fades the current sound out over fadeTime (> 0) or stops it; stops the channel's
    // other sources at once.
    void stop(float fadeTime);
    // Drops a finished current sound; starts the next queue entry when nothing plays.
    void update();

    void setEnabled(bool enabled);
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    bool isEnabled() const { return m_enabled; }
    // Sets the current sound's gain to this value and multiplies later starts by it.
    void setGain(float gain);
    float getGain() const { return m_gain; }
    int getId() const { return m_id; }

    const std::deque<QueuedSound>& getQueue() const { return m_queue; }
    const SoundSourcePtr& getCurrent() const { return m_current; }

private:
    bool canStart() const;
    void markCurrent();
    // Removes the queue's entry equal to this one (the one nearest the back).
    void dropQueued(const QueuedSound& entry);

    SoundManager& m_manager;
    std::deque<QueuedSound> m_queue;
    SoundSourcePtr m_current;
    // The queue entry `m_current` plays; none for a sound started by play().
    std::optional<QueuedSound> m_currentFromQueue;
    bool m_enabled = true;
    int m_id;
    float m_gain = 1.0f;
};

// "Music", "Ambient", ... for the ids 1 to 12; "Direct" for any other id.
const char* soundChannelName(int id);
