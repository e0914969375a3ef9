// A source that plays a sound file of any length by decoding it piece by piece into four buffers kept
// queued on its OpenAL source. It may be played before its file has loaded (the poll hands the file over),
// and it loops by rewinding the file, never by OpenAL looping. Logic thread, context current.
#pragma once

#include <array>

#include "sound/sound_file.h"
#include "sound/sound_source.h"

class StreamSoundSource;
using StreamSoundSourcePtr = std::shared_ptr<StreamSoundSource>;

class StreamSoundSource : public SoundSource
{
public:
    static constexpr int StreamBuffers = 4;
    // Decoded bytes per buffer fill.
    static constexpr int StreamFragmentSize = 102400;

    StreamSoundSource();
    ~StreamSoundSource() override;

    void play() override;
    void stop() override;
    // From play() until stop(), also while waiting for the file or starved.
    bool isPlaying() override { return m_playing; }
    void setLooping(bool looping) override;
    // A fade in set while nothing is queued is written into the samples as they are decoded (see below);
    // any other fade, and a fade set on top of that one, runs on the source's gain.
    void setFading(FadeState state, float seconds) override;
    // Fades, refills the processed buffers and restarts a starved stream.
    void update() override;

    // The loaded file; starts the stream when play() came first and no stop() since.
    void setSoundFile(const SoundFilePtr& soundFile);
    const SoundFilePtr& getSoundFile() const { return m_soundFile; }
    // Decodes the next piece into the buffer and queues it; true while the stream can go on filling.
    bool fillBufferAndQueue(ALuint buffer);

protected:
    // While the fade in is in the samples, the reached gain is only recorded: OpenAL keeps the target.
    void setFadeStepGain(float gain) override;

private:
    void startStreaming();
    ALint queuedBuffers() const;
    // Ends writing the fade in into the samples: OpenAL takes the gain the fade has reached.
    void returnFadeToGain();
    // The whole fade in is written into buffers handed to OpenAL.
    bool isFadeInWritten() const;

    SoundFilePtr m_soundFile;
    std::array<SoundBufferPtr, StreamBuffers> m_buffers;
    bool m_streamLooping = false;
    bool m_playing = false;
    bool m_endOfFile = false;
    bool m_waitingForFile = false;
    // The fade in rises frame by frame from the first frame heard, whenever the polls come: a late poll
    // can no longer start the sound at the level the clock has reached by then.
    bool m_fadeInSamples = false;
    uint64_t m_fadeInFramesWritten = 0;
};
