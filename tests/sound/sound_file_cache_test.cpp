// The file cache's decoders play what a stream of the same file plays, sample for sample, also for a file
// whose last page declares fewer frames than it holds, and for one with a page missing.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/work_dir_fixture.h"
#include "sound/pcm_sound_file.h"
#include "sound/sound_file_cache.h"
#include "sound/sound_test_fixture.h"
#include "sound/damaged_ogg.h"

class SoundFileCacheTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        WorkDirTest::SetUp();
        ASSERT_TRUE(g_resources.addSearchPath(dir.path().string(), false));
    }
};

TEST_F(SoundFileCacheTest, AFileLongerThanItsLastPageSaysDecodesWholeAsAStreamPlaysIt)
{
    // Mono 16-bit: 40,000 frames are 80,000 bytes; the last page claims 1,000 frames (2,000 bytes).
    const std::string path = understatedTone(dir.path(), {.frames = 40000}, 1000);
    const SoundFilePtr streamed = openSoundFile(path);
    ASSERT_NE(streamed, nullptr);
    ASSERT_EQ(streamed->getSize(), 2000) << "the decoder takes the last page's position for the length";
    const std::vector<char> played = streamedSamples(streamed);
    ASSERT_GT(played.size(), 70000u) << "a stream plays on past the declared length";

    SoundFileCache cache;
    const SoundFilePtr cached = cache.open(path);
    ASSERT_NE(dynamic_cast<PcmSoundFile*>(cached.get()), nullptr) << "decoded whole";
    EXPECT_EQ(cached->getSize(), static_cast<int64_t>(played.size()));
    const std::vector<char> cachedSamples = streamedSamples(cached);
    ASSERT_EQ(cachedSamples.size(), played.size());
    EXPECT_TRUE(cachedSamples == played) << "the samples differ";

    // A second play shares the decoded samples and reads them from the start.
    const SoundFilePtr again = cache.open(path);
    EXPECT_TRUE(streamedSamples(again) == played);
}

TEST_F(SoundFileCacheTest, AFileThatDecodesPastTheLimitIsStreamedWhole)
{
    // 560,000 mono frames decode to 1,120,000 bytes, past the limit; the last page claims 1,000 frames.
    static_assert(560000 * 2 > SoundFileCache::MaxDecodedWhole);
    const std::string path = understatedTone(dir.path(), {.frames = 560000}, 1000);
    const SoundFilePtr streamed = openSoundFile(path);
    ASSERT_NE(streamed, nullptr);
    const std::vector<char> played = streamedSamples(streamed);
    ASSERT_GT(static_cast<int64_t>(played.size()), SoundFileCache::MaxDecodedWhole);

    SoundFileCache cache;
    const SoundFilePtr cached = cache.open(path);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(dynamic_cast<PcmSoundFile*>(cached.get()), nullptr) << "not held in memory";
    const std::vector<char> cachedSamples = streamedSamples(cached);
    ASSERT_EQ(cachedSamples.size(), played.size());
    EXPECT_TRUE(cachedSamples == played) << "the samples differ";
}

// A file with a page missing plays on after the hole when streamed: decoded whole it does too, also when its
// last page declares less than the stream plays.
TEST_F(SoundFileCacheTest, ADamagedFileDecodesWholeAsAStreamPlaysIt)
{
    // Mono 16-bit: 200,000 frames are 400,000 bytes, within the limit.
    const ToneSpec spec{.frames = 200000};
    for (const auto& [damage, path] : tonesWithHoles(dir.path(), spec)) {
        SCOPED_TRACE(damage);
        const SoundFilePtr streamed = openSoundFile(path);
        ASSERT_NE(streamed, nullptr);
        const std::vector<char> played = streamedSamples(streamed);
        ASSERT_GT(played.size(), 300000u) << "a stream plays on after the hole";
        ASSERT_LT(played.size(), 400000u) << "the missing page's samples are lost";

        SoundFileCache cache;
        const SoundFilePtr cached = cache.open(path);
        ASSERT_NE(dynamic_cast<PcmSoundFile*>(cached.get()), nullptr) << "decoded whole";
        EXPECT_EQ(cached->getSize(), static_cast<int64_t>(played.size()));
        EXPECT_TRUE(streamedSamples(cached) == played) << "the samples differ";
    }
}

// The decoding itself stops at the first frame past its limit, whatever the file still holds.
TEST_F(SoundFileCacheTest, DecodingWholeStopsPastTheLimit)
{
    const std::string path = understatedTone(dir.path(), {.frames = 40000}, 1000);
    const SoundFilePtr file = openSoundFile(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(PcmSoundFile::decodeWhole(*file, 50000), nullptr);
    // Mono frames are 2 bytes: the first past 50,000 ends at 50,002.
    EXPECT_EQ(streamedSamples(file).size() + 50002, streamedSamples(openSoundFile(path)).size())
        << "read only past the limit";

    const SoundFilePtr whole = openSoundFile(path);
    const DecodedSoundPtr sound = PcmSoundFile::decodeWhole(*whole, 80000);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->samples.size(), streamedSamples(openSoundFile(path)).size());
    EXPECT_EQ(sound->channels, 1);
    EXPECT_EQ(sound->rate, 22050);
}
