// The records the sounds catalog fills into the sound manager: which sounds make up a numbered sound effect
// of the server, and which looping sound the items of an ambience object stream make. Plain values.
#pragma once

#include <cstdint>
#include <vector>

// Kinds of numbered sound effects, with the catalog schema's numbers.
enum ClientSoundType : uint32_t {
    SoundTypeUnknown = 0,
    SoundTypeSpellAttack = 1,
    SoundTypeSpellHealing = 2,
    SoundTypeSpellSupport = 3,
    SoundTypeWeaponAttack = 4,
    SoundTypeCreatureNoise = 5,
    SoundTypeCreatureDeath = 6,
    SoundTypeCreatureAttack = 7,
    SoundTypeAmbienceStream = 8,
    SoundTypeFoodAndDrink = 9,
    SoundTypeItemMovement = 10,
    SoundTypeEvent = 11,
    SoundTypeUI = 12,
    SoundTypeWhisperWithoutOpenChat = 13,
    SoundTypeChatMessage = 14,
    SoundTypeParty = 15,
    SoundTypeVipList = 16,
    SoundTypeRaidAnnouncement = 17,
    SoundTypeServerMessage = 18,
    SoundTypeSpellGeneric = 19,
};

struct NumericSoundEffectEntry
{
    uint32_t id = 0;
    uint32_t numericSoundType = 0;
    uint32_t simpleSoundId = 0; // 0 without a simple sound
    std::vector<uint32_t> randomSoundIds;
};

struct AmbienceObjectStreamEntry
{
    // The distance a stream without one of its own reaches.
    static constexpr uint32_t DefaultMaxSoundDistance = 8;

    struct CountSound
    {
        uint32_t loopingSoundId = 0;
        uint32_t count = 0;
    };

    uint32_t id = 0;
    std::vector<uint32_t> countedAppearanceTypes;
    uint32_t maxSoundDistance = DefaultMaxSoundDistance;
    std::vector<CountSound> soundEffects;
    // Its place among the catalog's streams, in load order: the ambience keeps per-stream scratch by it.
    uint32_t slot = 0;
};
