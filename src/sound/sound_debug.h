// The sound manager's debug records: recent game-sound events and the snapshot scripts read through
// g_sounds.getDebugSnapshot. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/world/position.h"
#include "core/point.h"

// A single game-sound event. timestamp is set when the event is recorded, and ageMs is left at 0
// until a snapshot fills it.
struct SoundEvent
{
    uint32_t soundEffectId = 0;
    uint32_t audioFileId = 0;
    // Stored as one byte, separate from channelId.
    uint8_t soundSource = 0;
    uint32_t channelId = 0;
    float gain = 0.0f;
    float distance = 0.0f;
    int64_t timestamp = 0; // clock milliseconds when recorded
    uint32_t ageMs = 0;    // filled in the snapshot
    bool secondary = false;
    Position position;
    std::string fileName;
};

// The defaults of gain 1 and enabled true match those of a freshly made SoundChannel.
struct SoundChannelDebug
{
    int id = 0;
    std::string name;
    float gain = 1.0f;
    bool enabled = true;
    int activeSources = 0;
    float activity = 0.0f;
};

// A playing source, named both by its numeric channelId and by text for display.
struct SoundSourceDebug
{
    std::string name;
    std::string channelName;
    std::string kind;
    int channelId = 0;
    float gain = 0.0f;
    Point position;
    bool relative = false;
    bool looping = false;
    bool streaming = false;
    bool combined = false;
};

// One item sound, with the number of items it stands for and its distance.
struct SoundItemDebug
{
    uint16_t itemId = 0;
    uint32_t effectId = 0;
    uint32_t audioFileId = 0;
    uint32_t itemCount = 0;
    float distance = 0.0f;
    Position position;
    std::string fileName;
};

// A default snapshot reads as audio off at volume 100 with empty lists.
struct SoundDebugSnapshot
{
    bool audioEnabled = false;
    bool debugMode = false;
    int masterVolume = 100;
    float masterActivity = 0.0f;
    int totalSources = 0;
    std::vector<SoundChannelDebug> channels;
    std::vector<SoundSourceDebug> sources;
    std::vector<SoundItemDebug> items;
    std::vector<SoundEvent> events;
};
