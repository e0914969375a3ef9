/*
 * Drives sound channels on a loopback device. It covers how play replaces a channel's current
 * sound and applies the channel gain, and how queued sounds start on a poll and cycle. It also
 * covers stops with and without a fade, disabled channels, session end, disabled audio, running
 * out of voices, and a queued file that cannot be opened. The fixture preloads three 50 ms tones
 * and makes one long tone that is not preloaded. Tests move the mix forward with playFor and
 * workingPoll, and measure the output with mixedMillis and rms.
 */
#include "sound/sound_test_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

class SoundChannelTest : public LoopbackSoundTest
{
protected:
    void SetUp() override
    {
        LoopbackSoundTest::SetUp();
        // Three short cached tones of different pitch: 50 ms each.
        for (const double hz : {300.0, 400.0, 500.0}) {
            // 1102 frames make 50 ms at 22,050 Hz, the rate these frame counts assume; 22050 × 8
            // below is eight seconds.
            files.push_back(tone({.hz = hz, .frames = 1102}));
            // Preloading caches the short tones, so they play without the load on the pool that
            // the long tone needs.
            g_sounds.preload(files.back());
        }
        // A long streamed one.
        longFile = tone({.frames = 22050 * 8});
    }

    std::vector<std::string> files;
    std::string longFile;
};

TEST_F(SoundChannelTest, PlayWithZeroGainAndPitchPlaysAtOneTimesTheChannelGain)
{
    // getChannel returns the same channel object every time for one id.
    const SoundChannelPtr channel = g_sounds.getChannel(4);
    EXPECT_EQ(g_sounds.getChannel(4), channel);
    EXPECT_EQ(channel->getId(), 4);
    // Gain 0 and pitch 0 both become 1.0, and the source carries the channel's id and the file
    // name.
    const SoundSourcePtr first = channel->play(files[0], 0, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getGain(), 1.0f);
    EXPECT_EQ(first->getPitch(), 1.0f);
    EXPECT_EQ(first->getChannelId(), 4);
    EXPECT_TRUE(first->isRelative());
    EXPECT_EQ(first->getName(), files[0]);

    // A new play replaces the current sound; the channel gain multiplies the sound's own.
    channel->setGain(0.5f);
    const SoundSourcePtr second = channel->play(files[1], 0, 0.8f, 1);
    EXPECT_FALSE(first->isPlaying());
    // A sound gain of 0.8 times a channel gain of 0.5 gives 0.4.
    EXPECT_FLOAT_EQ(second->getGain(), 0.4f);
    // A negative gain passes unchanged.
    EXPECT_EQ(g_sounds.play(files[2], 0, -0.5f, 1)->getGain(), -0.5f);
}

// Queued entries start only on a poll. The first three starts hold each file once in some order,
// and every later start repeats the file from three starts earlier, so the queue cycles in a fixed
// order.
TEST_F(SoundChannelTest, AQueueStartsWithinAPollAndCyclesUntilStopped)
{
    const SoundChannelPtr channel = g_sounds.getChannel(1);
    for (const std::string& file : files)
        channel->enqueue(file, 0, 0, 1);
    EXPECT_EQ(channel->getCurrent(), nullptr);
    workingPoll();
    ASSERT_NE(channel->getCurrent(), nullptr);

    std::vector<std::string> started{channel->getCurrent()->getName()};
    // Checking every 10 ms of mix catches each 50 ms tone as it starts. 5000 ms of mix caps the
    // loop if the queue stalls.
    while (started.size() < 7 && mixedMillis() < 5000) {
        const SoundSourcePtr current = channel->getCurrent();
        playFor(10);
        if (channel->getCurrent() && channel->getCurrent() != current)
            started.push_back(channel->getCurrent()->getName());
    }
    ASSERT_EQ(started.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(started.begin(), started.begin() + 3), UnorderedElementsAre(files[0], files[1], files[2]));
    for (size_t i = 3; i < started.size(); ++i)
        EXPECT_EQ(started[i], started[i - 3]) << "start " << i;

    // A stop with no fade clears the queue at once, and after 300 ms of mix nothing is current.
    channel->stop(0);
    EXPECT_THAT(channel->getQueue(), IsEmpty());
    playFor(300);
    EXPECT_EQ(channel->getCurrent(), nullptr);
}

// Channel 6 holds a sound started by playOnChannel and the channel's current sound. A stop with a
// 1.5 s fade clears the queue and ends the first sound at once. The current sound keeps playing,
// fading off, and stays current.
TEST_F(SoundChannelTest, AFadingStopFadesTheCurrentSoundAndStopsTheRestAtOnce)
{
    const SoundChannelPtr channel = g_sounds.getChannel(6);
    const SoundSourcePtr other = g_sounds.playOnChannel(6, longFile, 0, 1, 1);
    const SoundSourcePtr current = channel->play(longFile, 0, 1, 1);
    channel->enqueue(files[0], 0, 1, 1);
    channel->stop(1.5f);
    EXPECT_THAT(channel->getQueue(), IsEmpty());
    EXPECT_FALSE(other->isPlaying());
    EXPECT_TRUE(current->isPlaying());
    EXPECT_EQ(current->getFadeState(), SoundSource::FadingOff);
    EXPECT_EQ(channel->getCurrent(), current);

    // A stop with no fade ends a fade already under way and clears the current sound.
    channel->stop(0);
    EXPECT_FALSE(current->isPlaying());
    EXPECT_EQ(channel->getCurrent(), nullptr);
}

// Disabling stops what plays and refuses new plays, both through the channel and through
// playOnChannel. Polls start nothing, but the queue is kept.
TEST_F(SoundChannelTest, ADisabledChannelStartsNothingAndKeepsItsQueue)
{
    const SoundChannelPtr channel = g_sounds.getChannel(10);
    const SoundSourcePtr playing = channel->play(longFile, 0, 1, 1);
    channel->enqueue(files[0], 0, 1, 1);
    channel->disable();
    EXPECT_FALSE(channel->isEnabled());
    EXPECT_FALSE(playing->isPlaying());
    EXPECT_EQ(channel->play(files[1], 0, 1, 1), nullptr);
    EXPECT_EQ(g_sounds.playOnChannel(10, files[1], 0, 1, 1), nullptr);
    workingPoll();
    EXPECT_EQ(channel->getCurrent(), nullptr);
    ASSERT_EQ(channel->getQueue().size(), 1u);

    // Enabling starts the queue at once, without waiting for a poll.
    channel->enable();
    ASSERT_NE(channel->getCurrent(), nullptr);
    EXPECT_EQ(channel->getCurrent()->getName(), files[0]);
}

// setGain gives the current sound the channel gain itself, 0.5, not 0.8 × 0.5 as a fresh play
// would.
TEST_F(SoundChannelTest, TheChannelGainReplacesTheCurrentSoundsGain)
{
    const SoundChannelPtr channel = g_sounds.getChannel(2);
    channel->enqueue(longFile, 0, 0.8f, 1);
    workingPoll();
    ASSERT_NE(channel->getCurrent(), nullptr);
    EXPECT_FLOAT_EQ(channel->getCurrent()->getGain(), 0.8f);
    channel->setGain(0.5f);
    EXPECT_EQ(channel->getCurrent()->getGain(), 0.5f);
    EXPECT_EQ(channel->getGain(), 0.5f);
}

// stopAllChannelsExcept(1) stops other channels' sounds and a sound played outside any channel,
// and it clears their queues. Channel 1 keeps its song and its queue. stopAll then stops channel 1
// as well.
TEST_F(SoundChannelTest, TheEndOfASessionKeepsOnlyTheMusic)
{
    const SoundChannelPtr music = g_sounds.getChannel(1);
    const SoundChannelPtr effects = g_sounds.getChannel(3);
    music->enqueue(longFile, 0, 1, 1);
    effects->enqueue(longFile, 0, 1, 1);
    workingPoll();
    const SoundSourcePtr song = music->getCurrent();
    const SoundSourcePtr effect = effects->getCurrent();
    const SoundSourcePtr direct = g_sounds.play(longFile, 0, 1, 1);
    ASSERT_TRUE(song && effect && direct);

    g_sounds.stopAllChannelsExcept(1);
    EXPECT_TRUE(song->isPlaying());
    // The queue still holds its one entry while that entry plays.
    EXPECT_EQ(music->getQueue().size(), 1u);
    EXPECT_FALSE(effect->isPlaying());
    EXPECT_THAT(effects->getQueue(), IsEmpty());
    EXPECT_FALSE(direct->isPlaying());

    g_sounds.stopAll();
    EXPECT_FALSE(song->isPlaying());
    EXPECT_THAT(music->getQueue(), IsEmpty());
}

// With audio disabled, play returns null and a poll starts nothing from the queue. The first poll
// after audio is enabled starts the queued tone.
TEST_F(SoundChannelTest, WithoutUsableAudioChannelsStartNothing)
{
    const SoundChannelPtr channel = g_sounds.getChannel(5);
    channel->enqueue(files[0], 0, 1, 1);
    g_sounds.disableAudio();
    EXPECT_EQ(channel->play(files[0], 0, 1, 1), nullptr);
    workingPoll();
    EXPECT_EQ(channel->getCurrent(), nullptr);
    g_sounds.enableAudio();
    workingPoll();
    EXPECT_NE(channel->getCurrent(), nullptr);
}

TEST_F(SoundChannelTest, WithEveryVoiceTakenAChannelWaitsAndPlaysItsQueueOnceOneComesFree)
{
    // 300 quiet one-shots of 100 ms: OpenAL hands out at most 256 voices.
    const std::string shot = tone({.hz = 300, .frames = 2205});
    std::vector<SoundSourcePtr> shots;
    for (int i = 0; i < 300; ++i)
        shots.push_back(g_sounds.play(shot, 0, 0.01f, 1));
    // Only sources that got an OpenAL voice report hasSource. Fewer than 300 shows that the voices
    // ran out.
    const auto voiced = std::count_if(shots.begin(), shots.end(), [](const SoundSourcePtr& s) { return s->hasSource(); });
    ASSERT_LT(voiced, 300);
    // A sound without a voice is not playing: nothing waits for it to end.
    EXPECT_FALSE(shots.back()->isPlaying());
    // The voices come free as the one-shots that end are let go.
    shots.clear();

    const SoundChannelPtr channel = g_sounds.getChannel(6);
    // With no voice free, play still returns a source, but that source is not playing.
    const SoundSourcePtr direct = channel->play(longFile, 0, 1, 1);
    ASSERT_NE(direct, nullptr);
    EXPECT_FALSE(direct->isPlaying());
    channel->enqueue(longFile, 0, 1, 1);
    // The one-shots end within a few polls; the queued sound's file then loads on the pool, whenever it
    // gets there, and its stream starts.
    const auto streaming = [&channel] {
        const SoundSourcePtr current = channel->getCurrent();
        ALint state = AL_INITIAL;
        if (current && current->hasSource())
            alGetSourcei(current->getSourceId(), AL_SOURCE_STATE, &state);
        return current && current->isPlaying() && state == AL_PLAYING;
    };
    // Wall-clock limit of 30 s, mixing 100 ms per round, because the load finishes on the pool at
    // no set time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!streaming() && std::chrono::steady_clock::now() < deadline)
        playFor(100);
    ASSERT_TRUE(streaming());
    const int from = mixedMillis();
    playFor(500);
    // An RMS above 0.15 over the 500 ms just mixed shows the stream is audible, not only marked as
    // playing.
    EXPECT_GT(rms(from, from + 500), 0.15);
}

TEST_F(SoundChannelTest, AQueuedFileThatCannotBeOpenedIsReportedOnceAndLeftBehind)
{
    const SoundChannelPtr channel = g_sounds.getChannel(7);
    // A short sound beside it: the queue comes round to the missing file again and again.
    channel->enqueue("/missing-tone", 0, 1, 1);
    channel->enqueue(files[0], 0, 1, 1);
    // The load fails on the pool, whenever it gets there; the queue then moves past the file for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The queue dropping to one entry means the missing file has been removed.
    while (channel->getQueue().size() != 1 && std::chrono::steady_clock::now() < deadline)
        playFor(100);
    // A further second of mix lets the queue come round several times, so a repeated report would
    // show up here.
    playFor(1000);
    const auto errors = logged(Fw::LogError);
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& line) { return line.find("missing-tone") != std::string::npos; }),
              1);
    ASSERT_EQ(channel->getQueue().size(), 1u);
    EXPECT_EQ(channel->getQueue().front().file, files[0]);
}
