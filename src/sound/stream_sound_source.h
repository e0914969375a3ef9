// A source that plays a sound file of any length by decoding it piece by piece into four buffers kept
// queued on its OpenAL source. It may be played before its file has loaded (the poll hands the file over),
// and it loops by rewinding the file, never by OpenAL looping. The pieces are decoded by the sound manager's
// decoding thread when the manager made the stream (otherwise when the stream asks for them); the stream
// hands them to OpenAL. Logic thread, context current.
#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "sound/sound_file.h"
#include "sound/sound_source.h"
#include "sound/stream_decoder.h"

class StreamSoundSource;
using StreamSoundSourcePtr = std::shared_ptr<StreamSoundSource>;

// Cancels the load of a stream's file: a stream stopped before its file arrived sets it, and the load task
// that has not started yet then reads nothing. Shared by the stream and its task.
struct SoundLoadTicket
{
    std::atomic<bool> cancelled{false};
    // The task found the load cancelled and read nothing.
    std::atomic<bool> skipped{false};
};
using SoundLoadTicketPtr = std::shared_ptr<SoundLoadTicket>;

class StreamSoundSource : public SoundSource
{
public:
    static constexpr int StreamBuffers = 4;
    // Decoded bytes per buffer fill.
    static constexpr int StreamFragmentSize = StreamFeed::FillSize;

    // Its buffers are made only when it has an OpenAL source: a stream without one never plays.
    StreamSoundSource();
    ~StreamSoundSource() override;

    void play() override;
    void stop() override;
    // From play() until stop(), also while waiting for the file or starved; never without an OpenAL source.
    bool isPlaying() override { return m_playing && hasSource(); }
    void setLooping(bool looping) override;
    // A fade in set while nothing is queued is written into the samples as they are decoded (see below);
    // any other fade, and a fade set on top of that one, runs on the source's gain.
    void setFading(FadeState state, float seconds) override;
    // Fades, queues the decoded pieces into the processed buffers and restarts a starved stream.
    void update() override;

    // The loaded file; starts the stream when play() came first and no stop() since. With a decoder the
    // pieces are decoded on its thread from now on.
    void setSoundFile(const SoundFilePtr& soundFile);
    const SoundFilePtr& getSoundFile() const { return m_soundFile; }
    // Queues the next decoded piece into the buffer; true while the stream can go on filling.
    bool fillBufferAndQueue(ALuint buffer);

    // Set by the manager before the file arrives.
    void setDecoder(StreamDecoder* decoder) { m_decoder = decoder; }
    void setLoadTicket(SoundLoadTicketPtr ticket) { m_loadTicket = std::move(ticket); }
    const SoundLoadTicketPtr& getLoadTicket() const { return m_loadTicket; }
    // The file could not be loaded: the poll stops the stream, and a channel moves past the file.
    void markLoadFailed() { m_loadFailed = true; }
    bool hasLoadFailed() const { return m_loadFailed; }
    bool isWaitingForFile() const { return m_waitingForFile; }

protected:
    // While the fade in is in the samples, the reached gain is only recorded: OpenAL keeps the target.
    void setFadeStepGain(float gain) override;

private:
    enum class FillResult { Queued, QueuedLast, NothingReady };

    void startStreaming();
    // Queues decoded pieces into the free buffers; the OpenAL source starts once something is queued.
    void queueReadyFills();
    FillResult queueNextFill(ALuint buffer);
    ALint queuedBuffers() const;
    // Ends writing the fade in into the samples: OpenAL takes the gain the fade has reached.
    void returnFadeToGain();
    // The whole fade in is written into buffers handed to OpenAL.
    bool isFadeInWritten() const;

    SoundFilePtr m_soundFile;
    StreamFeedPtr m_feed;
    StreamDecoder* m_decoder = nullptr;
    SoundLoadTicketPtr m_loadTicket;
    std::array<SoundBufferPtr, StreamBuffers> m_buffers;
    // The buffers not queued on the source.
    std::vector<ALuint> m_freeBuffers;
    bool m_streamLooping = false;
    bool m_playing = false;
    bool m_endOfFile = false;
    bool m_waitingForFile = false;
    // Play was asked for but no piece was decoded yet: the source starts with the first one.
    bool m_startPending = false;
    bool m_loadFailed = false;
    // The fade in rises frame by frame from the first frame heard, whenever the polls come: a late poll
    // can no longer start the sound at the level the clock has reached by then.
    bool m_fadeInSamples = false;
    uint64_t m_fadeInFramesWritten = 0;
};
