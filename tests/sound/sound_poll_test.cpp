/*
 * Covers the sound manager's periodic poll and its debug snapshot. The poll does work at most once
 * per 100 ms, drops stopped sources, asks for a collection once more than 25 sources have been
 * dropped, and drops everything when no device could be opened. The snapshot reports channels,
 * live sources and recent sound events. The protocol sound settings are parsed from the config,
 * and a stream stopped before its file loads skips that load. SoundPollTest preloads the default
 * tone, and SoundSettingsTest installs a fresh Config as the settings for each test and removes it
 * afterwards.
 */
#include <future>

#include "app/thread_pool.h"
#include "core/config.h"
#include "core/config_manager.h"
#include "sound/sound_test_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

class SoundPollTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // Caches the tone, so the plays below make plain sources instead of waiting on a stream
        // load.
        g_sounds.preload(tone());
    }
};

TEST_F(SoundPollTest, APollWorksOnlyAHundredMillisecondsAfterTheLastWorkingOne)
{
    // The 100 ms wait counts from this working poll.
    workingPoll();
    const SoundSourcePtr source = g_sounds.play(tone(), 0, 1, 1);
    source->stop();
    // At 99 ms the poll does nothing and the stopped source stays listed; one more millisecond
    // lets it work.
    advanceClock(99);
    g_sounds.poll();
    EXPECT_THAT(g_sounds.getSources(), ElementsAre(source));
    advanceClock(1);
    g_sounds.poll();
    EXPECT_THAT(g_sounds.getSources(), IsEmpty());
}

TEST_F(SoundPollTest, MoreThanTwentyFiveDroppedSourcesAskForOneCollection)
{
    // The count lives across polls (and tests): a first collection brings it back to 0.
    for (int i = 0; i < 26; ++i)
        g_sounds.play(tone(), 0, 1, 1)->stop();
    // 26 dropped sources exceed 25, which asks for one collection.
    workingPoll();
    ASSERT_EQ(collections, 1);
    // The counter is the fixture's own and is cleared by hand.
    collections = 0;

    for (int i = 0; i < 25; ++i)
        g_sounds.play(tone(), 0, 1, 1)->stop();
    // 25 drops stay at the threshold; the 26th crosses it, and a poll with no new drops asks for
    // nothing more.
    workingPoll();
    EXPECT_EQ(collections, 0);
    g_sounds.play(tone(), 0, 1, 1)->stop();
    workingPoll();
    EXPECT_EQ(collections, 1);
    workingPoll();
    EXPECT_EQ(collections, 1);
}

TEST_F(SoundPollTest, WithoutADeviceSourcesAreDroppedAtTheNextPoll)
{
    g_sounds.terminate();
    g_sounds.setAudioEnabled(true);
    AlcFunctions functions;
    functions.openDevice = [](const ALCchar*) -> ALCdevice* { return nullptr; };
    g_sounds.setAlcFunctions(functions);
    // The device open returns nullptr, so audio ends up disabled.
    g_sounds.openDevice();
    EXPECT_FALSE(g_sounds.isAudioEnabled());

    // Play still hands back a source for each call with no device.
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(g_sounds.play(tone(), 0, 1, 1), nullptr);
    EXPECT_THAT(g_sounds.getSources(), SizeIs(1000));
    // A single working poll drops all 1000 sources.
    workingPoll();
    EXPECT_THAT(g_sounds.getSources(), IsEmpty());
    EXPECT_EQ(g_sounds.getDebugSnapshot().totalSources, 0);
}

TEST_F(SoundPollTest, TheSnapshotListsTheChannelsAndThePlayingSources)
{
    g_sounds.getChannel(0);
    g_sounds.getChannel(3)->setGain(0.7f);
    g_sounds.getChannel(3)->disable();
    const SoundSourcePtr loud = g_sounds.playOnChannel(4, tone(), 0, 1.7f, 1);
    const SoundSourcePtr quiet = g_sounds.playOnChannel(4, tone(), 0, 0.2f, 1);
    const SoundSourcePtr direct = g_sounds.play(tone(), 0, 0.5f, 1);
    // A stopped source is left out of the count: totalSources is 3.
    g_sounds.play(tone(), 0, 1, 1)->stop();

    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    EXPECT_TRUE(snapshot.audioEnabled);
    EXPECT_FALSE(snapshot.debugMode);
    EXPECT_EQ(snapshot.masterVolume, 100);
    ASSERT_THAT(snapshot.channels, SizeIs(12));
    // The channels are listed by id starting from 1, so index 2 is channel 3 and index 4 is
    // channel 5.
    EXPECT_EQ(snapshot.channels[0].id, 1);
    EXPECT_EQ(snapshot.channels[0].name, "Music");
    EXPECT_EQ(snapshot.channels[2].gain, 0.7f);
    EXPECT_FALSE(snapshot.channels[2].enabled);
    // No channel object for id 5: its defaults.
    EXPECT_EQ(snapshot.channels[4].name, "Item");
    EXPECT_EQ(snapshot.channels[4].gain, 1.0f);
    EXPECT_TRUE(snapshot.channels[4].enabled);
    // Channel 4: 1.7 counts as 1, capped at 1 with the 0.2.
    EXPECT_EQ(snapshot.channels[3].activeSources, 2);
    // Channel activity is capped at 1 even though the gains add up to 1.9; master activity is
    // capped the same way.
    EXPECT_EQ(snapshot.channels[3].activity, 1.0f);
    EXPECT_EQ(snapshot.masterActivity, 1.0f);
    EXPECT_EQ(snapshot.totalSources, 3);

    ASSERT_THAT(snapshot.sources, SizeIs(3));
    // The sources come out as 1.7, 0.5, 0.2, not in play order but in order of falling gain here.
    EXPECT_EQ(snapshot.sources[0].gain, 1.7f);
    EXPECT_EQ(snapshot.sources[0].kind, "channel");
    EXPECT_EQ(snapshot.sources[0].channelName, "Spells");
    EXPECT_EQ(snapshot.sources[1].gain, 0.5f);
    EXPECT_EQ(snapshot.sources[1].kind, "direct");
    EXPECT_EQ(snapshot.sources[1].channelName, "Direct");
    EXPECT_EQ(snapshot.sources[1].channelId, 0);
    EXPECT_TRUE(snapshot.sources[1].relative);
    EXPECT_FALSE(snapshot.sources[1].streaming);
    EXPECT_EQ(snapshot.sources[2].gain, 0.2f);
    EXPECT_TRUE(snapshot.items.empty());

    g_sounds.toggleDebugMode();
    EXPECT_TRUE(g_sounds.getDebugSnapshot().debugMode);
    g_sounds.toggleDebugMode();
}

TEST_F(SoundPollTest, TheSnapshotListsTheNewestRecentEventsFirst)
{
    // Two events come first, then after 2600 ms forty more arrive 20 ms apart; only the 32 newest
    // are kept, ids 8 to 39.
    g_sounds.recordSoundEvent(1, 7, 8, Position(), 3, 1, 0, false);
    g_sounds.recordSoundEvent(1, 99, 8, Position(100, 100, 7), 3, 1, 0, false);
    advanceClock(2600);
    for (uint32_t i = 0; i < 40; ++i) {
        g_sounds.recordSoundEvent(2, i, 500 + i, Position(100, 200, 7), i % 2 ? 12 : 3, i == 39 ? -1.0f : 0.5f,
                                  2.5f, i % 2 == 1);
        advanceClock(20);
    }
    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    ASSERT_THAT(snapshot.events, SizeIs(32));
    EXPECT_EQ(snapshot.events.front().soundEffectId, 39u);
    EXPECT_EQ(snapshot.events.back().soundEffectId, 8u);
    // Event 39 was recorded with gain -1.0, which is reported as 0.
    EXPECT_EQ(snapshot.events.front().gain, 0.0f);
    EXPECT_EQ(snapshot.events.front().ageMs, 20u);
    // Event 8 is 32 steps of 20 ms old, which is 640 ms.
    EXPECT_EQ(snapshot.events.back().ageMs, 32u * 20u);
    EXPECT_EQ(snapshot.events.front().secondary, true);
    EXPECT_EQ(snapshot.events.front().channelId, 12u);
    EXPECT_EQ(snapshot.events.front().position, Position(100, 200, 7));

    // stopAll also clears the recent events.
    g_sounds.stopAll();
    EXPECT_THAT(g_sounds.getDebugSnapshot().events, IsEmpty());
}

class SoundSettingsTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        settings = std::make_shared<Config>();
        g_configs.setSettings(settings);
    }

    void TearDown() override
    {
        g_configs.setSettings(nullptr);
        SoundTest::TearDown();
    }

    ConfigPtr settings;
};

TEST_F(SoundSettingsTest, VolumesReadAsIntegersOrTheDefault)
{
    // Whitespace is trimmed, a sign is read, and "80%" reads as 80; "loud", the empty text and the
    // overflowing number fall back to 100.
    const std::vector<std::pair<std::string, int>> cases = {
        {" 50 ", 50}, {"loud", 100}, {"80%", 80}, {"-5", -5}, {"+7", 7}, {"12345678901", 100}, {"", 100}};
    for (const auto& [text, expected] : cases) {
        settings->setValue("soundUI", text);
        g_sounds.refreshProtocolSoundSettings();
        EXPECT_EQ(g_sounds.getProtocolSoundSettings().soundUI, expected) << "'" << text << "'";
    }
}

TEST_F(SoundSettingsTest, SwitchesReadAsTrueFalseOrTheDefault)
{
    // "2" reads as true, so true is not limited to "1" here.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"TRUE", true}, {" yes", true}, {"2", true}, {"False", false}, {" 0 ", false}, {"1", true}};
    for (const auto& [text, expected] : cases) {
        settings->setValue("soundMoveItem", text);
        g_sounds.refreshProtocolSoundSettings();
        EXPECT_EQ(g_sounds.getProtocolSoundSettings().soundMoveItem, expected) << "'" << text << "'";
    }
}

TEST_F(SoundSettingsTest, ConsoleMessagesFollowTheInterfaceSwitchUnlessSet)
{
    settings->setValue("soundNotificationUIInteractions", "false");
    g_sounds.refreshProtocolSoundSettings();
    // While unset, the console switch follows the interface switch; once set explicitly, it wins.
    EXPECT_FALSE(g_sounds.getProtocolSoundSettings().soundNotificationConsoleMessages);
    settings->setValue("soundNotificationConsoleMessages", "true");
    g_sounds.refreshProtocolSoundSettings();
    EXPECT_TRUE(g_sounds.getProtocolSoundSettings().soundNotificationConsoleMessages);
}

TEST_F(SoundSettingsTest, OpeningTheDeviceReadsTheSettingsAndTheSnapshotClampsTheMasterVolume)
{
    settings->setValue("battleSoundCreature", "30");
    g_sounds.terminate();
    g_sounds.setAudioEnabled(true);
    // The setting is read at device open, with no refresh call.
    g_sounds.openDevice();
    EXPECT_EQ(g_sounds.getProtocolSoundSettings().battleSoundCreature, 30);

    // The snapshot reads soundMaster on each call and clamps it to the range 0 to 100.
    for (const auto& [text, expected] : std::vector<std::pair<std::string, int>>{{"250", 100}, {"-3", 0}, {" 40", 40}}) {
        settings->setValue("soundMaster", text);
        EXPECT_EQ(g_sounds.getDebugSnapshot().masterVolume, expected) << text;
    }
}

TEST_F(SoundPollTest, AStreamStoppedBeforeItsFileArrivesHasNothingRead)
{
    // The pool's workers wait until the plays are made, so no load can start before its stream stops.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // One blocking task per worker keeps the pool busy until release.
    for (unsigned i = 0; i < g_threadPool->size(); ++i)
        g_threadPool->detach([released] { released.wait(); });
    // At 60,000 frames the tone is not preloaded, so play gives a stream.
    const std::string file = tone({.frames = 60000});
    std::vector<std::shared_ptr<StreamSoundSource>> stopped;
    for (int i = 0; i < 20; ++i) {
        auto stream = std::dynamic_pointer_cast<StreamSoundSource>(g_sounds.play(file, 0, 1, 1));
        ASSERT_NE(stream, nullptr);
        stream->stop();
        stopped.push_back(stream);
    }
    // Played again before its load ran: that one is wanted after all.
    const SoundSourcePtr again = stopped.back();
    // Replayed before any load runs, so this stream's load must not be skipped.
    again->play();
    release.set_value();
    ASSERT_TRUE(pollUntil([] { return g_sounds.getPendingStreamCount() == 0; }));

    for (size_t i = 0; i + 1 < stopped.size(); ++i) {
        // Every stream that stayed stopped has its ticket marked as skipped and never gets a file.
        EXPECT_TRUE(stopped[i]->getLoadTicket()->skipped) << i;
        EXPECT_EQ(stopped[i]->getSoundFile(), nullptr) << i;
    }
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
    ASSERT_TRUE(pollUntil([&] { return stopped.back()->getSoundFile() != nullptr; }));
    EXPECT_TRUE(again->isPlaying());
}
