// What the listener hears: the wave writer's file, measured in windows.
#include <filesystem>

#include "sound/wave/wave_output_fixture.h"

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// Stereo tones pass to the output unchanged: a sine of amplitude 0.5 has an RMS of 0.354.
constexpr double FullToneRms = 0.5 / std::numbers::sqrt2;

} // namespace

TEST_F(WaveOutputTest, ALongStereoStreamPlaysToItsEndWithoutAGap)
{
    // 2.5 s of 48 kHz stereo: more than the four buffers hold, so the polls must refill in time.
    const SoundSourcePtr stream = g_sounds.play(tone({.hz = 440, .frames = 120000, .rate = 48000, .channels = 2}), 0, 1, 1);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(pollRealTimeUntil([&] { return !stream->isPlaying(); }));
    EXPECT_THAT(g_sounds.getSources(), IsEmpty());
    const WaveMix mix = closeAndReadMix();
    EXPECT_THAT(logged(Fw::LogError), Not(Contains(HasSubstr("audio buffer underrun"))));

    ASSERT_EQ(mix.rate, 48000);
    const size_t start = mix.onset();
    ASSERT_NE(start, std::string::npos);
    const size_t window = mix.frames(20);
    for (size_t at = start + window; at + window <= start + mix.frames(2480); at += window)
        ASSERT_NEAR(mix.rms(at, window), FullToneRms, 0.05) << "window at " << (at - start) * 1000 / 48000 << " ms";
    // The tone and not something else: its frequency carries the power.
    EXPECT_GT(mix.goertzel(440, start + mix.frames(100), mix.frames(1000)),
              100 * mix.goertzel(1000, start + mix.frames(100), mix.frames(1000)));
    EXPECT_LT(mix.rms(start + mix.frames(2560), mix.frames(100)), 0.001);
}

TEST_F(WaveOutputTest, HalfTheChannelGainGivesHalfTheLevel)
{
    const std::string file = tone({.frames = 48000, .rate = 48000, .channels = 2});
    g_sounds.preload(file);
    double levels[2] = {};
    for (const float gain : {1.0f, 0.5f}) {
        g_sounds.setAudioEnabled(true);
        g_sounds.setAudioDevice("auto");
        const SoundChannelPtr channel = g_sounds.getChannel(6);
        channel->setGain(gain);
        g_sounds.preload(file);
        const SoundSourcePtr source = channel->play(file, 0, 1, 1);
        ASSERT_TRUE(pollRealTimeUntil([&] { return !source->isPlaying(); }));
        const WaveMix mix = closeAndReadMix();
        const size_t start = mix.onset();
        ASSERT_NE(start, std::string::npos);
        levels[gain == 1.0f ? 0 : 1] = mix.rms(start + mix.frames(200), mix.frames(600));
    }
    EXPECT_NEAR(levels[0], FullToneRms, 0.05);
    EXPECT_NEAR(levels[1] / levels[0], 0.5, 0.05);
}

TEST_F(WaveOutputTest, AFadeInRampsFromSilence)
{
    const SoundSourcePtr source = g_sounds.play(tone({.frames = 48000 * 3, .rate = 48000, .channels = 2}), 1.0f, 1, 1);
    // The fade starts with the sound, once the file has loaded. A loaded machine delays the polls and the
    // writer alike: wait for the fade to end and for the writer to have written what is measured.
    ASSERT_TRUE(pollRealTimeUntil([&] { return source->getFadeState() == SoundSource::NoFading; }));
    ASSERT_TRUE(pollRealTimeUntil([] {
        const WaveMix written = readMixSoFar();
        const size_t start = written.onset(0.001);
        return start != std::string::npos && written.left.size() >= start + written.frames(1450);
    }));
    const WaveMix mix = closeAndReadMix();
    const size_t start = mix.onset(0.001);
    ASSERT_NE(start, std::string::npos);
    // Four consecutive 200 ms windows from the first sound rise; after the second the tone is at full level.
    double previous = 0.0;
    for (int window = 0; window < 4; ++window) {
        const double level = mix.rms(start + mix.frames(200 * window), mix.frames(200));
        EXPECT_GT(level, previous) << "window " << window;
        EXPECT_LT(level, FullToneRms * 0.95) << "window " << window;
        previous = level;
    }
    EXPECT_LT(mix.rms(start, mix.frames(100)), FullToneRms * 0.25);
    EXPECT_NEAR(mix.rms(start + mix.frames(1150), mix.frames(300)), FullToneRms, 0.05);
}

TEST_F(WaveOutputTest, StoppingWithoutAFadeSilencesAtOnce)
{
    const SoundChannelPtr channel = g_sounds.getChannel(1);
    const SoundSourcePtr source = channel->play(tone({.frames = 48000 * 3, .rate = 48000, .channels = 2}), 0, 1, 1);
    pollRealTimeUntil([&] { return source->isPlaying() && source->isSourceActive(); });
    // The writer runs behind on a loaded machine: stop once it has written 400 ms of the tone (its header
    // may not be written yet).
    ASSERT_TRUE(pollRealTimeUntil([] {
        try {
            const WaveMix written = readMixSoFar();
            const size_t start = written.onset();
            return start != std::string::npos && written.left.size() >= start + written.frames(400);
        } catch (const std::exception&) {
            return false;
        }
    }));
    channel->stop(0);
    EXPECT_FALSE(source->isPlaying());
    pollRealTimeFor(300);
    const WaveMix mix = closeAndReadMix();
    const size_t start = mix.onset();
    ASSERT_NE(start, std::string::npos);
    // Full level, then silence: no 10 ms window in between holds a fading level.
    const size_t window = mix.frames(10);
    size_t loud = 0;
    size_t between = 0;
    size_t quiet = 0;
    for (size_t at = start; at + window <= mix.left.size(); at += window) {
        const double level = mix.rms(at, window);
        if (level > FullToneRms * 0.9)
            ++loud;
        else if (level < 0.001)
            ++quiet;
        else
            ++between;
    }
    EXPECT_GT(loud, 20u);
    EXPECT_GT(quiet, 20u);
    EXPECT_LE(between, 2u);
}

TEST_F(WaveOutputTest, ALoopingFileShorterThanABufferPlaysWithoutGaps)
{
    // 1,000 stereo frames are 4,000 bytes; 2.5 s needs more than the first four fills.
    const SoundSourcePtr source = g_sounds.play(tone({.frames = 1000, .rate = 48000, .channels = 2}), 0, 1, 1);
    // Set while the file still loads: the stream loops from its first fill.
    source->setLooping(true);
    pollRealTimeUntil([] { return g_sounds.getPendingStreamCount() == 0; });
    pollRealTimeFor(2500);
    EXPECT_TRUE(source->isPlaying());
    const WaveMix mix = closeAndReadMix();
    EXPECT_THAT(logged(Fw::LogError), Not(Contains(HasSubstr("audio buffer underrun"))));
    const size_t start = mix.onset();
    ASSERT_NE(start, std::string::npos);
    const size_t window = mix.frames(20);
    for (size_t at = start + window; at + window <= start + mix.frames(2300); at += window)
        ASSERT_GT(mix.rms(at, window), FullToneRms * 0.7) << "window at " << (at - start) * 1000 / 48000 << " ms";
}

TEST_F(WaveOutputTest, WithoutAFileTheWriterOpensNoDeviceAndSourcesDropAtTheNextPoll)
{
    g_sounds.terminate();
    g_sounds.setAudioEnabled(true);
    std::filesystem::remove_all(WaveOutputFiles::instance().outputFolder);
    g_sounds.openDevice();
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    EXPECT_THAT(logged(Fw::LogError), Contains("Unable to open audio device"));
    for (int i = 0; i < 1000; ++i)
        g_sounds.play(tone(), 0, 1, 1);
    workingPoll();
    EXPECT_EQ(g_sounds.getDebugSnapshot().totalSources, 0);
    EXPECT_THAT(g_sounds.getSources(), IsEmpty());
}
