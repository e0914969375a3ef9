// A preloaded file sounds as a stream of it does, sample for sample on the mixed output, also when a page is
// missing: both step over the hole and play on after it to the end of the file.
#include "sound/damaged_ogg.h"
#include "sound/stream_sound_source.h"

using DamagedPreloadTest = LoopbackSoundTest;

TEST_F(DamagedPreloadTest, APreloadedFileWithAPageMissingSoundsAsItsStream)
{
    // Mono 16-bit at the device's rate: 40,000 frames are 80,000 bytes, within the preload limit.
    const ToneSpec spec{.frames = 40000, .rate = LoopbackRate};
    for (const auto& [damage, path] : tonesWithHoles(dir.path(), spec)) {
        SCOPED_TRACE(damage);
        const SoundFilePtr file = openSoundFile(path);
        ASSERT_NE(file, nullptr);
        const size_t playedBytes = streamedSamples(openSoundFile(path)).size();
        ASSERT_GT(playedBytes, 60000u) << "a stream plays on after the hole";
        ASSERT_LT(playedBytes, 80000u) << "the missing page's samples are lost";

        auto stream = std::make_shared<StreamSoundSource>();
        stream->setSoundFile(file);
        const std::vector<int16_t> streamed = mixedPlay(stream, 1000);
        ASSERT_GT(rms(0, 300), 0.1) << "the stream plays the tone up to the hole";
        ASSERT_GT(rms(550, 700), 0.1) << "and after it";

        g_sounds.preload(path);
        ASSERT_TRUE(g_sounds.isCached(path));
        const SoundSourcePtr preloaded = g_sounds.createSoundSource(path);
        ASSERT_NE(preloaded, nullptr);
        ASSERT_EQ(preloaded->getKind(), SoundSource::Plain);
        EXPECT_LE(largestDifference(mixedPlay(preloaded, 1000), streamed), 2)
            << "the preloaded sound differs from its stream";
    }
}
