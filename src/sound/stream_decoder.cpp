/*
 * Keeps streams' decoded audio ahead of their playback. A StreamFeed decodes FillSize-byte fills
 * from its file, hands them out through take(), and reuses their memory through giveBack() and a
 * spare list of at most two. rewind() bumps a generation counter, so a fill decoded meanwhile is
 * dropped. The StreamDecoder thread sleeps until attach() or wake() marks work, then calls
 * decodeAhead() on each open feed, round after round, until none decodes. wakeDecoder releases the
 * feed mutex before taking the decoder's, because run() takes a feed's mutex (through isClosed)
 * while holding the decoder's.
 */
#include "sound/stream_decoder.h"

#include <algorithm>

#include "core/thread_signal_stack.h"
#include "sound/stream_sound_source.h"

namespace {

// Spare fill memory kept per feed.
constexpr size_t MaxSpareFills = 2;

} // namespace

StreamFeed::StreamFeed(SoundFilePtr file, bool looping) : m_file(std::move(file)), m_looping(looping) {}

// Runs without the feed mutex held. Example for a looping feed: the file gives 30000 bytes, then a
// short read; it is reset, wrapAt becomes 30000, and reading goes on from the start into the same
// fill.
void StreamFeed::decodeFill(StreamFill& fill, bool rewindFirst)
{
    if (rewindFirst)
        m_file->reset();
    fill.data.resize(FillSize);
    fill.bytes = 0;
    fill.wrapAt = -1;
    fill.endOfFile = false;
    fill.exhausted = false;
    bool afterRewind = false;
    while (fill.bytes < FillSize) {
        // A negative read counts as nothing, so bytes never drops.
        const int got = std::max(0, m_file->read(fill.data.data() + fill.bytes, FillSize - fill.bytes));
        fill.bytes += got;
        if (fill.bytes >= FillSize)
            break;
        // A short read is the end of the file. A looping stream rewinds, unless a rewind just gave nothing:
        // such a file would be read forever.
        if (!m_looping.load()) {
            fill.endOfFile = true;
            break;
        }
        if (afterRewind && got == 0) {
            fill.exhausted = true;
            break;
        }
        m_file->reset();
        // Only the first wrap is recorded: a short file that wraps twice in one fill is still cut
        // at the first wrap.
        if (fill.wrapAt < 0)
            fill.wrapAt = fill.bytes;
        afterRewind = true;
    }
}

bool StreamFeed::decodeAhead()
{
    StreamFill fill;
    uint64_t generation = 0;
    bool rewindFirst = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || m_exhausted)
            return false;
        if (m_rewindPending) {
            m_rewindPending = false;
            m_atEnd = false;
            rewindFirst = true;
        } else if (m_atEnd) {
            // A stream that loops again after its file ended goes on from the start.
            if (!m_looping.load())
                return false;
            m_atEnd = false;
            rewindFirst = true;
        }
        // Decodes while at most m_wanted fills are ready. With m_wanted 2, that leaves up to three
        // ready.
        if (!rewindFirst && static_cast<int>(m_ready.size()) > m_wanted)
            return false;
        generation = m_generation;
        if (!m_spare.empty()) {
            fill = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    // Decoding outside the lock keeps take(), rewind() and close() from waiting on the file.
    decodeFill(fill, rewindFirst);
    std::lock_guard lock(m_mutex);
    // A rewind asked for meanwhile makes this fill stale.
    if (generation != m_generation) {
        if (m_spare.size() < MaxSpareFills)
            m_spare.push_back(std::move(fill));
        // True, so the decoder runs another round and decodes from the rewound file.
        return true;
    }
    // Further decoding waits for a rewind, or for looping to be switched on again.
    m_atEnd = fill.endOfFile || fill.exhausted;
    m_exhausted = fill.exhausted;
    m_ready.push_back(std::move(fill));
    return true;
}

std::optional<StreamFill> StreamFeed::take()
{
    std::unique_lock lock(m_mutex);
    // Without a decoder the logic thread decodes now; the lock is released because decodeAhead
    // takes it itself.
    if (m_ready.empty() && !m_decoder) {
        lock.unlock();
        decodeAhead();
        lock.lock();
    }
    if (m_ready.empty())
        return std::nullopt;
    StreamFill fill = std::move(m_ready.front());
    m_ready.pop_front();
    lock.unlock();
    // Unlocked first because wakeDecoder locks m_mutex again; the woken decoder refills the freed
    // place.
    wakeDecoder();
    return fill;
}

void StreamFeed::giveBack(StreamFill&& fill)
{
    std::lock_guard lock(m_mutex);
    if (m_spare.size() < MaxSpareFills)
        m_spare.push_back(std::move(fill));
}

void StreamFeed::setWanted(int buffers)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_wanted == buffers)
            return;
        m_wanted = buffers;
    }
    wakeDecoder();
}

void StreamFeed::setLooping(bool looping)
{
    if (m_looping.exchange(looping) != looping)
        wakeDecoder();
}

void StreamFeed::rewind()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_rewindPending = true;
        m_exhausted = false;
        // Up to MaxSpareFills ready fills keep their memory as spares; the rest are freed.
        while (!m_ready.empty()) {
            if (m_spare.size() < MaxSpareFills)
                m_spare.push_back(std::move(m_ready.front()));
            m_ready.pop_front();
        }
    }
    wakeDecoder();
}

void StreamFeed::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_ready.clear();
        m_spare.clear();
    }
    wakeDecoder();
}

bool StreamFeed::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void StreamFeed::wakeDecoder() const
{
    StreamDecoder* decoder = nullptr;
    {
        std::lock_guard lock(m_mutex);
        decoder = m_decoder;
    }
    if (decoder)
        decoder->wake();
}

StreamDecoder::~StreamDecoder() { stop(); }

void StreamDecoder::attach(const StreamFeedPtr& feed)
{
    {
        std::lock_guard lock(feed->m_mutex);
        feed->m_decoder = this;
    }
    std::lock_guard lock(m_mutex);
    m_feeds.push_back(feed);
    m_workPending = true;
    if (!m_thread.joinable()) {
        m_stopping = false;
        // Starts only when no thread runs; m_stopping is cleared, so attach after stop() starts a
        // working thread.
        m_thread = startThread("sound decoder", [this] { run(); });
    }
    m_wakeUp.notify_one();
}

void StreamDecoder::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wakeUp.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    std::vector<StreamFeedPtr> feeds;
    {
        std::lock_guard lock(m_mutex);
        feeds.swap(m_feeds);
    }
    // Joined: the feeds' files are the logic thread's again.
    for (const StreamFeedPtr& feed : feeds) {
        std::lock_guard lock(feed->m_mutex);
        feed->m_decoder = nullptr;
    }
}

void StreamDecoder::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_workPending = true;
    }
    m_wakeUp.notify_one();
}

void StreamDecoder::waitForIdle()
{
    std::unique_lock lock(m_mutex);
    // Also returns when no thread runs or a stop is under way, so callers never wait for a round
    // that will not come.
    m_idle.wait(lock, [this] { return !m_thread.joinable() || m_stopping || (!m_workPending && !m_busy); });
}

void StreamDecoder::run()
{
    std::vector<StreamFeedPtr> feeds;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            // Idle waiters are told only when no wake came in during the round.
            if (!m_workPending)
                m_idle.notify_all();
            m_wakeUp.wait(lock, [this] { return m_workPending || m_stopping; });
            if (m_stopping) {
                m_idle.notify_all();
                return;
            }
            m_workPending = false;
            m_busy = true;
            std::erase_if(m_feeds, [](const StreamFeedPtr& feed) { return feed->isClosed(); });
            // The round works on a copy, so wake() and attach() need not wait for decoding.
            feeds = m_feeds;
        }
        // Round after round, one fill per feed that wants one, until none wants any.
        for (bool worked = true; worked;) {
            worked = false;
            for (const StreamFeedPtr& feed : feeds) {
                worked = feed->decodeAhead() || worked;
                std::lock_guard lock(m_mutex);
                // Checked after each feed, so stop() waits for at most one more fill.
                if (m_stopping) {
                    m_idle.notify_all();
                    return;
                }
            }
        }
        feeds.clear();
    }
}
