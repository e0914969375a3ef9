// The server's sound effects: gates, repeat guard, file choice, and gain and pan around the local player.
#include "core/config.h"
#include "core/config_manager.h"

#include <set>
#include "sound/sound_catalog_fixture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

// Effect ids of the test catalog, named after their kind.
constexpr uint16_t SpellAttack = 100;
// Ids of simple effects, each sounding file 1; SetUp gives each its sound type.
constexpr uint16_t Whisper = 101;
constexpr uint16_t CreatureNoise = 102;
// A random effect whose only choice is file 2, so it always picks 2.
constexpr uint16_t RandomOfOne = 103;
// A random effect with an empty list of files: no file can be picked for it, so it plays nothing.
constexpr uint16_t NoSound = 104;
// A random effect over files 1, 2 and 3.
constexpr uint16_t RandomOfThree = 105;

// The local player's square; SetUp puts the listener here, and every test position is measured
// from it.
const Position Player(100, 100, 7);

// The square `dx` east, `dy` south and `dz` floors off the player's, e.g. offset(4, -3) is (104,
// 97, 7).
Position offset(int dx, int dy, int dz = 0)
{
    return Position(Player.x + dx, Player.y + dy, static_cast<uint8_t>(Player.z + dz));
}

} // namespace

class GameSoundsTest : public SoundCatalogTest
{
protected:
    // Each test starts from a fresh Config with the protocol sound settings read from it, three
    // catalog sounds and the listener on Player.
    void SetUp() override
    {
        SoundCatalogTest::SetUp();
        settings = std::make_shared<Config>();
        g_configs.setSettings(settings);
        g_sounds.refreshProtocolSoundSettings();
        // The tones the catalog below names as files 1 to 3: 300, 600 and 900 Hz, 4,410 frames
        // each.
        for (uint32_t id = 1; id <= 3; ++id)
            g_sounds.preload(tone({.hz = 300.0 * id, .frames = 4410}));
        soundproto::Sounds sounds;
        for (uint32_t id = 1; id <= 3; ++id)
            addSound(sounds, id, tone({.hz = 300.0 * id, .frames = 4410}));
        // Simple effects name one file; the random ones pick among theirs: {2}, none, and {1, 2,
        // 3}.
        addSimpleEffect(sounds, SpellAttack, SoundTypeSpellAttack, 1);
        addSimpleEffect(sounds, Whisper, SoundTypeWhisperWithoutOpenChat, 1);
        addSimpleEffect(sounds, CreatureNoise, SoundTypeCreatureNoise, 1);
        addRandomEffect(sounds, RandomOfOne, SoundTypeSpellAttack, {2});
        addRandomEffect(sounds, NoSound, SoundTypeSpellAttack, {});
        addRandomEffect(sounds, RandomOfThree, SoundTypeSpellAttack, {1, 2, 3});
        ASSERT_TRUE(loadCatalog(sounds));
        world->listener = Player;
    }

    // The settings are taken from the config manager before the base fixture's teardown.
    void TearDown() override
    {
        g_configs.setSettings(nullptr);
        SoundCatalogTest::TearDown();
    }

    // Refreshes after each value so the next play sees it.
    void setSetting(const std::string& key, const std::string& value)
    {
        settings->setValue(key, value);
        g_sounds.refreshProtocolSoundSettings();
    }

    // The source the manager started last on the channel; null when none.
    static SoundSourcePtr lastOnChannel(int channel)
    {
        // Scans from the back, so the latest source on the channel is returned, not an older one.
        const auto& sources = g_sounds.getSources();
        for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
            if ((*it)->getChannelId() == channel)
                return *it;
        }
        return nullptr;
    }

    static size_t countOnChannel(int channel)
    {
        const auto& sources = g_sounds.getSources();
        return static_cast<size_t>(std::count_if(sources.begin(), sources.end(),
                                                 [channel](const SoundSourcePtr& s) { return s->getChannelId() == channel; }));
    }

    // Plays the effect on the main path and moves past the repeat guard; the new source or null.
    static SoundSourcePtr playMain(uint8_t origin, uint16_t id, const Position& position)
    {
        // Counting before and after tells a refused play from a played one; the last source alone
        // could be an older one.
        const size_t before = countOnChannel(SoundManager::ProtocolChannel);
        g_sounds.playProtocolSoundEffect(origin, id, position);
        const bool played = countOnChannel(SoundManager::ProtocolChannel) > before;
        // Moving the clock past the repeat guard lets the next call start the same effect again.
        advanceClock(SoundManager::RepeatGuardMillis);
        return played ? lastOnChannel(SoundManager::ProtocolChannel) : nullptr;
    }

    ConfigPtr settings;
};

// Gain is 1 - d/8 for the flat distance d, with 0.001 at d = 8, and pan is dx/8: 3 north and 4
// east gives d = 5, gain 0.375, pan 0.5. The floor is not counted, and d over 8 plays nothing.
TEST_F(GameSoundsTest, GainAndPanFollowTheDistanceToThePlayer)
{
    struct Case
    {
        const char* name;
        Position position;
        bool played;
        float gain;
        float pan;
    };
    const Case cases[] = {
        {"exactly 8 east", offset(8, 0), true, 0.001f, 1.0f},
        {"4 west", offset(-4, 0), true, 0.5f, -0.5f},
        {"1 east", offset(1, 0), true, 0.875f, 0.125f},
        {"3 north, 4 east", offset(4, -3), true, 0.375f, 0.5f},
        {"other floor, same square", offset(0, 0, -2), true, 1.0f, 0.0f},
        {"8 east and 1 south", offset(8, 1), false, 0, 0},
        {"invalid position", Position(), false, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A play out of reach or at an invalid position adds neither a source nor a debug event.
        if (!test.played) {
            const size_t sourcesBefore = g_sounds.getSources().size();
            const size_t eventsBefore = g_sounds.getDebugSnapshot().events.size();
            g_sounds.playProtocolSoundEffect(1, SpellAttack, test.position);
            EXPECT_EQ(g_sounds.getSources().size(), sourcesBefore);
            EXPECT_EQ(g_sounds.getDebugSnapshot().events.size(), eventsBefore);
            continue;
        }
        const SoundSourcePtr source = playMain(1, SpellAttack, test.position);
        ASSERT_NE(source, nullptr);
        EXPECT_NEAR(source->getGain(), test.gain, 1e-6);
        EXPECT_NEAR(source->getPan(), test.pan, 1e-6);
        // The source's x is the pan cut to an integer: 1 for the pan of 1.0, 0 for the others.
        EXPECT_EQ(source->getPosition().x, static_cast<int>(test.pan));
        EXPECT_TRUE(source->isRelative());
        // Each case checks front() against its own gain, so the snapshot lists the newest event
        // first.
        const SoundEvent event = g_sounds.getDebugSnapshot().events.front();
        EXPECT_EQ(event.soundEffectId, SpellAttack);
        EXPECT_EQ(event.audioFileId, 1u);
        // Channel 3 is the channel the other tests count as the main path's.
        EXPECT_EQ(event.channelId, 3u);
        EXPECT_FALSE(event.secondary);
        EXPECT_NEAR(event.gain, test.gain, 1e-6);
        EXPECT_EQ(event.position, test.position);
        EXPECT_EQ(event.fileName, g_sounds.getAudioFileNameById(1));
    }
}

TEST_F(GameSoundsTest, AnEffectStartsAtMostOnceASecondOnEitherPath)
{
    g_sounds.playProtocolSoundEffect(1, SpellAttack, offset(1, 0));
    ASSERT_EQ(countOnChannel(3), 1u);
    // 999 ms later the same effect is held back on the main path, and also on the secondary one,
    // channel 12.
    advanceClock(999);
    g_sounds.playProtocolSoundEffect(1, SpellAttack, offset(1, 0));
    g_sounds.playSecondaryProtocolSoundEffect(1, 4, SpellAttack, offset(1, 0));
    EXPECT_EQ(countOnChannel(3), 1u);
    EXPECT_EQ(countOnChannel(12), 0u);
    // Another effect is not held back.
    g_sounds.playProtocolSoundEffect(1, RandomOfOne, offset(1, 0));
    EXPECT_EQ(countOnChannel(3), 2u);
    // One more millisecond, 1,000 in all, and the effect starts again.
    advanceClock(1);
    g_sounds.playProtocolSoundEffect(1, SpellAttack, offset(1, 0));
    EXPECT_EQ(countOnChannel(3), 3u);

    // A sound out of reach was never played, so it holds nothing back.
    advanceClock(1000);
    g_sounds.playProtocolSoundEffect(1, SpellAttack, offset(9, 0));
    g_sounds.playProtocolSoundEffect(1, SpellAttack, offset(2, 0));
    EXPECT_EQ(countOnChannel(3), 4u);
}

TEST_F(GameSoundsTest, VolumeSettingsScaleOrSilence)
{
    setSetting("battleSoundOwnBattle", "1");
    EXPECT_EQ(playMain(1, SpellAttack, offset(0, 0)), nullptr);
    setSetting("battleSoundOwnBattle", "2");
    const SoundSourcePtr quiet = playMain(1, SpellAttack, offset(4, 0));
    ASSERT_NE(quiet, nullptr);
    EXPECT_NEAR(quiet->getGain(), 0.02f * 0.5f, 1e-6);
    // Other origins have volumes of their own; the channel's gain multiplies.
    setSetting("battleSoundOtherPlayers", "50");
    g_sounds.getChannel(3)->setGain(0.5f);
    const SoundSourcePtr other = playMain(2, SpellAttack, offset(0, 0));
    ASSERT_NE(other, nullptr);
    EXPECT_NEAR(other->getGain(), 0.25f, 1e-6);
    // Above 100 the gain stays at 1.
    setSetting("battleSoundCreature", "400");
    g_sounds.getChannel(3)->setGain(1.0f);
    const SoundSourcePtr loud = playMain(3, SpellAttack, offset(0, 0));
    ASSERT_NE(loud, nullptr);
    EXPECT_NEAR(loud->getGain(), 1.0f, 1e-6);
}

TEST_F(GameSoundsTest, SwitchesGateByKindAndOrigin)
{
    // A whisper needs both the console messages switch and its private messages sub-switch.
    setSetting("soundNotificationConsoleMessages", "false");
    EXPECT_EQ(playMain(1, Whisper, offset(0, 0)), nullptr);
    setSetting("soundNotificationConsoleMessages", "true");
    EXPECT_NE(playMain(1, Whisper, offset(0, 0)), nullptr);
    setSetting("soundNotificationsubChannelsPrivateMessages", "false");
    EXPECT_EQ(playMain(1, Whisper, offset(0, 0)), nullptr);

    // With both switches off, origin 1 keeps the creature noise but loses the attack; origins 2
    // and 3 lose the noise, origin 2 keeps the attack.
    setSetting("battleSoundCreatureSubChannelsNoises", "false");
    setSetting("battleSoundOwnBattleSubChannelsAttack", "false");
    EXPECT_NE(playMain(1, CreatureNoise, offset(0, 0)), nullptr) << "own battle ignores the switches";
    EXPECT_EQ(playMain(2, CreatureNoise, offset(0, 0)), nullptr);
    EXPECT_EQ(playMain(3, CreatureNoise, offset(0, 0)), nullptr);
    EXPECT_EQ(playMain(1, SpellAttack, offset(0, 0)), nullptr);
    EXPECT_NE(playMain(2, SpellAttack, offset(0, 0)), nullptr);
    EXPECT_NE(playMain(0, SpellAttack, offset(0, 0)), nullptr) << "origin 0 has no switch";
    EXPECT_NE(playMain(7, SpellAttack, offset(0, 0)), nullptr) << "nor has an origin above 3";

    // After audio is turned off and on, disabling channel 3 alone silences the main path.
    g_sounds.disableAudio();
    g_sounds.enableAudio();
    g_sounds.getChannel(3)->disable();
    EXPECT_EQ(playMain(2, SpellAttack, offset(0, 0)), nullptr);
}

TEST_F(GameSoundsTest, TheFileIsTheSimpleSoundOrOneOfTheRandomOnes)
{
    EXPECT_EQ(g_sounds.pickAudioFileId(SpellAttack), 1u);
    EXPECT_EQ(g_sounds.pickAudioFileId(RandomOfOne), 2u);
    EXPECT_EQ(g_sounds.pickAudioFileId(NoSound), std::nullopt);
    EXPECT_EQ(g_sounds.pickAudioFileId(999), std::nullopt);
    // An ordered set, so ElementsAre checks ascending ids; 200 draws missing one of three files
    // has odds of about 3 × (2/3)^200.
    std::set<uint32_t> picked;
    for (int i = 0; i < 200; ++i)
        picked.insert(*g_sounds.pickAudioFileId(RandomOfThree));
    EXPECT_THAT(picked, ElementsAre(1u, 2u, 3u));
    EXPECT_EQ(playMain(1, NoSound, offset(0, 0)), nullptr);
    EXPECT_EQ(playMain(1, 999, offset(0, 0)), nullptr);
    // Effects with no file or an unknown id leave no debug event.
    EXPECT_THAT(g_sounds.getDebugSnapshot().events, IsEmpty());
}

TEST_F(GameSoundsTest, WithoutALocalPlayerNothingPlays)
{
    // A missing listener and an invalid listener position both stop every effect.
    world->listener.reset();
    EXPECT_EQ(playMain(1, SpellAttack, offset(0, 0)), nullptr);
    world->listener = Position();
    EXPECT_EQ(playMain(1, SpellAttack, offset(0, 0)), nullptr);
}

TEST_F(GameSoundsTest, TheSecondaryPathPlaysOnChannel12AndDebugModeLogsEachSound)
{
    // Debug mode is on for this one play only; the log and snapshot hold just its event.
    g_sounds.toggleDebugMode();
    ASSERT_TRUE(g_sounds.isDebugMode());
    g_sounds.playSecondaryProtocolSoundEffect(2, 9, SpellAttack, offset(-2, 0));
    g_sounds.toggleDebugMode();
    ASSERT_EQ(countOnChannel(12), 1u);
    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    ASSERT_THAT(snapshot.events, SizeIs(1));
    EXPECT_TRUE(snapshot.events[0].secondary);
    EXPECT_EQ(snapshot.events[0].channelId, 12u);
    EXPECT_EQ(snapshot.events[0].soundSource, 2);
    // Two squares west: distance 2, gain 1 - 2/8 = 0.75, as the last log line shows.
    EXPECT_FLOAT_EQ(snapshot.events[0].distance, 2.0f);
    ASSERT_THAT(snapshot.sources, SizeIs(1));
    EXPECT_EQ(snapshot.sources[0].kind, "protocol-secondary");

    const auto lines = logged(Fw::LogWarning);
    EXPECT_THAT(lines, ElementsAre("============================", "=== Debug Sound Playback ===",
                                   "============================",
                                   "soundSource=2, soundEffectId=100, audioFileId=1, channelId=12",
                                   "soundPos=(98, 100, 7), playerPos=(100, 100, 7)", "distance=2, gain=0.75"));
}

// The catalog is replaced by 2,000 effects on one file that is never preloaded, so each effect
// that starts adds a pending stream load.
TEST_F(GameSoundsTest, AFloodOfDistinctEffectsStartsABoundedNumberPerMessageAndPerPoll)
{
    // 2,000 effects, all sounding one streamed file.
    soundproto::Sounds sounds;
    addSound(sounds, 9, tone({.hz = 700, .frames = 22050}));
    for (uint16_t id = 1; id <= 2000; ++id)
        addSimpleEffect(sounds, id, SoundTypeSpellAttack, 9);
    ASSERT_TRUE(loadCatalog(sounds));
    workingPoll();
    const auto message = [](uint16_t first, uint16_t count) {
        g_sounds.beginGameSoundMessage();
        // `first + count` is computed as int, so the last message, up to 2,001, does not wrap the
        // 16-bit id.
        for (uint16_t id = first; id < first + count; ++id)
            g_sounds.playProtocolSoundEffect(1, id, offset(1, 0));
    };

    message(1, 1000);
    // Of 1,000 effects in one message only the per-message limit start, each with one pending
    // load.
    EXPECT_EQ(countOnChannel(SoundManager::ProtocolChannel), size_t{SoundManager::MaxGameSoundsPerMessage});
    EXPECT_EQ(g_sounds.getPendingStreamCount(), size_t{SoundManager::MaxGameSoundsPerMessage});
    // More messages before the next poll start only what is left of the poll's share.
    message(1001, 500);
    message(1501, 500);
    EXPECT_EQ(countOnChannel(SoundManager::ProtocolChannel), size_t{SoundManager::MaxGameSoundsPerPoll});
    // After a poll the per-poll share is full again, so one more message adds the per-message
    // limit on top.
    workingPoll();
    message(1, 1000);
    EXPECT_EQ(countOnChannel(SoundManager::ProtocolChannel),
              size_t{SoundManager::MaxGameSoundsPerPoll + SoundManager::MaxGameSoundsPerMessage});
}

TEST_F(GameSoundsTest, WithEveryVoiceTakenGameSoundsStartNothingAndLoadNothing)
{
    // Four times 22,050 frames, so these sounds are still playing when the game sounds are tried.
    const std::string busy = tone({.hz = 250, .frames = 22050 * 4});
    // 300 quiet plays on channel 0 take every voice; fewer than 300 pending loads shows some were
    // refused.
    for (int i = 0; i < 300; ++i)
        g_sounds.play(busy, 0, 0.01f, 1);
    const size_t loads = g_sounds.getPendingStreamCount();
    ASSERT_LT(loads, 300u);
    for (const uint16_t id : {SpellAttack, RandomOfOne, RandomOfThree})
        g_sounds.playProtocolSoundEffect(1, id, offset(1, 0));
    const auto& sources = g_sounds.getSources();
    EXPECT_EQ(std::count_if(sources.begin(), sources.end(),
                            [](const SoundSourcePtr& s) {
                                return s->getChannelId() == SoundManager::ProtocolChannel && s->isPlaying();
                            }),
              0);
    // A refused game sound adds no load and no debug event, and none plays on the main channel.
    EXPECT_EQ(g_sounds.getPendingStreamCount(), loads);
    EXPECT_THAT(g_sounds.getDebugSnapshot().events, IsEmpty());
}
