// Decoding for stream sources off the logic thread. A StreamFeed holds one stream's file and the pieces
// decoded from it that the stream has not taken yet; the StreamDecoder is one thread of its own that keeps
// every attached feed a little ahead of its stream. A feed without a decoder decodes when its stream asks
// (scripts' and tests' streams made without the manager). OpenAL is never called here: the logic thread
// hands the pieces to OpenAL.
//
// Threads: a feed's public operations are the logic thread's; the decoder thread alone touches its file once
// it is attached. The shared state of each is guarded by its mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sound/sound_file.h"

class StreamDecoder;

// One buffer's worth of decoded samples.
struct StreamFill
{
    std::vector<char> data;
    int bytes = 0;
    // Where the file continued from its start after a rewind (-1: no rewind): a stream that stops looping
    // ends the fill there.
    int wrapAt = -1;
    // The file ended and the stream did not loop when it was decoded.
    bool endOfFile = false;
    // A looping file gave nothing after a rewind: the stream ends whatever it asks for.
    bool exhausted = false;
};

class StreamFeed
{
public:
    // Decoded bytes per fill.
    static constexpr int FillSize = 102400;

    StreamFeed(SoundFilePtr file, bool looping);

    // Logic thread. The next fill; none while the decoder has not made it yet (a feed without a decoder
    // decodes it now).
    std::optional<StreamFill> take();
    // A fill the stream has handed to OpenAL: its memory serves the next one.
    void giveBack(StreamFill&& fill);
    // How many buffers the stream has free: the decoder keeps that many fills ready, and one more.
    void setWanted(int buffers);
    void setLooping(bool looping);
    // Back to the first sample: the fills decoded ahead are dropped.
    void rewind();
    // The stream is gone: the decoder drops the feed.
    void close();

    // Decoder thread: decodes one fill when the feed wants one; false when it wanted none.
    bool decodeAhead();
    bool isClosed() const;

private:
    friend class StreamDecoder;
    // Fills the piece as a stream's refill does: rewinding while looping, ending otherwise.
    void decodeFill(StreamFill& fill, bool rewindFirst);
    void wakeDecoder() const;

    SoundFilePtr m_file; // the decoder thread's alone once attached
    std::atomic<bool> m_looping;
    StreamDecoder* m_decoder = nullptr; // set when attached

    mutable std::mutex m_mutex;
    std::deque<StreamFill> m_ready;     // guarded by m_mutex
    std::vector<StreamFill> m_spare;    // guarded by m_mutex
    int m_wanted = 1;                   // guarded by m_mutex
    uint64_t m_generation = 0;          // guarded by m_mutex: rewinds so far
    bool m_rewindPending = false;       // guarded by m_mutex
    bool m_atEnd = false;               // guarded by m_mutex: the last fill ended the file
    bool m_exhausted = false;           // guarded by m_mutex
    bool m_closed = false;              // guarded by m_mutex
};
using StreamFeedPtr = std::shared_ptr<StreamFeed>;

class StreamDecoder
{
public:
    StreamDecoder() = default;
    // Stops the thread.
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Logic thread. The decoder keeps the feed ahead from now on; starts the thread on first use.
    void attach(const StreamFeedPtr& feed);
    // Ends the thread and drops every feed (their streams then decode when they ask). attach starts it again.
    void stop();

    // Any thread: a feed wants work.
    void wake();
    // Logic thread: blocks until no attached feed wants a fill (tests and benchmarks decide with it what
    // has been decoded before they mix).
    void waitForIdle();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::vector<StreamFeedPtr> m_feeds; // guarded by m_mutex
    bool m_workPending = false;         // guarded by m_mutex
    bool m_stopping = false;            // guarded by m_mutex
    bool m_busy = false;                // guarded by m_mutex: a round of decoding runs
    std::condition_variable m_idle;
    std::thread m_thread;
};
