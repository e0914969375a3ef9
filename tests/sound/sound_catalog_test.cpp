// The sounds catalog: the JSON index, the protobuf files it names and the lookups on them.
#include "client/world/game_config.h"
#include "sound/sound_catalog_fixture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// The client version from which a broken catalog is worth a warning.
class ClientVersion
{
public:
    // Sets the versions for one case. The destructor clears the client version and restores the
    // last supported version to 740, so the next case starts from the defaults.
    explicit ClientVersion(uint16_t version)
    {
        g_gameConfig.setLastSupportedVersion(1340);
        g_game.setClientVersion(version);
    }
    ~ClientVersion()
    {
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
    }
};

} // namespace

// Both sounds elements load in index order. Sound ids from two.dat replace the same ids from
// one.dat, so 2 becomes second-b.ogg. Effects and streams come only from the last file, so effect
// 10 and stream 50 of one.dat are gone. An element of another type, or one with no type, is
// skipped without an error.
TEST_F(SoundCatalogTest, EverySoundsElementLoadsAndTheLastOneHoldsTheEffectsAndStreams)
{
    soundproto::Sounds first;
    addSound(first, 1, "first-a.ogg");
    addSound(first, 2, "first-b.ogg");
    addSimpleEffect(first, 10, 1, 1);
    addStream(first, 50, {700}, {{1, 1}}, 5);
    soundproto::Sounds second;
    addSound(second, 2, "second-b.ogg");
    addSound(second, 3, "second-c.ogg");
    addRandomEffect(second, 20, 5, {2, 3});
    writeFile("assets/one.dat", first.SerializeAsString());
    writeFile("assets/two.dat", second.SerializeAsString());
    writeFile("assets/catalog-sound.json", R"([
        {"type": "sounds", "file": "one.dat"},
        {"type": "appearances", "file": "appearances.dat"},
        {"file": "no-type.dat"},
        {"type": "sounds", "file": "two.dat"}
    ])");

    EXPECT_TRUE(g_sounds.loadClientFiles("/assets/"));
    EXPECT_EQ(g_sounds.getAudioFileNameById(1), "first-a.ogg");
    EXPECT_EQ(g_sounds.getAudioFileNameById(2), "second-b.ogg");
    EXPECT_EQ(g_sounds.getAudioFileNameById(3), "second-c.ogg");
    EXPECT_EQ(g_sounds.getAudioFileNameById(4), "");
    // A negative id finds nothing, just like an unknown one.
    EXPECT_EQ(g_sounds.getAudioFileNameById(-1), "");
    EXPECT_EQ(g_sounds.getNumericSoundEffects().count(10), 0u);
    EXPECT_THAT(g_sounds.getRandomSoundIds(20), ElementsAre(2u, 3u));
    EXPECT_EQ(g_sounds.getSoundEffectType(20), 5u);
    // two.dat has no streams, so the table is empty and the largest stream distance is 0.
    EXPECT_THAT(g_sounds.getAmbienceObjectStreams(), IsEmpty());
    EXPECT_EQ(g_sounds.getMaxAmbienceObjectDistance(), 0u);
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
}

// Every case fails to load. The client version alone decides whether a warning appears. At 1300
// and above, a wrong-shaped index, invalid JSON or a missing index logs one warning. Below 1300
// the same failures stay silent.
TEST_F(SoundCatalogTest, AnIndexOfTheWrongShapeFailsWithAWarningFromVersion1300)
{
    struct Case
    {
        const char* name;
        const char* index; // null: no index file
        uint16_t clientVersion;
        const char* warning; // part of the expected warning; null: nothing logged
    };
    const Case cases[] = {
        {"plain string element", R"(["sounds.dat"])", 1300, "Failed to load '/bad/' (Sounds): "},
        {"plain string below 1300", R"(["sounds.dat"])", 1298, nullptr},
        {"file not a string", R"([{"type": "sounds", "file": 7}])", 1300, "Failed to load '/bad/' (Sounds): "},
        {"invalid json", R"([{"type": )", 1340, "Failed to load '/bad/' (Sounds): "},
        {"missing index", nullptr, 1340, "unable to open file '/bad/catalog-sound.json'"},
        {"missing index below 1300", nullptr, 1098, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from an empty folder, so an index left by an earlier case cannot leak
        // in.
        std::filesystem::remove_all(dir / "bad");
        if (test.index)
            writeFile("bad/catalog-sound.json", test.index);
        // Held for the rest of the iteration; its destructor resets the versions before the next
        // case.
        const ClientVersion version(test.clientVersion);
        // The log keeps the warnings of earlier cases, so only the warnings added after this point
        // are counted.
        const size_t before = logged(Fw::LogWarning).size();
        EXPECT_FALSE(g_sounds.loadClientFiles("/bad/"));
        const auto warnings = logged(Fw::LogWarning);
        if (test.warning) {
            // ASSERT so that warnings.back() is read only when exactly one new warning arrived.
            ASSERT_EQ(warnings.size(), before + 1);
            EXPECT_THAT(warnings.back(), HasSubstr(test.warning));
        } else {
            EXPECT_EQ(warnings.size(), before);
        }
    }
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
}

// The first load fills the tables. Each later load fails on its sounds file and logs an error, yet
// loadClientFiles still returns true and the tables keep what the first load put there.
TEST_F(SoundCatalogTest, ABrokenSoundsFileIsLoggedAndLeavesTheTablesAlone)
{
    soundproto::Sounds sounds;
    addSound(sounds, 1, "a.ogg");
    addSimpleEffect(sounds, 10, 1, 1);
    addStream(sounds, 50, {700}, {{1, 1}}, 5);
    ASSERT_TRUE(loadCatalog(sounds));

    // Bytes that do not parse as a Sounds message.
    writeFile("assets/sounds.dat", std::string("\x0A\xFF\xFF\xFF", 4));
    EXPECT_TRUE(g_sounds.loadClientFiles("/assets/"));
    // The index is an object rather than an array, yet its element is still used: the error names
    // missing.dat.
    writeFile("assets/catalog-sound.json", R"({"only": {"type": "sounds", "file": "missing.dat"}})");
    EXPECT_TRUE(g_sounds.loadClientFiles("/assets/"));

    const auto errors = logged(Fw::LogError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Failed to load soundbank 'sounds.dat': Couldn't parse appearances lib.");
    EXPECT_THAT(errors[1], HasSubstr("Failed to load soundbank 'missing.dat': unable to open file"));
    EXPECT_EQ(g_sounds.getAudioFileNameById(1), "a.ogg");
    // Effect 10 is a simple effect, so its single sound id comes back as a one-item list.
    EXPECT_THAT(g_sounds.getRandomSoundIds(10), ElementsAre(1u));
    EXPECT_EQ(g_sounds.getAmbienceObjectStreams().count(50), 1u);
}

// Stream id 1 appears twice, and the table keeps the first record of that id.
TEST_F(SoundCatalogTest, StreamsTakeTheDefaultDistanceAndTheFirstRecordOfAnId)
{
    soundproto::Sounds sounds;
    // This record's distance of 0 is what becomes the default 8 checked below.
    addStream(sounds, 1, {100, 101}, {{1, 5}, {3, 6}}, 0);
    addStream(sounds, 2, {100}, {{0, 7}}, 6);
    addStream(sounds, 1, {999}, {{1, 8}}, 40);
    ASSERT_TRUE(loadCatalog(sounds));

    const auto& streams = g_sounds.getAmbienceObjectStreams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams.at(1).maxSoundDistance, 8u);
    EXPECT_THAT(streams.at(1).countedAppearanceTypes, ElementsAre(100u, 101u));
    ASSERT_EQ(streams.at(1).soundEffects.size(), 2u);
    EXPECT_EQ(streams.at(1).soundEffects[1].count, 3u);
    EXPECT_EQ(streams.at(1).soundEffects[1].loopingSoundId, 6u);
    // The largest distance over the kept streams is 8 from stream 1, above stream 2's 6. The
    // dropped record's 40 does not count.
    EXPECT_EQ(g_sounds.getMaxAmbienceObjectDistance(), 8u);
    // The repeated record adds the first record's appearances again.
    EXPECT_THAT(g_sounds.getObjectStreamsByAppearance().at(100), ElementsAre(1u, 2u, 1u));
    EXPECT_THAT(g_sounds.getObjectStreamsByAppearance().at(101), ElementsAre(1u, 1u));
    EXPECT_EQ(g_sounds.getObjectStreamsByAppearance().count(999), 0u);
    // Loading streams leaves an ambience rebuild pending.
    EXPECT_TRUE(g_sounds.isAmbienceRebuildPending());
}

// A simple effect yields its one sound id and a random effect its list. A simple effect with sound
// id 0 yields nothing, and an effect holding both kinds yields the random list. The second record
// with id 1 does not replace the first: its type 2 and sound 43 are ignored.
TEST_F(SoundCatalogTest, TheSoundsOfANumericEffect)
{
    soundproto::Sounds sounds;
    addSimpleEffect(sounds, 1, 1, 42);
    addRandomEffect(sounds, 2, 1, {7, 8});
    addSimpleEffect(sounds, 3, 1, 0);
    auto* both = sounds.add_numeric_sound_effect();
    both->set_id(4);
    both->mutable_simple_sound_effect()->set_sound_id(9);
    both->mutable_random_sound_effect()->add_random_sound_id(10);
    addSimpleEffect(sounds, 1, 2, 43);
    ASSERT_TRUE(loadCatalog(sounds));

    EXPECT_THAT(g_sounds.getRandomSoundIds(1), ElementsAre(42u));
    EXPECT_EQ(g_sounds.getSoundEffectType(1), 1u);
    EXPECT_THAT(g_sounds.getRandomSoundIds(2), ElementsAre(7u, 8u));
    EXPECT_THAT(g_sounds.getRandomSoundIds(3), IsEmpty());
    EXPECT_THAT(g_sounds.getRandomSoundIds(4), ElementsAre(10u));
    // An unknown effect id gives an empty list and type 0.
    EXPECT_THAT(g_sounds.getRandomSoundIds(5), IsEmpty());
    EXPECT_EQ(g_sounds.getSoundEffectType(5), 0u);
}

// Runs the asset generator for 20 item types and 40 sprites, writing the tones under the work
// directory's sounds folder. The test then loads the catalog it wrote. The ids, names and
// distances below are the values that generator writes.
TEST_F(SoundCatalogTest, TheGeneratedCatalogLoads)
{
    ChildProcess writer(MAKE_ASSETS_BINARY,
                        {"--out", (dir / "generated").string(), "--types", "20", "--sprites", "40", "--tones",
                         (dir / "sounds").string()},
                        {});
    // The generator gets at most two minutes, and its error output is shown if it fails.
    ASSERT_EQ(writer.wait(std::chrono::seconds(120)), 0) << writer.err();

    EXPECT_TRUE(g_sounds.loadClientFiles("/generated/sounds/"));
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
    EXPECT_EQ(g_sounds.getAudioFileNameById(101), "shot-440.ogg");
    EXPECT_EQ(g_sounds.getAudioFileNameById(203), "loop-495.ogg");
    EXPECT_THAT(g_sounds.getRandomSoundIds(1), ElementsAre(101u));
    EXPECT_THAT(g_sounds.getRandomSoundIds(2), ElementsAre(101u, 102u, 103u));
    EXPECT_EQ(g_sounds.getSoundEffectType(3), 12u);
    const auto& streams = g_sounds.getAmbienceObjectStreams();
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams.at(1).maxSoundDistance, 6u);
    EXPECT_EQ(streams.at(3).maxSoundDistance, 8u);
    // 12 is above the distances of streams 1 and 3, so it comes from one of the other two streams.
    EXPECT_EQ(g_sounds.getMaxAmbienceObjectDistance(), 12u);
    EXPECT_THAT(g_sounds.getObjectStreamsByAppearance().at(101), ElementsAre(1u));
    // Every other item type counts for the last stream.
    EXPECT_THAT(g_sounds.getObjectStreamsByAppearance().at(119), ElementsAre(4u));
    // Appearance 119 maps to a stream but 120 maps to none.
    EXPECT_EQ(g_sounds.getObjectStreamsByAppearance().count(120), 0u);
    // The tones go where the client plays catalog sounds from: "/sounds/<protocol version>/".
    EXPECT_TRUE(std::filesystem::exists(dir / "sounds/1098/loop-220.ogg"));
    // The catalog folder itself gets no tone folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "generated/sounds/1098"));
}
