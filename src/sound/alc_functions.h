// The ALC calls the sound manager makes on devices and contexts, as a table of function pointers. The
// manager holds one table (the real OpenAL Soft entry points by default); tests hand it one with some
// entries replaced, to reach branches the installed library cannot take (a device that reopens in place).
#pragma once

#include <AL/alc.h>

struct AlcFunctions
{
    // The signature of alcReopenDeviceSOFT (ALC_SOFT_reopen_device), which older headers do not declare.
    using ReopenDevice = ALCboolean (*)(ALCdevice* device, const ALCchar* name, const ALCint* attributes);

    ALCdevice* (*openDevice)(const ALCchar* name) = alcOpenDevice;
    ALCboolean (*closeDevice)(ALCdevice* device) = alcCloseDevice;
    ALCcontext* (*createContext)(ALCdevice* device, const ALCint* attributes) = alcCreateContext;
    ALCboolean (*makeContextCurrent)(ALCcontext* context) = alcMakeContextCurrent;
    void (*destroyContext)(ALCcontext* context) = alcDestroyContext;
    void (*processContext)(ALCcontext* context) = alcProcessContext;
    ALCboolean (*isExtensionPresent)(ALCdevice* device, const ALCchar* name) = alcIsExtensionPresent;
    void* (*getProcAddress)(ALCdevice* device, const ALCchar* name) = alcGetProcAddress;
    const ALCchar* (*getString)(ALCdevice* device, ALCenum what) = alcGetString;
    ALCenum (*getError)(ALCdevice* device) = alcGetError;
};
