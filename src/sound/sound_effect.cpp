/*
 * Loads the EFX entry points through a process-wide loader into one shared function table. Each
 * SoundEffect then makes an effect and an auxiliary slot under the current sound context and fills
 * the effect from a named reverb preset. loadEfxFunctions runs on every construction and rewrites
 * the table. Entry points that fail to load are logged and left null, so each later use checks the
 * pointers it needs. Every object records its context number, and both the destructor and
 * setPreset leave its OpenAL names alone unless that context is still current.
 */
#include "sound/sound_effect.h"

#include "core/logger.h"
#include "sound/al_error.h"
#include "sound/efx_functions.h"
#include "sound/reverb_presets.h"
#include "sound/sound_context.h"

EfxFunctions& efxFunctions()
{
    // A function-local static, so the table is made on first use and shared by every effect.
    static EfxFunctions functions;
    return functions;
}

EfxLoader& efxLoader()
{
    static EfxLoader loader;
    return loader;
}

// A nonzero enum value means the loader knows the effect type.
bool isEaxReverbAvailable() { return efxLoader().getEnumValue("AL_EFFECT_EAXREVERB") != 0; }

namespace {

template<typename Pointer>
void loadEntryPoint(Pointer& pointer, const char* name)
{
    // The generic procedure address is cast to the exact typed pointer of each entry point.
    pointer = reinterpret_cast<Pointer>(efxLoader().getProcAddress(name));
    if (!pointer)
        g_logger.error("Failed to Load Proc Address during SoundEffect ctor for preset : {}", name);
}

void loadEfxFunctions()
{
    EfxFunctions& f = efxFunctions();
    loadEntryPoint(f.alGenEffects, "alGenEffects");
    loadEntryPoint(f.alDeleteEffects, "alDeleteEffects");
    loadEntryPoint(f.alIsEffect, "alIsEffect");
    loadEntryPoint(f.alEffecti, "alEffecti");
    loadEntryPoint(f.alEffectiv, "alEffectiv");
    loadEntryPoint(f.alEffectf, "alEffectf");
    loadEntryPoint(f.alEffectfv, "alEffectfv");
    loadEntryPoint(f.alGetEffecti, "alGetEffecti");
    loadEntryPoint(f.alGetEffectiv, "alGetEffectiv");
    loadEntryPoint(f.alGetEffectf, "alGetEffectf");
    loadEntryPoint(f.alGetEffectfv, "alGetEffectfv");
    loadEntryPoint(f.alGenAuxiliaryEffectSlots, "alGenAuxiliaryEffectSlots");
    loadEntryPoint(f.alDeleteAuxiliaryEffectSlots, "alDeleteAuxiliaryEffectSlots");
    loadEntryPoint(f.alIsAuxiliaryEffectSlot, "alIsAuxiliaryEffectSlot");
    loadEntryPoint(f.alAuxiliaryEffectSloti, "alAuxiliaryEffectSloti");
    loadEntryPoint(f.alAuxiliaryEffectSlotiv, "alAuxiliaryEffectSlotiv");
    loadEntryPoint(f.alAuxiliaryEffectSlotf, "alAuxiliaryEffectSlotf");
    loadEntryPoint(f.alAuxiliaryEffectSlotfv, "alAuxiliaryEffectSlotfv");
    loadEntryPoint(f.alGetAuxiliaryEffectSloti, "alGetAuxiliaryEffectSloti");
    loadEntryPoint(f.alGetAuxiliaryEffectSlotiv, "alGetAuxiliaryEffectSlotiv");
    loadEntryPoint(f.alGetAuxiliaryEffectSlotf, "alGetAuxiliaryEffectSlotf");
    loadEntryPoint(f.alGetAuxiliaryEffectSlotfv, "alGetAuxiliaryEffectSlotfv");
}

// The EAX variant also sets the pan vectors, the low-frequency gain and ratio, echo, modulation
// and the LF reference; the standard variant takes the same ReverbProperties and leaves those
// fields unused.
void applyEaxReverb(const EfxFunctions& f, ALuint effect, const ReverbProperties& p)
{
    f.alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    f.alEffectf(effect, AL_EAXREVERB_DENSITY, p.density);
    f.alEffectf(effect, AL_EAXREVERB_DIFFUSION, p.diffusion);
    f.alEffectf(effect, AL_EAXREVERB_GAIN, p.gain);
    f.alEffectf(effect, AL_EAXREVERB_GAINHF, p.gainHF);
    f.alEffectf(effect, AL_EAXREVERB_GAINLF, p.gainLF);
    f.alEffectf(effect, AL_EAXREVERB_DECAY_TIME, p.decayTime);
    f.alEffectf(effect, AL_EAXREVERB_DECAY_HFRATIO, p.decayHFRatio);
    f.alEffectf(effect, AL_EAXREVERB_DECAY_LFRATIO, p.decayLFRatio);
    f.alEffectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, p.reflectionsGain);
    f.alEffectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, p.reflectionsDelay);
    f.alEffectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, p.reflectionsPan);
    f.alEffectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, p.lateReverbGain);
    f.alEffectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, p.lateReverbDelay);
    f.alEffectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, p.lateReverbPan);
    f.alEffectf(effect, AL_EAXREVERB_ECHO_TIME, p.echoTime);
    f.alEffectf(effect, AL_EAXREVERB_ECHO_DEPTH, p.echoDepth);
    f.alEffectf(effect, AL_EAXREVERB_MODULATION_TIME, p.modulationTime);
    f.alEffectf(effect, AL_EAXREVERB_MODULATION_DEPTH, p.modulationDepth);
    f.alEffectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.airAbsorptionGainHF);
    f.alEffectf(effect, AL_EAXREVERB_HFREFERENCE, p.hfReference);
    f.alEffectf(effect, AL_EAXREVERB_LFREFERENCE, p.lfReference);
    f.alEffectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.roomRolloffFactor);
    f.alEffecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, p.decayHFLimit);
}

void applyStandardReverb(const EfxFunctions& f, ALuint effect, const ReverbProperties& p)
{
    f.alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    f.alEffectf(effect, AL_REVERB_DENSITY, p.density);
    f.alEffectf(effect, AL_REVERB_DIFFUSION, p.diffusion);
    f.alEffectf(effect, AL_REVERB_GAIN, p.gain);
    f.alEffectf(effect, AL_REVERB_GAINHF, p.gainHF);
    f.alEffectf(effect, AL_REVERB_DECAY_TIME, p.decayTime);
    f.alEffectf(effect, AL_REVERB_DECAY_HFRATIO, p.decayHFRatio);
    f.alEffectf(effect, AL_REVERB_REFLECTIONS_GAIN, p.reflectionsGain);
    f.alEffectf(effect, AL_REVERB_REFLECTIONS_DELAY, p.reflectionsDelay);
    f.alEffectf(effect, AL_REVERB_LATE_REVERB_GAIN, p.lateReverbGain);
    f.alEffectf(effect, AL_REVERB_LATE_REVERB_DELAY, p.lateReverbDelay);
    f.alEffectf(effect, AL_REVERB_AIR_ABSORPTION_GAINHF, p.airAbsorptionGainHF);
    f.alEffectf(effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, p.roomRolloffFactor);
    f.alEffecti(effect, AL_REVERB_DECAY_HFLIMIT, p.decayHFLimit);
}

// Every entry point setPreset calls.
bool canApplyPresets(const EfxFunctions& f)
{
    return f.alEffecti && f.alEffectf && f.alEffectfv && f.alAuxiliaryEffectSloti;
}

} // namespace

SoundEffect::SoundEffect(ALCdevice* device, const AlcFunctions& alc) : m_device(device)
{
    loadEfxFunctions();
    // Without a device or EFX, the object keeps zero ids and context 0, so its destructor and
    // setPreset never touch OpenAL.
    if (!device || alc.isExtensionPresent(device, "ALC_EXT_EFX") != ALC_TRUE) {
        g_logger.error("Unable to locate OpenAl EFX extension");
        return;
    }
    const EfxFunctions& f = efxFunctions();
    if (!f.alGenEffects) {
        g_logger.error("Unable to load OpenAl EFX extension");
        return;
    }
    // Names of one context mean nothing in another.
    m_context = soundcontext::current();
    // With no current context, nothing is generated: names made here would belong to no context
    // the manager tracks.
    if (m_context == 0 || !f.alGenAuxiliaryEffectSlots) {
        g_logger.error("Failed to generate effects or slots");
        return;
    }
    // Clears any earlier error, so the check after the two generate calls sees only their own
    // errors.
    takeAlError();
    ALuint effect = 0;
    ALuint slot = 0;
    f.alGenEffects(1, &effect);
    f.alGenAuxiliaryEffectSlots(1, &slot);
    if (!takeAlError().empty()) {
        g_logger.error("Failed to generate effects or slots");
        // Whatever was made is given back, or it would stay until the context goes.
        if (effect != 0 && f.alDeleteEffects)
            f.alDeleteEffects(1, &effect);
        if (slot != 0 && f.alDeleteAuxiliaryEffectSlots)
            f.alDeleteAuxiliaryEffectSlots(1, &slot);
        // Errors raised by the cleanup are discarded so they are not reported against later calls.
        takeAlError();
        return;
    }
    // The ids are stored only on success; after a failure both stay 0.
    m_effectId = effect;
    m_effectSlot = slot;
}

SoundEffect::~SoundEffect()
{
    // A later context may reuse the same names for other objects, so deletion happens only under
    // the context the names were made in.
    if (m_context == 0 || m_context != soundcontext::current())
        return;
    const EfxFunctions& f = efxFunctions();
    if (m_effectId != 0 && f.alDeleteEffects) {
        f.alDeleteEffects(1, &m_effectId);
        if (const std::string error = takeAlError(); !error.empty())
            g_logger.error("Error while deleting sound effect: {}", error);
    }
    if (m_effectSlot != 0 && f.alDeleteAuxiliaryEffectSlots) {
        f.alDeleteAuxiliaryEffectSlots(1, &m_effectSlot);
        if (const std::string error = takeAlError(); !error.empty())
            g_logger.error("Error while deleting sound aux effect slot: {}", error);
    }
}

void SoundEffect::setPreset(const std::string& name)
{
    const auto preset = reverbPresetTable.find(name);
    if (preset == reverbPresetTable.end()) {
        g_logger.error("Failed to find preset: {}", name);
        return;
    }
    const EfxFunctions& f = efxFunctions();
    // A preset is never written into names that, under a newer context, may belong to something
    // else.
    if (m_effectId == 0 || m_effectSlot == 0 || !canApplyPresets(f) || m_context != soundcontext::current()) {
        g_logger.error("Unable to apply preset '{}': the sound effect has no EFX effect", name);
        return;
    }
    // Checked on each call, so the choice follows what OpenAL reports at that moment.
    if (isEaxReverbAvailable()) {
        g_logger.debug("Using EAX Reverb");
        applyEaxReverb(f, m_effectId, preset->second);
    } else {
        g_logger.debug("Using Standard Reverb");
        applyStandardReverb(f, m_effectId, preset->second);
    }
    // Setting effect parameters changes only the effect object; the slot picks up the new values
    // when the effect is attached again.
    f.alAuxiliaryEffectSloti(m_effectSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(m_effectId));
}
