// Reverb effects: the preset table, applying presets through the EFX entry points, sources sending to the
// slot, and what the listener hears.
#include <AL/efx.h>

#include "sound/efx_functions.h"
#include "sound/reverb_presets.h"
#include "sound/sound_test_fixture.h"

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// Calls of the effect setters, counted by wrappers around OpenAL's own entry points.
struct EffectCalls
{
    // Every alEffecti call is counted, including the one that sets AL_EFFECT_TYPE, which
    // parameterCalls subtracts again.
    int effecti = 0;
    int effectf = 0;
    int effectfv = 0;
    // Value of the latest AL_EFFECT_TYPE call, so a test can tell which reverb kind setPreset
    // chose; it stays 0 until one is made.
    ALint lastType = 0;
};

// Global because the wrappers are plain functions handed to the loader; SetUp clears it for each
// test.
EffectCalls g_effectCalls;
// When set, seamEnumValue answers 0 for AL_EFFECT_EAXREVERB, as if OpenAL did not know the EAX
// reverb type.
bool g_hideEaxReverb = false;
// Filled by SetUp straight from OpenAL; the wrappers forward to these, so they must be set before
// any effect is touched.
LPALEFFECTI realEffecti = nullptr;
LPALEFFECTF realEffectf = nullptr;
LPALEFFECTFV realEffectfv = nullptr;

// Counts the call and remembers a type change, then forwards it so the effect really changes and
// later reads see the new values.
void AL_APIENTRY countingEffecti(ALuint effect, ALenum param, ALint value)
{
    ++g_effectCalls.effecti;
    if (param == AL_EFFECT_TYPE)
        g_effectCalls.lastType = value;
    realEffecti(effect, param, value);
}

void AL_APIENTRY countingEffectf(ALuint effect, ALenum param, ALfloat value)
{
    ++g_effectCalls.effectf;
    realEffectf(effect, param, value);
}

void AL_APIENTRY countingEffectfv(ALuint effect, ALenum param, const ALfloat* values)
{
    ++g_effectCalls.effectfv;
    realEffectfv(effect, param, values);
}

// Only the three setters are swapped for counting wrappers; every other name, such as
// alGetEffectf, resolves to OpenAL's own function uncounted.
void* countingProcAddress(const ALchar* name)
{
    const std::string_view function(name);
    if (function == "alEffecti")
        return reinterpret_cast<void*>(&countingEffecti);
    if (function == "alEffectf")
        return reinterpret_cast<void*>(&countingEffectf);
    if (function == "alEffectfv")
        return reinterpret_cast<void*>(&countingEffectfv);
    return alGetProcAddress(name);
}

// Lets a test switch the EAX reverb off at run time without another driver.
ALenum seamEnumValue(const ALchar* name)
{
    if (g_hideEaxReverb && std::string_view(name) == "AL_EFFECT_EAXREVERB")
        return 0;
    return alGetEnumValue(name);
}

// Denies only ALC_EXT_EFX and passes every other extension query through unchanged.
ALCboolean noEfxExtension(ALCdevice* device, const ALCchar* name)
{
    return std::string_view(name) == "ALC_EXT_EFX" ? ALC_FALSE : alcIsExtensionPresent(device, name);
}

// Parameter calls of one setPreset (the effect type not counted).
int parameterCalls() { return g_effectCalls.effecti - 1 + g_effectCalls.effectf + g_effectCalls.effectfv; }

} // namespace

class SoundEffectTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // Taken from alGetProcAddress directly rather than through the loader, so the wrappers
        // forward to the driver and not to themselves.
        realEffecti = reinterpret_cast<LPALEFFECTI>(alGetProcAddress("alEffecti"));
        realEffectf = reinterpret_cast<LPALEFFECTF>(alGetProcAddress("alEffectf"));
        realEffectfv = reinterpret_cast<LPALEFFECTFV>(alGetProcAddress("alEffectfv"));
        // From here on, effect setup goes through the counting wrappers and the switchable enum
        // lookup.
        efxLoader() = {countingProcAddress, seamEnumValue};
        // The counters and the EAX switch are globals that would otherwise carry over from the
        // previous test.
        g_effectCalls = {};
        g_hideEaxReverb = false;
    }

    void TearDown() override
    {
        // Resets the loader to an empty one, so the counting wrappers stay confined to this
        // fixture.
        efxLoader() = {};
        SoundTest::TearDown();
    }
};

TEST_F(SoundEffectTest, ThePresetTableHoldsTheNamedPresets)
{
    // 95 presets use indices 0 to 94; index 95 is one past the end and yields nullptr.
    ASSERT_EQ(reverbPresetCount(), 95u);
    EXPECT_STREQ(reverbPresetName(0), "generic");
    EXPECT_STREQ(reverbPresetName(26), "castleSmallRoom");
    EXPECT_STREQ(reverbPresetName(94), "smallWaterRoom");
    EXPECT_EQ(reverbPresetName(95), nullptr);
    EXPECT_EQ(reverbPresetTable.size(), 95u);
    // Each listed name maps to exactly one table entry, so the names and the table agree one to
    // one.
    for (size_t i = 0; i < reverbPresetCount(); ++i)
        EXPECT_EQ(reverbPresetTable.count(reverbPresetName(i)), 1u) << reverbPresetName(i);

    const ReverbProperties& generic = reverbPresetTable.at("generic");
    const float expected[] = {1.0f,   1.0f,  0.3162f, 0.8913f, 1.0f,    1.49f,   0.83f,  1.0f,
                              0.05f,  0.007f, 0.0f,   0.0f,    0.0f,    1.2589f, 0.011f, 0.0f,
                              0.0f,   0.0f,  0.25f,   0.0f,    0.25f,   0.0f,    0.9943f, 5000.0f,
                              250.0f, 0.0f};
    // Reads the 26 properties as consecutive floats starting at density; decayHFLimit is not among
    // them and is checked on its own.
    const float* actual = &generic.density;
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << "value " << i;
    EXPECT_EQ(generic.decayHFLimit, 1);
    EXPECT_NEAR(reverbPresetTable.at("sportsGymnasium").decayTime, 3.14f, 1e-4);
    EXPECT_NEAR(reverbPresetTable.at("domedSaintPauls").decayTime, 10.48f, 1e-4);
}

TEST_F(SoundEffectTest, APresetIsAppliedAsEaxReverbWhenOpenAlKnowsIt)
{
    const SoundEffectPtr effect = g_sounds.createSoundEffect();
    ASSERT_NE(effect->getEffectId(), 0u);
    ASSERT_NE(effect->getEffectSlot(), 0u);
    ASSERT_TRUE(g_sounds.isEaxEnabled());

    // With EAX available, one type call is followed by 23 parameter calls.
    effect->setPreset("concertHall");
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(g_effectCalls.lastType, AL_EFFECT_EAXREVERB);
    EXPECT_EQ(parameterCalls(), 23);
    ALfloat decay = 0;
    // Fetched through OpenAL rather than the loader, so this read does not touch the counts.
    reinterpret_cast<LPALGETEFFECTF>(alGetProcAddress("alGetEffectf"))(effect->getEffectId(), AL_EAXREVERB_DECAY_TIME,
                                                                       &decay);
    EXPECT_NEAR(decay, reverbPresetTable.at("concertHall").decayTime, 1e-4);

    g_effectCalls = {};
    // With the EAX type hidden, isEaxEnabled turns false and the preset falls back to
    // AL_EFFECT_REVERB, set with 13 parameters.
    g_hideEaxReverb = true;
    EXPECT_FALSE(g_sounds.isEaxEnabled());
    effect->setPreset("generic");
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(g_effectCalls.lastType, AL_EFFECT_REVERB);
    EXPECT_EQ(parameterCalls(), 13);
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
}

TEST_F(SoundEffectTest, AnUnknownPresetIsLoggedAndChangesNothing)
{
    const SoundEffectPtr effect = g_sounds.createSoundEffect();
    // The lookup is case-sensitive: neither "Generic" nor the empty name matches, and neither call
    // reaches a setter, not even the type.
    effect->setPreset("Generic");
    effect->setPreset("");
    EXPECT_EQ(g_effectCalls.effecti + g_effectCalls.effectf + g_effectCalls.effectfv, 0);
    EXPECT_THAT(logged(Fw::LogError), testing::ElementsAre("Failed to find preset: Generic", "Failed to find preset: "));
}

TEST_F(SoundEffectTest, WithoutTheEfxExtensionTheEffectHasNoObjectsAndStaysHarmless)
{
    AlcFunctions alc;
    alc.isExtensionPresent = noEfxExtension;
    // Installs ALC functions that deny EFX, so createSoundEffect then leaves both ids at 0.
    g_sounds.setAlcFunctions(alc);
    const SoundEffectPtr effect = g_sounds.createSoundEffect();
    EXPECT_EQ(effect->getEffectId(), 0u);
    EXPECT_EQ(effect->getEffectSlot(), 0u);
    EXPECT_THAT(logged(Fw::LogError), Contains("Unable to locate OpenAl EFX extension"));

    // A preset on an effect without objects is logged and makes no setter calls.
    effect->setPreset("cave");
    EXPECT_EQ(g_effectCalls.effecti + g_effectCalls.effectf + g_effectCalls.effectfv, 0);
    EXPECT_THAT(logged(Fw::LogError), Contains(HasSubstr("Unable to apply preset 'cave'")));
    // Attached sources send to slot 0, which goes nowhere.
    const SoundSourcePtr source = g_sounds.play(tone(), 0, 1, 1);
    source->setEffect(effect);
    EXPECT_EQ(source->getEffectSlot(), 0u);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SoundEffectTest, SourcesSendToTheSlotUntilTheyLetGo)
{
    SoundEffectPtr effect = g_sounds.createSoundEffect();
    effect->setPreset("cave");
    SoundSourcePtr source = std::make_shared<SoundSource>();
    // Removing an effect that was never set, and setting nullptr, both leave the send at slot 0.
    source->removeEffect();
    source->setEffect(nullptr);
    EXPECT_EQ(source->getEffectSlot(), 0u);
    source->setEffect(effect);
    EXPECT_EQ(source->getEffectSlot(), effect->getEffectSlot());
    source->removeEffect();
    EXPECT_EQ(source->getEffectSlot(), 0u);

    // OpenAL refuses to delete a slot that a source still sends to: a source dropped with its send attached
    // lets go of the slot first, so the effect then goes without an error.
    source->setEffect(effect);
    // Dropping the source first detaches its send, so the slot is free when the effect deletes it.
    source.reset();
    effect.reset();
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());

    // The effect itself does not detach the sources still sending to it.
    effect = g_sounds.createSoundEffect();
    source = std::make_shared<SoundSource>();
    source->setEffect(effect);
    // The source still holds the send, so deleting the slot fails and only the error is logged.
    effect.reset();
    EXPECT_THAT(logged(Fw::LogError), Contains(HasSubstr("Error while deleting sound aux effect slot: ")));
}

// What the listener hears, mixed on a loopback device block by block.
class ReverbTailTest : public LoopbackSoundTest
{
protected:
    // Plays a 100 ms tone, sending to the effect when there is one, and mixes 1.5 s. `switchTo` names a
    // preset the effect gets 150 ms in, after the dry sound. Returns the level of [400 ms, 1000 ms).
    double tailAfter(const SoundEffectPtr& effect, const char* switchTo = nullptr)
    {
        // 4800 frames at 48000 Hz is 100 ms of tone.
        const std::string shortTone = tone({.hz = 440, .frames = 4800, .rate = 48000, .channels = 1});
        g_sounds.preload(shortTone);
        // All windows below are measured relative to this mixed time, whatever earlier calls have
        // already mixed.
        const int start = mixedMillis();
        const SoundSourcePtr source = g_sounds.play(shortTone, 0, 1, 1);
        if (effect)
            source->setEffect(effect);
        playFor(150);
        // The window from 20 to 80 ms lies inside the 100 ms tone.
        dryLevel = rms(start + 20, start + 80);
        if (switchTo)
            effect->setPreset(switchTo);
        // 150 + 1350 mixes the full 1500 ms.
        playFor(1350);
        // The window from 400 to 1000 ms starts 300 ms after the tone ends, so only reverb can
        // fill it.
        return rms(start + 400, start + 1000);
    }

    double dryLevel = 0.0;
};

TEST_F(ReverbTailTest, ALargeHallLeavesATailThatAnotherPresetChanges)
{
    const double dry = tailAfter(nullptr);
    EXPECT_GT(dryLevel, 0.1);
    EXPECT_LT(dry, 0.0005) << "without the effect the sound ends with the tone";

    const SoundEffectPtr hall = g_sounds.createSoundEffect();
    hall->setPreset("concertHall");
    const double hallTail = tailAfter(hall);
    EXPECT_GT(hallTail, 0.005) << "the hall rings on long after the tone";

    // The hall is switched to paddedCell 50 ms after the tone, and its tail must fall below a
    // quarter of the hall's.
    const double switched = tailAfter(hall, "paddedCell");
    EXPECT_LT(switched, hallTail / 4) << "a padded cell swallows the tail";
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
}
