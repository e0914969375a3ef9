// One EFX reverb: an effect object loaded into an auxiliary effect slot that sources send to
// (SoundSource::setEffect). Scripts make it with g_sounds.createSoundEffect and pick one of the named
// presets; without EFX support it has no OpenAL objects and sources attached to it send nowhere. Held by
// shared pointers; made, changed and dropped on the logic thread with the sound manager's context current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <AL/al.h>
#include <AL/alc.h>

#include "lua/lua_object.h"
#include "sound/alc_functions.h"

class SoundEffect;
using SoundEffectPtr = std::shared_ptr<SoundEffect>;

class SoundEffect : public LuaObject
{
public:
    // Loads the EFX entry points and, when the device has EFX, makes one effect and one slot.
    SoundEffect(ALCdevice* device, const AlcFunctions& alc);
    ~SoundEffect() override;
    SoundEffect(const SoundEffect&) = delete;
    SoundEffect& operator=(const SoundEffect&) = delete;

    // Applies the named preset (EAX reverb when OpenAL knows it, else the standard reverb) and reloads the
    // slot, so sources already sending hear it. An unknown name is logged and changes nothing.
    void setPreset(const std::string& name);

    ALuint getEffectSlot() const { return m_effectSlot; }
    ALuint getEffectId() const { return m_effectId; }

private:
    ALCdevice* m_device;
    ALuint m_effectSlot = 0;
    ALuint m_effectId = 0;
    // The sound context the objects belong to; 0 without objects.
    uint64_t m_context = 0;
};

// True when OpenAL knows the EAX reverb effect type.
bool isEaxReverbAvailable();
