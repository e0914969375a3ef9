// A chained Ogg file plays its links up to the first one whose channel count or rate differs from the first
// link's, where the file ends: alike as a stream, from the file cache, preloaded and on every pass of a loop.
#include <AL/al.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "sound/chained_ogg.h"
#include "sound/pcm_sound_file.h"
#include "sound/sound_file_cache.h"
#include "sound/stream_sound_source.h"

namespace {

// A chained file and how many of its links play.
struct Chain
{
    const char* name;
    std::vector<ToneSpec> tones;
    size_t playing;
    // Audio packets a page; 0 keeps the encoder's pages, a single one for each of these short tones.
    int packetsPerPage = 4;
};

void PrintTo(const Chain& chain, std::ostream* out) { *out << chain.name; }

// Each within the preload limit; the first link at the device's rate, so the mix does not resample it.
std::vector<Chain> chains()
{
    constexpr uint32_t Rate = 48000;
    return {
        {"OneStereoLink", {{.frames = 20000, .rate = Rate, .channels = 2}}, 1},
        {"TwoLinksOfOneLayout", {{.frames = 20000, .rate = Rate}, {.hz = 660, .frames = 15000, .rate = Rate}}, 2},
        {"MonoThenStereo",
         {{.frames = 20000, .rate = Rate}, {.hz = 660, .frames = 20000, .rate = Rate, .channels = 2}},
         1},
        {"StereoThenMono",
         {{.frames = 12000, .rate = Rate, .channels = 2}, {.hz = 660, .frames = 20000, .rate = Rate}},
         1},
        {"MonoStereoThenMonoAgain",
         {{.frames = 10000, .rate = Rate},
          {.hz = 660, .frames = 10000, .rate = Rate, .channels = 2},
          {.hz = 880, .frames = 10000, .rate = Rate}},
         1},
        {"48kHzThen22kHz", {{.frames = 20000, .rate = Rate}, {.hz = 660, .frames = 20000, .rate = 22050}}, 1},
        {"LinksOfOneAudioPageEach",
         {{.frames = 12000, .rate = Rate},
          {.hz = 660, .frames = 12000, .rate = Rate},
          {.hz = 880, .frames = 12000, .rate = Rate}},
         3,
         0},
        // A link encoded from no frames holds no samples; in another layout it ends the file all the same.
        {"EmptyStereoLinkBetweenMonoLinks",
         {{.frames = 100, .rate = Rate},
          {.hz = 660, .frames = 0, .rate = Rate, .channels = 2},
          {.hz = 880, .frames = 100, .rate = Rate}},
         1,
         0},
        {"Empty16kHzLinkBetween48kHzLinks",
         {{.frames = 100, .rate = Rate},
          {.hz = 660, .frames = 0, .rate = 16000},
          {.hz = 880, .frames = 100, .rate = Rate}},
         1,
         0},
        {"TwoEmptyLinksBetweenMonoLinks",
         {{.frames = 100, .rate = Rate},
          {.hz = 660, .frames = 0, .rate = Rate, .channels = 2},
          {.hz = 770, .frames = 0, .rate = 16000},
          {.hz = 880, .frames = 100, .rate = Rate}},
         1,
         0},
        {"EmptyStereoLinkBetweenLongerMonoLinks",
         {{.frames = 30000, .rate = Rate},
          {.hz = 660, .frames = 0, .rate = Rate, .channels = 2},
          {.hz = 880, .frames = 45000, .rate = Rate}},
         1},
    };
}

// The samples of the links that play, each as a stream of it alone plays it.
std::vector<char> playingSamples(const Chain& chain)
{
    std::vector<char> samples;
    for (size_t i = 0; i < chain.playing; ++i) {
        const std::vector<char> link = linkSamples(chain.tones[i], chain.packetsPerPage);
        samples.insert(samples.end(), link.begin(), link.end());
    }
    return samples;
}

} // namespace

class ChainedOggTest : public LoopbackSoundTest, public testing::WithParamInterface<Chain>
{
protected:
    // The chain written into the work directory; its resource path.
    std::string write()
    {
        const Chain& chain = GetParam();
        return chainedTones(dir.path(), std::string(chain.name) + ".ogg", chain.tones, chain.packetsPerPage);
    }
};

INSTANTIATE_TEST_SUITE_P(Chains, ChainedOggTest, testing::ValuesIn(chains()),
                         [](const testing::TestParamInfo<Chain>& info) { return std::string(info.param.name); });

TEST_P(ChainedOggTest, EveryWayOfPlayingItGivesTheSamplesOfItsPlayingLinks)
{
    const Chain& chain = GetParam();
    const std::string path = write();
    size_t pages = 0;
    forEachOggPage(fileOnDisk(path.substr(1)), [&](ogg_page&) { ++pages; });
    // Two pages of headers a link, then its audio.
    ASSERT_EQ(pages == 3 * chain.tones.size(), chain.packetsPerPage == 0) << pages << " pages";
    const std::vector<char> expected = playingSamples(chain);
    ASSERT_FALSE(expected.empty());

    const SoundFilePtr file = openSoundFile(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getChannels(), static_cast<int>(chain.tones[0].channels));
    EXPECT_EQ(file->getRate(), static_cast<int>(chain.tones[0].rate));
    EXPECT_EQ(file->getSize(), static_cast<int64_t>(expected.size())) << "the declared size";
    EXPECT_TRUE(streamedSamples(file) == expected) << "streamed";

    SoundFileCache cache;
    const SoundFilePtr cached = cache.open(path);
    ASSERT_NE(dynamic_cast<PcmSoundFile*>(cached.get()), nullptr) << "decoded whole";
    EXPECT_TRUE(streamedSamples(cached) == expected) << "from the cache";

    EXPECT_TRUE(loopedSamples(openSoundFile(path), expected.size() * 3) == repeated(expected, 3))
        << "three passes of a looping stream";
    EXPECT_TRUE(loopedSamples(cached, expected.size() * 3) == repeated(expected, 3))
        << "three passes of a looping stream from the cache";

    g_sounds.preload(path);
    ASSERT_TRUE(g_sounds.isCached(path));
    const SoundSourcePtr preloaded = g_sounds.createSoundSource(path);
    ASSERT_NE(preloaded, nullptr);
    ASSERT_EQ(preloaded->getKind(), SoundSource::Plain);
    ALint buffer = 0;
    alGetSourcei(preloaded->getSourceId(), AL_BUFFER, &buffer);
    ALint bytes = 0;
    alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &bytes);
    EXPECT_EQ(bytes, static_cast<ALint>(expected.size())) << "preloaded";
    auto stream = std::make_shared<StreamSoundSource>();
    stream->setSoundFile(openSoundFile(path));
    // Past the longest playing links (36,000 frames at 48 kHz).
    const std::vector<int16_t> streamed = mixedPlay(stream, 800);
    EXPECT_LE(largestDifference(mixedPlay(preloaded, 800), streamed), 2) << "the preload sounds as the stream";
}

// A read of any length gives as many bytes as the file still holds, a frame split across reads included, and a
// rewind drops the rest of a split frame.
TEST_P(ChainedOggTest, ReadsOfAnyLengthGiveTheSameSamples)
{
    const std::vector<char> expected = playingSamples(GetParam());
    const SoundFilePtr file = openSoundFile(write());
    ASSERT_NE(file, nullptr);

    char start[3] = {};
    ASSERT_EQ(file->read(start, 3), 3) << "less than a frame";
    EXPECT_TRUE(std::equal(start, start + 3, expected.begin()));
    ASSERT_EQ(file->reset(), 0);
    EXPECT_TRUE(readInPieces(*file, {1, 3, 2, 4093, 7, 5, 40000}) == expected) << "odd lengths";
    char after = 0;
    EXPECT_EQ(file->read(&after, 1), 0) << "ended";

    ASSERT_EQ(file->reset(), 0);
    EXPECT_TRUE(readInPieces(*file, {static_cast<int>(expected.size()) + 1}) == expected) << "one read";
}
