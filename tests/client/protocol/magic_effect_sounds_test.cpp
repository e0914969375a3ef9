// The server's sound entries of the magic-effect message, parsed by the game protocol, reach the sound manager:
// around the real local player, on OpenAL Soft's null output (CTest's default device).
#include <filesystem>

#include "world_records_fixture.h"

#include "sound/sound_catalog_fixture.h"

namespace {

// The catalog's effect, spell attack sounding its only file.
constexpr uint16_t ReplayedSpellEffect = 100;
constexpr uint32_t ReplayedSoundId = 1;
// Protocol versions from this one send the magic-effect message as a list of entries.
constexpr int EffectListProtocol = 1203;
// Entries of that list.
constexpr uint8_t SoundEntry = 6;
constexpr uint8_t SecondarySoundEntry = 7;
constexpr uint8_t EndOfEntries = 0;
// The sound's origin: the local player's own battle.
constexpr uint8_t OwnOrigin = 1;

} // namespace

class MagicEffectSoundsTest : public WorldRecordsTest
{
protected:
    void SetUp() override
    {
        WorldRecordsTest::SetUp();
        startSoundsForTest({});
        g_game.setProtocolVersion(EffectListProtocol);
        player->setPosition(Center);

        // Catalog sounds are looked up under "/sounds/<protocol version>/".
        const std::string tone = ToneLibrary::instance().make({.hz = 440.0, .frames = 4410});
        const std::filesystem::path soundsDir = dir / "sounds" / std::to_string(EffectListProtocol);
        std::filesystem::create_directories(soundsDir);
        std::filesystem::copy_file(ToneLibrary::instance().folder() / tone.substr(1), soundsDir / "spell.ogg");
        soundproto::Sounds sounds;
        addSound(sounds, ReplayedSoundId, "spell.ogg");
        addSimpleEffect(sounds, ReplayedSpellEffect, SoundTypeSpellAttack, ReplayedSoundId);
        std::filesystem::create_directories(dir / "assets");
        std::ofstream(dir / "assets" / "sounds.dat", std::ios::binary) << sounds.SerializeAsString();
        std::ofstream(dir / "assets" / "catalog-sound.json") << R"([{"type": "sounds", "file": "sounds.dat"}])";
        ASSERT_TRUE(g_sounds.loadClientFiles("/assets/"));
    }

    void TearDown() override
    {
        stopSoundsForTest();
        WorldRecordsTest::TearDown();
    }

    // The magic-effect message at `at` with one sound entry of the main or the secondary path.
    static Bytes soundMessage(const Position& at, bool secondary)
    {
        Bytes bytes;
        position(bytes.u8(0x83), at);
        if (secondary)
            bytes.u8(SecondarySoundEntry).u8(OwnOrigin).u8(4);
        else
            bytes.u8(SoundEntry).u8(OwnOrigin);
        return bytes.u16(ReplayedSpellEffect).u8(EndOfEntries);
    }

    static size_t sourcesOnChannel(int channel)
    {
        const auto& sources = g_sounds.getSources();
        return static_cast<size_t>(std::count_if(sources.begin(), sources.end(),
                                                 [channel](const SoundSourcePtr& s) { return s->getChannelId() == channel; }));
    }
};

TEST_F(MagicEffectSoundsTest, SoundEntriesPlayAroundTheLocalPlayer)
{
    struct Case
    {
        const char* name;
        bool secondary;
        int channel;
    };
    const Case cases[] = {
        {"main path", false, SoundManager::ProtocolChannel},
        {"secondary path", true, SoundManager::SecondaryProtocolChannel},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Out of reach: neither played nor recorded, and it holds nothing back.
        const size_t eventsBefore = g_sounds.getDebugSnapshot().events.size();
        feedAndExpectInStep(soundMessage(Position(Center.x + 8, Center.y + 1, Center.z), test.secondary));
        EXPECT_EQ(sourcesOnChannel(test.channel), 0u);
        EXPECT_EQ(g_sounds.getDebugSnapshot().events.size(), eventsBefore);

        // Exactly 8 tiles east: the quietest gain, fully to the right.
        feedAndExpectInStep(soundMessage(Position(Center.x + 8, Center.y, Center.z), test.secondary));
        ASSERT_EQ(sourcesOnChannel(test.channel), 1u);
        const SoundSourcePtr source = g_sounds.getSources().back();
        EXPECT_EQ(source->getChannelId(), test.channel);
        EXPECT_NEAR(source->getGain(), 0.001f, 1e-6);
        EXPECT_NEAR(source->getPan(), 1.0f, 1e-6);
        const SoundEvent event = g_sounds.getDebugSnapshot().events.front();
        EXPECT_EQ(event.soundEffectId, ReplayedSpellEffect);
        EXPECT_EQ(event.audioFileId, ReplayedSoundId);
        EXPECT_EQ(event.channelId, static_cast<uint32_t>(test.channel));
        EXPECT_EQ(event.secondary, test.secondary);
        EXPECT_EQ(event.position, Position(Center.x + 8, Center.y, Center.z));

        // Past the repeat guard for the next path.
        advanceClock(SoundManager::RepeatGuardMillis);
    }
}

TEST_F(MagicEffectSoundsTest, OneMessageOfManySoundEntriesStartsABoundedNumber)
{
    // 1,000 effects of distinct ids, all sounding the one file, in one message.
    constexpr uint16_t Effects = 1000;
    soundproto::Sounds sounds;
    addSound(sounds, ReplayedSoundId, "spell.ogg");
    for (uint16_t id = 1; id <= Effects; ++id)
        addSimpleEffect(sounds, id, SoundTypeSpellAttack, ReplayedSoundId);
    std::ofstream(dir / "assets" / "sounds.dat", std::ios::binary | std::ios::trunc) << sounds.SerializeAsString();
    ASSERT_TRUE(g_sounds.loadClientFiles("/assets/"));
    advanceClock(SoundManager::PollIntervalMillis);
    g_sounds.poll();

    Bytes bytes;
    position(bytes.u8(0x83), Position(Center.x + 1, Center.y, Center.z));
    for (uint16_t id = 1; id <= Effects; ++id)
        bytes.u8(SoundEntry).u8(OwnOrigin).u16(id);
    feedAndExpectInStep(bytes.u8(EndOfEntries));
    EXPECT_EQ(sourcesOnChannel(SoundManager::ProtocolChannel), size_t{SoundManager::MaxGameSoundsPerMessage});
}
