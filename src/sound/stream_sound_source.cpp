#include "sound/stream_sound_source.h"

#include <algorithm>

#include "core/logger.h"
#include "sound/al_error.h"
#include "sound/pcm_fade.h"

StreamSoundSource::StreamSoundSource() : SoundSource(Streaming)
{
    if (!hasSource())
        return;
    for (auto& buffer : m_buffers) {
        buffer = std::make_shared<SoundBuffer>();
        m_freeBuffers.push_back(buffer->getBufferId());
    }
}

StreamSoundSource::~StreamSoundSource()
{
    // The buffers must leave the queue before they can be deleted.
    StreamSoundSource::stop();
    if (m_feed)
        m_feed->close();
    for (auto& buffer : m_buffers)
        buffer.reset();
    m_soundFile.reset();
}

void StreamSoundSource::play()
{
    m_playing = true;
    if (!m_soundFile) {
        m_waitingForFile = true;
        if (m_loadTicket)
            m_loadTicket->cancelled = false;
        return;
    }
    startStreaming();
}

void StreamSoundSource::startStreaming()
{
    // OpenAL takes mono and stereo only: a file of another layout would fail every refill.
    if (m_soundFile->getSampleFormat() == AL_UNDETERMINED) {
        g_logger.error("Unable to determine sample format for '{}'", m_soundFile->getName());
        stop();
        return;
    }
    if (m_endOfFile) {
        m_feed->rewind();
        m_endOfFile = false;
    }
    if (!hasSource())
        return;
    m_startPending = true;
    queueReadyFills();
}

void StreamSoundSource::queueReadyFills()
{
    // A stopped stream, or one of a layout OpenAL cannot take, queues nothing.
    if (!m_feed || !m_playing || m_soundFile->getSampleFormat() == AL_UNDETERMINED)
        return;
    while (!m_freeBuffers.empty() && !m_endOfFile) {
        if (queueNextFill(m_freeBuffers.back()) == FillResult::NothingReady)
            break;
        m_freeBuffers.pop_back();
    }
    m_feed->setWanted(m_endOfFile ? 0 : static_cast<int>(m_freeBuffers.size()));
    if (m_startPending && queuedBuffers() > 0) {
        m_startPending = false;
        alSourcePlay(m_sourceId);
    }
}

StreamSoundSource::FillResult StreamSoundSource::queueNextFill(ALuint buffer)
{
    std::optional<StreamFill> fill = m_feed->take();
    if (!fill)
        return FillResult::NothingReady;
    // Decoded while the stream still looped: it ends where the file began again.
    if (!m_streamLooping && fill->wrapAt >= 0) {
        fill->bytes = fill->wrapAt;
        fill->endOfFile = true;
    }
    if (fill->exhausted || (fill->endOfFile && !m_streamLooping))
        m_endOfFile = true;
    const int bytes = fill->bytes;
    if (bytes > 0 && hasSource()) {
        if (m_fadeInSamples) {
            m_fadeInFramesWritten += applyFadeInRamp(fill->data.data(), bytes, m_soundFile->getSampleFormat(),
                                                     m_fadeInFramesWritten,
                                                     fadeRampFrames(m_fadeTime, m_soundFile->getRate()));
        }
        takeAlError();
        alBufferData(buffer, m_soundFile->getSampleFormat(), fill->data.data(), bytes, m_soundFile->getRate());
        if (const std::string error = takeAlError(); !error.empty())
            g_logger.error("Unable to refill audio buffer for '{}': {}", m_soundFile->getName(), error);
        alSourceQueueBuffers(m_sourceId, 1, &buffer);
        if (const std::string error = takeAlError(); !error.empty())
            g_logger.error("Unable to queue audio buffer for '{}': {}", m_soundFile->getName(), error);
    }
    m_feed->giveBack(std::move(*fill));
    if (bytes <= 0)
        return FillResult::NothingReady;
    return m_endOfFile ? FillResult::QueuedLast : FillResult::Queued;
}

bool StreamSoundSource::fillBufferAndQueue(ALuint buffer)
{
    if (m_waitingForFile || !m_feed)
        return false;
    const auto free = std::find(m_freeBuffers.begin(), m_freeBuffers.end(), buffer);
    const FillResult result = queueNextFill(buffer);
    if (result != FillResult::NothingReady && free != m_freeBuffers.end())
        m_freeBuffers.erase(free);
    return result == FillResult::Queued;
}

void StreamSoundSource::stop()
{
    m_playing = false;
    m_startPending = false;
    if (m_waitingForFile) {
        // The file need not be read at all.
        if (m_loadTicket)
            m_loadTicket->cancelled = true;
        return;
    }
    // The ramp leaves with the queued buffers: what is left of the fade runs on the gain.
    returnFadeToGain();
    stopSource();
    if (!hasSource())
        return;
    ALint queued = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_sourceId, 1, &buffer);
    }
    m_freeBuffers.clear();
    for (const auto& buffer : m_buffers)
        m_freeBuffers.push_back(buffer->getBufferId());
}

void StreamSoundSource::setLooping(bool looping)
{
    m_streamLooping = looping;
    m_looping = looping;
    if (m_feed)
        m_feed->setLooping(looping);
    if (hasSource())
        alSourcei(m_sourceId, AL_LOOPING, AL_FALSE);
}

ALint StreamSoundSource::queuedBuffers() const
{
    if (!hasSource())
        return 0;
    ALint queued = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

void StreamSoundSource::returnFadeToGain()
{
    if (!m_fadeInSamples)
        return;
    m_fadeInSamples = false;
    setGain(m_gain);
}

void StreamSoundSource::setFading(FadeState state, float seconds)
{
    // Buffers already queued keep the ramp written into them; the new fade runs on the gain.
    returnFadeToGain();
    SoundSource::setFading(state, seconds);
    if (state != FadingOn || m_fadeTime <= 0.0f || queuedBuffers() != 0)
        return;
    m_fadeInSamples = true;
    m_fadeInFramesWritten = 0;
    if (hasSource())
        alSourcef(m_sourceId, AL_GAIN, m_fadeGain);
}

void StreamSoundSource::setFadeStepGain(float gain)
{
    if (m_fadeInSamples)
        m_gain = gain;
    else
        setGain(gain);
}

bool StreamSoundSource::isFadeInWritten() const
{
    return m_soundFile && m_fadeInFramesWritten >= fadeRampFrames(m_fadeTime, m_soundFile->getRate());
}

void StreamSoundSource::setSoundFile(const SoundFilePtr& soundFile)
{
    if (m_feed)
        m_feed->close();
    m_feed.reset();
    m_soundFile = soundFile;
    if (m_soundFile) {
        m_feed = std::make_shared<StreamFeed>(m_soundFile, m_streamLooping);
        // A stream without an OpenAL source, or of a layout OpenAL cannot take, never plays: nothing is
        // decoded for it.
        if (m_decoder && hasSource() && m_soundFile->getSampleFormat() != AL_UNDETERMINED)
            m_decoder->attach(m_feed);
    }
    if (!m_waitingForFile)
        return;
    m_waitingForFile = false;
    if (m_playing && m_soundFile)
        startStreaming();
    // A fade in covers what is heard: it starts with the sound, not with the wait for the file nor the first
    // fills, which take long on a slow machine.
    if (m_fadeState == FadingOn)
        m_fadeStartTime = fadeNow();
}

void StreamSoundSource::update()
{
    if (m_waitingForFile)
        return;
    updateFade();
    // The clock has ended the fade and its last frames are on their way: the gain is OpenAL's again.
    if (m_fadeInSamples && m_fadeState == NoFading && isFadeInWritten())
        m_fadeInSamples = false;
    if (!hasSource())
        return;

    ALint processed = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_sourceId, 1, &buffer);
        m_freeBuffers.push_back(buffer);
    }
    queueReadyFills();

    ALint state = AL_PLAYING;
    alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED || !m_playing || m_startPending)
        return;
    // End of file is set for a looping stream only when its file gave nothing after a rewind.
    if (m_endOfFile) {
        stop();
        return;
    }
    // The decoder is behind: the source starts again with the next piece it makes.
    if (queuedBuffers() == 0) {
        g_logger.traceError("audio buffer underrun");
        m_startPending = true;
        return;
    }
    // A stopped source reports every queued buffer as processed, so a starved stream that has just been
    // refilled must restart now: waiting for an update with nothing processed would wait forever.
    if (processed == 0 || !m_streamLooping)
        g_logger.traceError("audio buffer underrun");
    alSourcePlay(m_sourceId);
}
