// One OpenAL source with the client's bookkeeping: gain, pitch, looping, relative positioning, position and
// velocity, a name for the debug view, the channel that started it, and a fade that update() advances. A
// plain source plays one whole buffer. Held by shared pointers (scripts see it); made, changed and dropped on
// the logic thread with the sound manager's context current. A source made under one context leaves any
// later context alone: it then counts as not active.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <AL/al.h>

#include "core/point.h"
#include "lua/lua_object.h"
#include "sound/sound_buffer.h"
#include "sound/sound_effect.h"

class SoundSource;
using SoundSourcePtr = std::shared_ptr<SoundSource>;

class SoundSource : public LuaObject
{
public:
    enum FadeState : uint8_t { NoFading = 0, FadingOn = 1, FadingOff = 2 };
    enum Kind : uint8_t { Plain = 0, Streaming = 1, Combined = 2 };

    // The OpenAL distance at which the gain is not yet lowered by distance.
    static constexpr float DefaultReferenceDistance = 128.0f;

    SoundSource();
    ~SoundSource() override;

    virtual void play();
    // Stops the OpenAL source and releases an attached buffer: a stopped plain source plays nothing again.
    virtual void stop();
    // True unless OpenAL reports the source stopped (a never-played source counts as active); false for a
    // source without an OpenAL name or outside its context.
    virtual bool isSourceActive();
    virtual bool isPlaying() { return isSourceActive(); }

    virtual void setLooping(bool looping);
    virtual void setRelative(bool relative);
    virtual void setReferenceDistance(float distance);
    virtual void setGain(float gain);
    virtual void setPitch(float pitch);
    virtual void setPosition(const Point& position);
    virtual void setVelocity(const Point& velocity);
    virtual void setRolloff(float rolloff);
    // Starts a fade of `seconds` (fading in starts from gain 0 towards the present gain; fading out ends
    // with a stop and the present gain restored). A fade already running continues from where it is.
    virtual void setFading(FadeState state, float seconds);
    // Sends the source (its first auxiliary send) to the effect's slot; an empty effect does nothing.
    virtual void setEffect(const SoundEffectPtr& effect);
    // Ends the send; nothing without one.
    virtual void removeEffect();
    // Advances the fade; called by the sound manager's poll.
    virtual void update();

    // Places the source one unit from the listener, in front, turned to this side (-1 full left, 1 full
    // right): well inside the reference distance, so the gain stays as it is. The integer position becomes
    // the pan toward zero.
    void setPan(float pan);
    float getPan() const { return m_pan; }

    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    // Plays this whole buffer; releases the buffer held before.
    void setBuffer(const SoundBufferPtr& buffer);

    void setChannelId(uint8_t channelId) { m_channelId = channelId; }
    uint8_t getChannelId() const { return m_channelId; }
    Kind getKind() const { return m_kind; }
    float getGain() const { return m_gain; }
    float getPitch() const { return m_pitch; }
    bool isLooping() const { return m_looping; }
    bool isRelative() const { return m_relative; }
    const Point& getPosition() const { return m_position; }
    const Point& getVelocity() const { return m_velocity; }
    FadeState getFadeState() const { return m_fadeState; }
    ALuint getSourceId() const { return m_sourceId; }
    ALuint getEffectSlot() const { return m_effectSlot; }
    // The OpenAL source exists and its context is the current one.
    bool hasSource() const;

protected:
    explicit SoundSource(Kind kind);
    // The fade step of update(); a completed fade out calls the virtual stop().
    void updateFade();
    // Sets the gain a fade step reached.
    virtual void setFadeStepGain(float gain) { setGain(gain); }
    // The plain stop, for a derived stop that adds to it.
    void stopSource();
    // Points the first auxiliary send at no slot.
    void removeSend();

    // Seconds on the fade clock. A double: a float of the uptime would step by 31 ms after 100 hours.
    static double fadeNow();

    double m_fadeStartTime = 0.0;
    float m_fadeTime = 0.0f;
    float m_fadeGain = 0.0f;
    float m_gain = 1.0f;
    float m_pitch = 1.0f;
    ALuint m_effectSlot = 0;
    FadeState m_fadeState = NoFading;
    ALuint m_sourceId = 0;
    uint8_t m_channelId = 0;
    bool m_looping = false;
    bool m_relative = false;
    Kind m_kind = Plain;
    Point m_position;
    Point m_velocity;
    float m_pan = 0.0f;
    std::string m_name;
    SoundBufferPtr m_buffer;

private:
    uint64_t m_context = 0;
};

// Made only by scripts' needs for the kind; plays like a plain source.
class CombinedSoundSource : public SoundSource
{
public:
    CombinedSoundSource() : SoundSource(Combined) {}
};
