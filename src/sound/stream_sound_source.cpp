#include "sound/stream_sound_source.h"

#include <vector>

#include "core/logger.h"
#include "sound/al_error.h"
#include "sound/pcm_fade.h"

namespace {

// One block shared by every stream: all refills run on the logic thread, one at a time.
std::vector<char>& refillScratch()
{
    static std::vector<char> scratch(StreamSoundSource::StreamFragmentSize);
    return scratch;
}

} // namespace

StreamSoundSource::StreamSoundSource() : SoundSource(Streaming)
{
    for (auto& buffer : m_buffers)
        buffer = std::make_shared<SoundBuffer>();
}

StreamSoundSource::~StreamSoundSource()
{
    // The buffers must leave the queue before they can be deleted.
    StreamSoundSource::stop();
    for (auto& buffer : m_buffers)
        buffer.reset();
    m_soundFile.reset();
}

void StreamSoundSource::play()
{
    m_playing = true;
    if (!m_soundFile) {
        m_waitingForFile = true;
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
        m_soundFile->reset();
        m_endOfFile = false;
    }
    if (!hasSource())
        return;
    ALint queued = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_QUEUED, &queued);
    for (int i = 0; i < StreamBuffers - queued; ++i) {
        if (!fillBufferAndQueue(m_buffers[static_cast<size_t>(i)]->getBufferId()))
            break;
    }
    alSourcePlay(m_sourceId);
}

void StreamSoundSource::stop()
{
    m_playing = false;
    if (m_waitingForFile)
        return;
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
}

void StreamSoundSource::setLooping(bool looping)
{
    m_streamLooping = looping;
    m_looping = looping;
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
    m_soundFile = soundFile;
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

bool StreamSoundSource::fillBufferAndQueue(ALuint buffer)
{
    if (m_waitingForFile || !m_soundFile)
        return false;
    std::vector<char>& scratch = refillScratch();
    int bytes = 0;
    bool afterRewind = false;
    while (bytes < StreamFragmentSize) {
        const int got = std::max(0, m_soundFile->read(scratch.data() + bytes, StreamFragmentSize - bytes));
        bytes += got;
        if (bytes >= StreamFragmentSize)
            break;
        // A short read is the end of the file. A looping stream rewinds, unless a rewind just gave nothing:
        // such a file would be read forever, so it ends like a file that does not loop.
        if (m_streamLooping && !(afterRewind && got == 0)) {
            m_soundFile->reset();
            afterRewind = true;
            continue;
        }
        m_endOfFile = true;
        break;
    }
    if (bytes > 0 && hasSource()) {
        if (m_fadeInSamples) {
            m_fadeInFramesWritten += applyFadeInRamp(scratch.data(), bytes, m_soundFile->getSampleFormat(),
                                                     m_fadeInFramesWritten,
                                                     fadeRampFrames(m_fadeTime, m_soundFile->getRate()));
        }
        takeAlError();
        alBufferData(buffer, m_soundFile->getSampleFormat(), scratch.data(), bytes, m_soundFile->getRate());
        if (const std::string error = takeAlError(); !error.empty())
            g_logger.error("Unable to refill audio buffer for '{}': {}", m_soundFile->getName(), error);
        alSourceQueueBuffers(m_sourceId, 1, &buffer);
        if (const std::string error = takeAlError(); !error.empty())
            g_logger.error("Unable to queue audio buffer for '{}': {}", m_soundFile->getName(), error);
    }
    return bytes >= StreamFragmentSize && !m_endOfFile;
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
        if (!fillBufferAndQueue(buffer))
            break;
    }

    ALint state = AL_PLAYING;
    alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED || !m_playing)
        return;
    // End of file is set for a looping stream only when its file gave nothing after a rewind.
    if (m_endOfFile) {
        stop();
        return;
    }
    // A stopped source reports every queued buffer as processed, so a starved stream that has just been
    // refilled must restart now: waiting for an update with nothing processed would wait forever.
    if (processed == 0 || !m_streamLooping)
        g_logger.traceError("audio buffer underrun");
    play();
}
