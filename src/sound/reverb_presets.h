// The reverb presets scripts choose by name for a SoundEffect: a table built once at static initialisation
// and only read afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

// One preset's reverb properties, in the order of OpenAL's EAX reverb property record.
struct ReverbProperties
{
    float density;
    float diffusion;
    float gain;
    float gainHF;
    float gainLF;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    float reflectionsGain;
    float reflectionsDelay;
    float reflectionsPan[3];
    float lateReverbGain;
    float lateReverbDelay;
    float lateReverbPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    float airAbsorptionGainHF;
    float hfReference;
    float lfReference;
    float roomRolloffFactor;
    int32_t decayHFLimit;
};

// Exact, case-sensitive names ("generic", "castleSmallRoom", ...).
extern const std::unordered_map<std::string, ReverbProperties> reverbPresetTable;

size_t reverbPresetCount();
// The name of the preset at this place of the list; null past its end.
const char* reverbPresetName(size_t index);
