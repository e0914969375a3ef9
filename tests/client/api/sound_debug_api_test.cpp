// g_sounds.getDebugSnapshot as the scripts read it.
#include "client/api/client_api_fixture.h"
#include "core/clock.h"
#include "sound/sound_manager.h"

namespace {

// Audio is switched on with the device "auto" before each test, and teardown terminates the sound
// manager so no source outlives the test.
class SoundDebugApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        g_sounds.setAudioEnabled(true);
        g_sounds.setAudioDevice("auto");
    }

    void TearDown() override
    {
        g_sounds.terminate();
        ClientApiTest::TearDown();
    }
};

TEST_F(SoundDebugApiTest, TheSnapshotIsATableOfPlainValues)
{
    // A file that never loads still streams (waiting) until the next poll.
    g_sounds.playOnChannel(1, "/waiting", 0, 0.5f, 1);
    // The arguments are, in order, source 4, effect 70000, file 12, position, channel 3, gain
    // 0.25, distance 1.5 and not secondary. The snapshot reports the effect as 70000 % 65536 =
    // 4464, so the id is kept in 16 bits.
    g_sounds.recordSoundEvent(4, 70000, 12, Position(100, 200, 7), 3, 0.25f, 1.5f, false);
    // The pending source's name gains '.ogg', and channel 1 is reported as Music with an activity
    // of 0.5, the same as the source's gain.
    expectPasses({"snapshot", R"(
        local s = g_sounds.getDebugSnapshot()
        eq(s.audioEnabled, true)
        eq(s.debugMode, false)
        eq(s.masterVolume, 100)
        eq(s.masterActivity, 0.5)
        eq(s.totalSources, 1)
        eq(#s.channels, 12)
        eq(s.channels[1], {id = 1, name = 'Music', gain = 1, enabled = true, activeSources = 1, activity = 0.5})
        eq(s.sources, {{name = '/waiting.ogg', channelName = 'Music', kind = 'music', channelId = 1, gain = 0.5,
                        position = {x = 0, y = 0}, relative = true, looping = false, streaming = true,
                        combined = false}})
        eq(s.items, {})
        eq(#s.events, 1)
        local e = s.events[1]
        eq(e.soundEffectId, 70000 % 65536)
        eq(e.audioFileId, 12)
        eq(e.soundSource, 4)
        eq(e.channelId, 3)
        eq(e.gain, 0.25)
        eq(e.distance, 1.5)
        eq(type(e.timestamp), 'number')
        eq(e.ageMs, 0)
        eq(e.secondary, false)
        eq(e.position, {x = 100, y = 200, z = 7})
        eq(e.fileName, '')
    )"});
}

} // namespace
