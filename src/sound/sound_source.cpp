/*
 * Wraps one OpenAL source taken from the context that is current when the object is built. Calls
 * reach OpenAL only while that same context is still current, and most setters also store the
 * value so getters and fades can use it. Fades advance only when update is called, moving the gain
 * between 0 and the gain captured when the fade began. Buffers and the auxiliary effect send are
 * attached and detached here. Destruction removes the send, stops the source, unbinds the buffer
 * and deletes the source.
 */
#include "sound/sound_source.h"

#include <algorithm>
#include <cmath>

#include <AL/efx.h>

#include "core/logger.h"
#include "core/time_utils.h"
#include "sound/al_error.h"
#include "sound/sound_context.h"

SoundSource::SoundSource() : SoundSource(Plain) {}

// With no current context nothing is generated. If alGenSources reports an error, m_sourceId is
// reset to 0 so hasSource stays false.
SoundSource::SoundSource(Kind kind) : m_kind(kind), m_context(soundcontext::current())
{
    if (m_context == 0)
        return;
    alGenSources(1, &m_sourceId);
    if (!takeAlError().empty()) {
        m_sourceId = 0;
        return;
    }
    alSourcef(m_sourceId, AL_REFERENCE_DISTANCE, DefaultReferenceDistance);
}

SoundSource::~SoundSource()
{
    // A source belonging to a context that is no longer current is left alone, since OpenAL source
    // names are per context.
    if (!hasSource())
        return;
    // The send goes before the source, so the slot never points at a deleted source.
    removeSend();
    stopSource();
    alDeleteSources(1, &m_sourceId);
}

bool SoundSource::hasSource() const
{
    // After the current context changes, every source made before it reports no source and skips
    // all AL calls; poll then drops it.
    return m_sourceId != 0 && m_context == soundcontext::current();
}

// Converts the millisecond clock to seconds for fades; for example, 2500 ms gives 2.5.
double SoundSource::fadeNow() { return static_cast<double>(stdext::millis()) / 1000.0; }

void SoundSource::play()
{
    if (hasSource())
        alSourcePlay(m_sourceId);
}

void SoundSource::stop() { stopSource(); }

// OpenAL cannot delete a buffer still attached to a source, so the buffer is unbound before the
// shared pointer is released. m_buffer is released even when there is no source.
void SoundSource::stopSource()
{
    if (hasSource()) {
        alSourceStop(m_sourceId);
        if (m_buffer)
            alSourcei(m_sourceId, AL_BUFFER, 0);
    }
    m_buffer.reset();
}

// Initial and paused states count as active; only AL_STOPPED does not.
bool SoundSource::isSourceActive()
{
    if (!hasSource())
        return false;
    // A failed query leaves the value as it was: it counts as playing.
    ALint state = AL_PLAYING;
    alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    return state != AL_STOPPED;
}

void SoundSource::setLooping(bool looping)
{
    if (hasSource())
        alSourcei(m_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    m_looping = looping;
}

void SoundSource::setRelative(bool relative)
{
    if (hasSource())
        alSourcei(m_sourceId, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    m_relative = relative;
}

void SoundSource::setReferenceDistance(float distance)
{
    if (hasSource())
        alSourcef(m_sourceId, AL_REFERENCE_DISTANCE, distance);
}

void SoundSource::setGain(float gain)
{
    if (hasSource())
        alSourcef(m_sourceId, AL_GAIN, gain);
    m_gain = gain;
}

void SoundSource::setPitch(float pitch)
{
    if (hasSource())
        alSourcef(m_sourceId, AL_PITCH, pitch);
    m_pitch = pitch;
}

void SoundSource::setPosition(const Point& position)
{
    if (hasSource())
        alSource3f(m_sourceId, AL_POSITION, static_cast<float>(position.x), static_cast<float>(position.y), 0.0f);
    m_position = position;
}

void SoundSource::setPan(float pan)
{
    // Puts the source on the unit circle in front of the listener: x is pan and z is -sqrt(1 -
    // pan²). For example, pan 0.6 gives (0.6, 0, -0.8), so only direction changes. A NaN or
    // infinite pan becomes 0. m_position keeps the pan truncated to an int.
    pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    if (hasSource())
        alSource3f(m_sourceId, AL_POSITION, pan, 0.0f, -std::sqrt(1.0f - pan * pan));
    m_pan = pan;
    m_position = Point(static_cast<int>(pan), 0);
}

void SoundSource::setVelocity(const Point& velocity)
{
    if (hasSource())
        alSource3f(m_sourceId, AL_VELOCITY, static_cast<float>(velocity.x), static_cast<float>(velocity.y), 0.0f);
    m_velocity = velocity;
}

void SoundSource::setRolloff(float rolloff)
{
    if (hasSource())
        alSourcef(m_sourceId, AL_ROLLOFF_FACTOR, rolloff);
}

// When a running fade is reversed, the start time is chosen so the new fade picks up at the same
// share. For example, a fade in half done, switched to a 4 s fade out, gets start = now - 2, so
// the fade out begins halfway. A running fade of zero length counts as fully done.
void SoundSource::setFading(FadeState state, float seconds)
{
    // A length that is not a number would keep the fade from ever ending.
    if (!std::isfinite(seconds) || seconds < 0.0f)
        seconds = 0.0f;
    const double now = fadeNow();
    double start = now;
    if (m_fadeState != NoFading) {
        // The share of the running fade already done; a fade of no length is done.
        const double done = m_fadeTime > 0.0f ? (now - m_fadeStartTime) / m_fadeTime : 1.0;
        start = m_fadeState == FadingOn ? now - (1.0 - done) * seconds : now - done * seconds;
    }
    m_fadeStartTime = start;
    // The gain is captured before a fade in sets it to 0, so the fade in rises back to the gain
    // set earlier, for example by play.
    m_fadeGain = m_gain;
    m_fadeTime = seconds;
    m_fadeState = state;
    if (state == FadingOn)
        setGain(0.0f);
}

// Routes auxiliary send 0 to the effect's slot with no filter. The slot is remembered so
// removeSend can detach it. The first takeAlError discards older errors, so the check afterwards
// reports only this call.
void SoundSource::setEffect(const SoundEffectPtr& effect)
{
    if (!effect || !hasSource())
        return;
    m_effectSlot = effect->getEffectSlot();
    takeAlError();
    alSource3i(m_sourceId, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(m_effectSlot), 0, AL_FILTER_NULL);
    if (const std::string error = takeAlError(); !error.empty())
        g_logger.error("Failed to set effect on source: {}", error);
}

void SoundSource::removeEffect()
{
    if (m_effectSlot == 0)
        return;
    removeSend();
}

// m_effectSlot is cleared even without a source, so a repeated call does nothing.
void SoundSource::removeSend()
{
    if (m_effectSlot == 0)
        return;
    m_effectSlot = 0;
    if (!hasSource())
        return;
    takeAlError();
    alSource3i(m_sourceId, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    if (const std::string error = takeAlError(); !error.empty())
        g_logger.error("Failed to remove effect on source: {}", error);
}

void SoundSource::update() { updateFade(); }

// A fade in sets the gain to the elapsed share times m_fadeGain; for example, 0.5 s into a 2 s
// fade to 0.8 gives 0.2. A fade out uses the remaining share. A finished fade out restores
// m_fadeGain before stopping, so a replay starts at full gain. A zero-length fade is done on the
// first update, and share is never computed then, so it never divides by zero.
void SoundSource::updateFade()
{
    if (m_fadeState == NoFading)
        return;
    const double elapsed = fadeNow() - m_fadeStartTime;
    const bool done = elapsed >= m_fadeTime;
    // The part of the fade's length, as a share from 0 to 1.
    const auto share = [this](double part) { return static_cast<float>(std::clamp(part / m_fadeTime, 0.0, 1.0)); };
    if (m_fadeState == FadingOn) {
        // A completed fade in lands on its target, so a short or zero fade never leaves the source quieter.
        setFadeStepGain(done ? m_fadeGain : share(elapsed) * m_fadeGain);
        if (done)
            m_fadeState = NoFading;
    } else if (done) {
        setFadeStepGain(m_fadeGain);
        stop();
        m_fadeState = NoFading;
    } else {
        setFadeStepGain(share(m_fadeTime - elapsed) * m_fadeGain);
    }
}

// A null buffer unbinds the source. The stored shared pointer keeps the buffer alive while it is
// bound.
void SoundSource::setBuffer(const SoundBufferPtr& buffer)
{
    if (hasSource())
        alSourcei(m_sourceId, AL_BUFFER, buffer ? static_cast<ALint>(buffer->getBufferId()) : 0);
    m_buffer = buffer;
}
