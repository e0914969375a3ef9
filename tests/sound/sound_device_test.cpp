/*
 * Tests opening, switching, disabling and closing the audio output. Fake ALC entry points are
 * swapped in through setAlcFunctions, and any field left unset in AlcFunctions uses the real call.
 * One fake reopen entry point keeps its answer and the name it was given in globals. The others
 * hide every extension, or fail device or context creation. Failures are reported as errors or
 * warnings in the log and leave audio disabled, while an unknown device name falls back to the
 * default.
 */
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstring>
#include <string>

#include "sound/sound_test_fixture.h"

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// What the fake reopen entry point answers and which name it was given.
ALCboolean g_fakeReopenResult = ALC_TRUE;
// Starts as a marker so a test can tell whether the fake was ever called.
std::string g_fakeReopenName = "<not called>";

ALCboolean fakeReopenDevice(ALCdevice*, const ALCchar* name, const ALCint*)
{
    // A null name, which asks for the default device, is recorded as <default>.
    g_fakeReopenName = name ? name : "<default>";
    return g_fakeReopenResult;
}

ALCboolean reopenExtensionPresent(ALCdevice* device, const ALCchar* name)
{
    // Reports ALC_SOFT_reopen_device as present on any device and leaves every other extension to
    // the real check.
    return std::strcmp(name, "ALC_SOFT_reopen_device") == 0 ? ALC_TRUE : alcIsExtensionPresent(device, name);
}

void* reopenProcAddress(ALCdevice* device, const ALCchar* name)
{
    // Returns the fake for alcReopenDeviceSOFT and the real address for any other name.
    return std::strcmp(name, "alcReopenDeviceSOFT") == 0 ? reinterpret_cast<void*>(&fakeReopenDevice)
                                                         : alcGetProcAddress(device, name);
}

// Answers no to every extension, so the device enumeration extensions look absent.
ALCboolean noExtensions(ALCdevice*, const ALCchar*) { return ALC_FALSE; }
// Device and context creation that always fail.
ALCdevice* noDevice(const ALCchar*) { return nullptr; }
ALCcontext* noContext(ALCdevice*, const ALCint*) { return nullptr; }

} // namespace

class SoundDeviceTest : public SoundTest
{
};

TEST_F(SoundDeviceTest, NullOutputIsAnOpenDeviceWithEaxAndListsItsName)
{
    EXPECT_TRUE(g_sounds.isAudioEnabled());
    // The open default device reads back as an empty name.
    EXPECT_EQ(g_sounds.getAudioDevice(), "");
    EXPECT_THAT(g_sounds.getAudioDevices(), Contains("No Output"));
    EXPECT_TRUE(g_sounds.isEaxEnabled());
    // The listener takes the point as (x, y, 0).
    g_sounds.setPosition(Point(3, -4));
    ALfloat x = 0, y = 0, z = 1;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, -4.0f);
    EXPECT_EQ(z, 0.0f);
}

// Both spellings of auto keep the device already open: the same ALCdevice pointer, and the source
// still playing and still the only one listed.
TEST_F(SoundDeviceTest, AutoNamesTheOpenDefaultDeviceAndReopensNothing)
{
    g_sounds.preload(tone());
    const SoundSourcePtr source = g_sounds.play(tone(), 0, 1, 1);
    ALCdevice* device = g_sounds.getDevice();
    for (const std::string name : {"auto", "(auto-select)"}) {
        EXPECT_TRUE(g_sounds.setAudioDevice(name)) << name;
        EXPECT_EQ(g_sounds.getDevice(), device) << name;
    }
    EXPECT_TRUE(source->isPlaying());
    EXPECT_THAT(g_sounds.getSources(), ElementsAre(source));
}

// An unknown name is not a failure. setAudioDevice warns and returns true, but the switch stops
// every source, empties the source list and clears the channel queues.
TEST_F(SoundDeviceTest, AnUnknownDeviceFallsBackToTheDefaultAfterStoppingEverything)
{
    g_sounds.preload(tone());
    const SoundSourcePtr source = g_sounds.play(tone(), 0, 1, 1);
    g_sounds.getChannel(1)->enqueue(tone(), 0, 1, 1);
    ASSERT_TRUE(source->isPlaying());

    EXPECT_TRUE(g_sounds.setAudioDevice("Bogus Device"));
    EXPECT_THAT(logged(Fw::LogWarning),
                Contains("Unable to open audio device 'Bogus Device', falling back to default"));
    EXPECT_FALSE(source->isPlaying());
    EXPECT_THAT(g_sounds.getSources(), IsEmpty());
    EXPECT_THAT(g_sounds.getChannel(1)->getQueue(), IsEmpty());
    EXPECT_EQ(g_sounds.getAudioDevice(), "");
    EXPECT_TRUE(g_sounds.isAudioEnabled());
}

// With the fake reopen extension the switch happens in place. The fake receives the name as given,
// getAudioDevice reports that name, and the source keeps playing.
TEST_F(SoundDeviceTest, ADeviceThatReopensInPlaceKeepsEverythingPlaying)
{
    AlcFunctions functions;
    functions.isExtensionPresent = reopenExtensionPresent;
    functions.getProcAddress = reopenProcAddress;
    g_sounds.setAlcFunctions(functions);
    g_sounds.preload(tone());
    const SoundSourcePtr source = g_sounds.play(tone(), 0, 1, 1);

    g_fakeReopenResult = ALC_TRUE;
    EXPECT_TRUE(g_sounds.setAudioDevice("Other Output"));
    EXPECT_EQ(g_fakeReopenName, "Other Output");
    EXPECT_EQ(g_sounds.getAudioDevice(), "Other Output");
    EXPECT_TRUE(source->isPlaying());
    EXPECT_THAT(g_sounds.getSources(), ElementsAre(source));

    // A refused reopen warns with the name as given and falls back to the full reopen.
    g_fakeReopenResult = ALC_FALSE;
    // "auto" reaches the fake as a null name, recorded as <default>.
    EXPECT_TRUE(g_sounds.setAudioDevice("auto"));
    EXPECT_EQ(g_fakeReopenName, "<default>");
    EXPECT_THAT(logged(Fw::LogWarning), Contains("alcReopenDeviceSOFT failed for device 'auto'"));
    // The full reopen stops and drops every source and reports the default device's empty name.
    EXPECT_FALSE(source->isPlaying());
    EXPECT_THAT(g_sounds.getSources(), IsEmpty());
    EXPECT_EQ(g_sounds.getAudioDevice(), "");
}

TEST_F(SoundDeviceTest, WithoutEnumerationExtensionsNoDeviceIsListed)
{
    AlcFunctions functions;
    functions.isExtensionPresent = noExtensions;
    g_sounds.setAlcFunctions(functions);
    EXPECT_THAT(g_sounds.getAudioDevices(), IsEmpty());
}

TEST_F(SoundDeviceTest, FailuresToOpenLeaveNoDevice)
{
    // Opened at once, and taken from an opening started on another thread: the same failures, reported when
    // the result is taken.
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "started on another thread" : "opened at once");
        // Either opens at once, or starts an opening on another thread and then takes its result
        // through openDevice.
        const auto open = [started] {
            if (started)
                g_sounds.beginOpeningDevice();
            g_sounds.openDevice();
        };
        // Closes the device and allows audio again, so each round starts from no device.
        g_sounds.terminate();
        g_sounds.setAudioEnabled(true);
        AlcFunctions functions;
        functions.openDevice = noDevice;
        g_sounds.setAlcFunctions(functions);
        open();
        EXPECT_EQ(logged(Fw::LogError).back(), "Unable to open audio device");
        EXPECT_FALSE(g_sounds.isAudioEnabled());

        // Real calls except context creation: the device opens, but without a context it is not
        // kept.
        functions = {};
        functions.createContext = noContext;
        g_sounds.setAlcFunctions(functions);
        open();
        EXPECT_EQ(g_sounds.getDevice(), nullptr);
        EXPECT_THAT(logged(Fw::LogError).back(), HasSubstr("unable to create audio context: "));
        EXPECT_FALSE(g_sounds.isAudioEnabled());
    }

    // With no device open, a device request opens it directly.
    g_sounds.setAlcFunctions({});
    EXPECT_TRUE(g_sounds.setAudioDevice("auto"));
    EXPECT_TRUE(g_sounds.isAudioEnabled());
}

// Disabling stops the source at once, and a second disable asks for no rebuild. Enabling asks for
// an ambience rebuild, which the next poll clears; that poll also drops the stopped source.
TEST_F(SoundDeviceTest, DisablingStopsSourcesOnceAndEnablingAsksForAnAmbienceRebuild)
{
    g_sounds.preload(tone());
    const SoundSourcePtr source = g_sounds.play(tone(), 0, 1, 1);
    workingPoll();
    EXPECT_FALSE(g_sounds.isAmbienceRebuildPending());

    g_sounds.disableAudio();
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    EXPECT_FALSE(source->isPlaying());
    // Still listed until the next poll drops it.
    EXPECT_THAT(g_sounds.getSources(), ElementsAre(source));
    EXPECT_EQ(g_sounds.play(tone(), 0, 1, 1), nullptr);
    g_sounds.setAudioEnabled(false);
    EXPECT_FALSE(g_sounds.isAmbienceRebuildPending());

    g_sounds.enableAudio();
    EXPECT_TRUE(g_sounds.isAmbienceRebuildPending());
    workingPoll();
    EXPECT_FALSE(g_sounds.isAmbienceRebuildPending());
    EXPECT_THAT(g_sounds.getSources(), IsEmpty());
}

TEST_F(SoundDeviceTest, AfterTerminateNothingPlays)
{
    g_sounds.terminate();
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    EXPECT_EQ(g_sounds.play(tone(), 0, 1, 1), nullptr);
    EXPECT_EQ(g_sounds.getDevice(), nullptr);
}

// Opens a loopback device with stereo, 16-bit, 48 kHz attributes in a zero-ended list, and
// openDevice keeps that very device.
TEST_F(SoundDeviceTest, OpensOnAHandedLoopbackDevice)
{
    g_sounds.terminate();
    g_sounds.setAudioEnabled(true);
    // The loopback opener is looked up with no device, as the extension allows.
    const auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ASSERT_NE(openLoopback, nullptr);
    ALCdevice* device = openLoopback(nullptr);
    ASSERT_NE(device, nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, 48000, 0};
    g_sounds.openDevice(device, attributes);
    EXPECT_TRUE(g_sounds.isAudioEnabled());
    EXPECT_EQ(g_sounds.getDevice(), device);
}

TEST_F(SoundDeviceTest, OpeningOnAnotherThreadEndsAsOpeningAtOnce)
{
    g_sounds.terminate();
    g_sounds.setAudioEnabled(true);
    // Two starts and one take open a single device, and that opening leaves an ambience rebuild
    // pending.
    g_sounds.beginOpeningDevice();
    // A second start while the first runs, and the taking of the result, open one device.
    g_sounds.beginOpeningDevice();
    g_sounds.openDevice();
    EXPECT_TRUE(g_sounds.isAudioEnabled());
    EXPECT_TRUE(g_sounds.isAmbienceRebuildPending());
    g_sounds.preload(tone());
    const SoundSourcePtr source = g_sounds.play(tone(), 0, 1, 1);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isPlaying());

    // Open already: nothing is started.
    ALCdevice* device = g_sounds.getDevice();
    // With a device already open, beginOpeningDevice starts nothing and openDevice keeps the same
    // device.
    g_sounds.beginOpeningDevice();
    g_sounds.openDevice();
    EXPECT_EQ(g_sounds.getDevice(), device);

    // Ended before its result was taken: the device it opened is closed, and a new opening works.
    g_sounds.terminate();
    g_sounds.setAudioEnabled(true);
    g_sounds.beginOpeningDevice();
    // terminate while an opening is under way closes whatever it opened, leaving no device.
    g_sounds.terminate();
    EXPECT_EQ(g_sounds.getDevice(), nullptr);
    g_sounds.setAudioEnabled(true);
    g_sounds.beginOpeningDevice();
    g_sounds.openDevice();
    EXPECT_TRUE(g_sounds.isAudioEnabled());
}
