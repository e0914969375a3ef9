// The decoding thread of the streams: it decodes ahead of what a stream takes, keeps its file's looping
// decisions in step with the stream, and starts over on a rewind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <string>

#include "sound/pattern_sound_file.h"
#include "sound/stream_decoder.h"

namespace {

// The size of one piece the feed hands out; the tests compare each piece's byte count against it.
constexpr int Fill = StreamFeed::FillSize;

// Keeps the file beside its feed, so a test can check which threads read the file and how often it
// was rewound.
struct Attached
{
    std::shared_ptr<PatternSoundFile> file;
    StreamFeedPtr feed;
};

} // namespace

class StreamDecoderTest : public testing::Test
{
protected:
    // Makes a file of `passBytes` bytes per pass and a feed on it, attaches the feed, and waits
    // until the decoder is idle, so every piece it decodes ahead is ready before the test takes
    // one.
    Attached attach(int passBytes, bool looping)
    {
        auto file = std::make_shared<PatternSoundFile>(passBytes);
        auto feed = std::make_shared<StreamFeed>(file, looping);
        decoder.attach(feed);
        decoder.waitForIdle();
        return {file, feed};
    }

    StreamDecoder decoder;
};

TEST_F(StreamDecoderTest, FillsAreDecodedAheadOnTheDecodersThread)
{
    // Ten fills' worth of file, so no piece taken here reaches its end.
    const Attached stream = attach(Fill * 10, false);
    // One fill wanted at first, and one more ahead: two decoded, none of them by this thread.
    EXPECT_EQ(stream.file->readers().count(std::this_thread::get_id()), 0u);
    // A single reader, and not this thread: only the decoder's thread read the file.
    ASSERT_EQ(stream.file->readers().size(), 1u);
    for (int i = 0; i < 2; ++i) {
        const std::optional<StreamFill> fill = stream.feed->take();
        ASSERT_TRUE(fill) << i;
        EXPECT_EQ(fill->bytes, Fill);
        // Each piece continues the file where the last one ended.
        EXPECT_EQ(static_cast<unsigned char>(fill->data[0]), (i * Fill) % 251);
    }
    // Four buffers free: four fills wanted and one more ahead.
    stream.feed->setWanted(4);
    // Waits so that all five pieces are decoded before they are taken, and the check below can
    // show this thread never read the file.
    decoder.waitForIdle();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(stream.feed->take()) << i;
    EXPECT_EQ(stream.file->readers().count(std::this_thread::get_id()), 0u);
}

TEST_F(StreamDecoderTest, TheDecodersThreadHasANameOfItsOwn)
{
    // Named as debuggers and profilers show it, not after the thread that started it.
    class NameNotingFile : public PatternSoundFile
    {
    public:
        NameNotingFile() : PatternSoundFile(Fill) {}
        // Notes the name of whichever thread reads, at every read; the mutex guards the name
        // because reads run on the decoder's thread while name() runs on the test's thread.
        int read(void* buffer, int length) override
        {
            // Sixteen bytes is the limit pthread thread names have on Linux, terminator included.
            std::array<char, 16> name{};
            pthread_getname_np(pthread_self(), name.data(), name.size());
            std::lock_guard lock(m_nameMutex);
            m_name = name.data();
            return PatternSoundFile::read(buffer, length);
        }
        std::string name() const
        {
            std::lock_guard lock(m_nameMutex);
            return m_name;
        }

    private:
        mutable std::mutex m_nameMutex;
        std::string m_name;
    };
    const auto file = std::make_shared<NameNotingFile>();
    decoder.attach(std::make_shared<StreamFeed>(file, false));
    decoder.waitForIdle();
    EXPECT_EQ(file->name(), "sound decoder");
}

TEST_F(StreamDecoderTest, ALoopingFillMarksWhereTheFileBeganAgain)
{
    // A fill is longer than the 3,000-byte pass, so one looping fill holds the end of the pass and
    // then the start of the next: at byte 3,000 the pattern begins again with 0.
    const Attached stream = attach(3000, true);
    const std::optional<StreamFill> fill = stream.feed->take();
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->bytes, Fill);
    EXPECT_EQ(fill->wrapAt, 3000);
    EXPECT_FALSE(fill->endOfFile);
    EXPECT_EQ(static_cast<unsigned char>(fill->data[3000]), 0);
}

TEST_F(StreamDecoderTest, AFileThatEndedGoesOnFromItsStartOnceTheStreamLoops)
{
    // Shorter than a fill and not looping: a single 3,000-byte piece marked as the end of the
    // file, and nothing after it.
    const Attached stream = attach(3000, false);
    std::optional<StreamFill> last = stream.feed->take();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->bytes, 3000);
    EXPECT_TRUE(last->endOfFile);
    decoder.waitForIdle();
    EXPECT_FALSE(stream.feed->take());

    stream.feed->setLooping(true);
    decoder.waitForIdle();
    const std::optional<StreamFill> next = stream.feed->take();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->bytes, Fill);
    EXPECT_EQ(static_cast<unsigned char>(next->data[0]), 0);
}

TEST_F(StreamDecoderTest, ARewindDropsWhatWasDecodedAheadAndStartsOver)
{
    const Attached stream = attach(Fill * 10, false);
    ASSERT_TRUE(stream.feed->take());
    // Any pieces decoded ahead are dropped: the next piece starts at offset 0, where byte 1 of the
    // pattern is 1, and the file counts one rewind.
    stream.feed->rewind();
    decoder.waitForIdle();
    const std::optional<StreamFill> fill = stream.feed->take();
    ASSERT_TRUE(fill);
    EXPECT_EQ(static_cast<unsigned char>(fill->data[1]), 1);
    EXPECT_EQ(stream.file->rewinds(), 1);
}

TEST_F(StreamDecoderTest, ALoopingFileThatGivesNothingAfterARewindIsExhausted)
{
    // After a rewind this file reads nothing, so a looping feed gets only the first 1,000 bytes,
    // marks that piece exhausted, and has nothing more to give.
    auto file = std::make_shared<PatternSoundFile>(1000, PatternSoundFile::Rewind::GivesNothing);
    auto feed = std::make_shared<StreamFeed>(file, true);
    decoder.attach(feed);
    decoder.waitForIdle();
    const std::optional<StreamFill> fill = feed->take();
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->bytes, 1000);
    EXPECT_TRUE(fill->exhausted);
    decoder.waitForIdle();
    EXPECT_FALSE(feed->take());
}

TEST_F(StreamDecoderTest, AFeedWithoutTheThreadDecodesWhenAsked)
{
    auto file = std::make_shared<PatternSoundFile>(Fill * 3);
    // Never attached to a decoder: nothing is read until take() decodes the piece on the calling
    // thread.
    StreamFeed feed(file, false);
    EXPECT_TRUE(file->readers().empty());
    ASSERT_TRUE(feed.take());
    EXPECT_THAT(file->readers(), testing::ElementsAre(std::this_thread::get_id()));
}
