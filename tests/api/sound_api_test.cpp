// g_sounds and the sound classes, from Lua, on the null output.
#include "api/api_test_fixture.h"
#include "sound/sound_test_fixture.h"

namespace {

// Each test starts sound with startSoundsForTest and binds two generated tones as the Lua globals
// shortTone and longTone, so the scripts below can play them by path.
class SoundApiTest : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        startSoundsForTest([] {});
        // The long tone is 22050 * 6 = 132300 frames, sixty times the short tone's 2205. The
        // sources test expects play to hand the two back as sources with different metatables.
        runLua(fmt::format("shortTone = '{}'; longTone = '{}'", ToneLibrary::instance().make({.frames = 2205}),
                           ToneLibrary::instance().make({.frames = 22050 * 6})));
        // Only shortTone is preloaded; longTone is not.
        runLua("g_sounds.preload(shortTone)");
    }

    void TearDown() override
    {
        // Sound stops before ApiTest::TearDown runs, the reverse of the order SetUp used.
        stopSoundsForTest();
        ApiTest::TearDown();
    }
};

TEST_F(SoundApiTest, TheManagerAnswersScripts)
{
    // On the null output the manager still reports audio and EAX enabled and at least one device.
    // Choosing 'auto' returns true, while getAudioDevice reads back an empty string.
    expectPasses({"devices", R"(
        eq(g_sounds.isAudioEnabled(), true)
        eq(g_sounds.isEaxEnabled(), true)
        local devices = g_sounds.getAudioDevices()
        eq(type(devices), 'table')
        eq(devices[1] ~= nil, true)
        eq(g_sounds.setAudioDevice('auto'), true)
        eq(g_sounds.getAudioDevice(), '')
        g_sounds.setPosition({x = 1, y = 2})
        g_sounds.refreshProtocolSoundSettings()
    )"});
    // While audio is disabled, play returns nil instead of a source. Both setAudioEnabled(true)
    // and enableAudio turn audio back on.
    expectPasses({"switch", R"(
        g_sounds.disableAudio()
        eq(g_sounds.isAudioEnabled(), false)
        eq(g_sounds.play(shortTone, 0, 1, 1), nil)
        g_sounds.setAudioEnabled(true)
        eq(g_sounds.isAudioEnabled(), true)
        g_sounds.disableAudio()
        g_sounds.enableAudio()
        eq(g_sounds.isAudioEnabled(), true)
    )"});
    // The error message shows that preload appended '.ogg' to the extensionless path it was given.
    expectPasses({"missing file", R"(
        raises(function() g_sounds.preload('/nothing/here') end, "unable to open file '/nothing/here.ogg'")
    )"});
}

TEST_F(SoundApiTest, SourcesAreObjectsOfTheirClass)
{
    // A SoundSource.create() source already reports playing. CombinedSoundSource and SoundSource
    // expose the very same setGain function.
    expectPasses({"sources", R"(
        local plain = g_sounds.play(shortTone, 0, 0, 0)
        eq(plain:isPlaying(), true)
        plain:setGain(0.5)
        plain:setName('click')
        plain:setPosition({x = 3, y = 4})
        plain:setVelocity({x = 0, y = 0})
        plain:setLooping(true)
        plain:setRelative(false)
        plain:setReferenceDistance(64)
        plain:setFading(2, 0)
        plain:stop()
        eq(plain:isPlaying(), false)

        local stream = g_sounds.play(longTone, 0.5, 1, 1)
        eq(getmetatable(stream) == getmetatable(plain), false)
        eq(stream:isPlaying(), true)
        stream:stop()
        eq(stream:isPlaying(), false)

        local made = SoundSource.create()
        eq(made:isPlaying(), true)
        made:setFading(7, 1)
        eq(StreamSoundSource.create ~= nil, true)
        eq(CombinedSoundSource.setGain == SoundSource.setGain, true)
    )"});
}

TEST_F(SoundApiTest, ChannelsPlayQueueAndStop)
{
    // getChannel returns the same object for a repeated id and creates any id asked for, such as
    // 42. A disabled channel's play returns nil, and stop accepts both 2 and 0.
    expectPasses({"channels", R"(
        local music = g_sounds.getChannel(1)
        eq(g_sounds.getChannel(1) == music, true)
        eq(g_sounds.getChannel(42):getId(), 42)
        eq(music:getId(), 1)
        eq(music:getGain(), 1)
        music:setGain(0.5)
        eq(music:getGain(), 0.5)
        music:enqueue(longTone, 0, 1, 1)
        music:disable()
        eq(music:isEnabled(), false)
        eq(music:play(shortTone, 0, 1, 1), nil)
        music:enable()
        local source = music:play(shortTone, 0, 1, 1)
        eq(source ~= nil, true)
        music:setEnabled(false)
        music:setEnabled(true)
        music:stop(2)
        music:stop(0)
        g_sounds.stopAll()
    )"});
}

TEST_F(SoundApiTest, EffectsCatalogAndDebugMode)
{
    // setPreset accepts 'castleHall' but logs an error for 'Generic'. Calling removeEffect a
    // second time, when no effect is set, raises nothing.
    expectPasses({"effects", R"(
        local effect = g_sounds.createSoundEffect()
        eq(effect ~= nil, true)
        effect:setPreset('castleHall')
        effect:setPreset('Generic')
        local source = g_sounds.play(shortTone, 0, 1, 1)
        source:setEffect(effect)
        source:removeEffect()
        source:removeEffect()
    )"});
    // The unknown 'Generic' preset's failure is the only logged error.
    EXPECT_THAT(logged(Fw::LogError), testing::ElementsAre("Failed to find preset: Generic"));
    // With no client files loaded from '/nothing/', every lookup by id 5 gives an empty answer: an
    // empty name, no random ids and type 0.
    expectPasses({"catalog", R"(
        eq(g_sounds.loadClientFiles('/nothing/'), false)
        eq(g_sounds.getAudioFileNameById(5), '')
        eq(#g_sounds.getRandomSoundIds(5), 0)
        eq(g_sounds.getSoundEffectType(5), 0)
    )"});
    // Debug mode starts off, and each toggleDebugMode call flips it.
    expectPasses({"debug mode", R"(
        eq(g_sounds.isDebugMode(), false)
        g_sounds.toggleDebugMode()
        eq(g_sounds.isDebugMode(), true)
        g_sounds.toggleDebugMode()
        eq(g_sounds.isDebugMode(), false)
    )"});
}

} // namespace
