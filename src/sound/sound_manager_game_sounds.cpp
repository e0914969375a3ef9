// The server's sound effects: the settings gates, the repeat guard, the choice of the audio file and the
// positional gain and pan around the local player.
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/logger.h"
#include "sound/sound_manager.h"

namespace {

// Origins of a sound effect: whose action made it.
constexpr uint8_t OriginOwnBattle = 1;
// Origin 0 and values above 3 are not named here; battleSwitch and effectVolume each handle them
// separately.
constexpr uint8_t OriginOtherPlayers = 2;
constexpr uint8_t OriginCreatures = 3;
// The quietest a positional sound within reach plays.
constexpr float MinimumPositionalGain = 0.001f;
// A volume setting at or below this switches its sounds off.
constexpr int SilentVolume = 1;

// The switch of a battle kind (1 to 7) for an origin.
bool battleSwitch(const ProtocolSoundSettings& s, uint8_t origin, uint32_t kind)
{
    // Unknown origins never block a battle sound.
    if (origin == 0 || origin > OriginCreatures)
        return true;
    // Noise and death sounds from one's own battle always pass; for other players and creatures
    // they follow the creature noise switches.
    if (kind == SoundTypeCreatureNoise || kind == SoundTypeCreatureDeath) {
        if (origin == OriginOwnBattle)
            return true;
        return kind == SoundTypeCreatureNoise ? s.battleSoundCreatureSubChannelsNoises
                                              : s.battleSoundCreatureSubChannelsNoisesDeath;
    }
    // For creatures, attacks and spells of every kind share one switch.
    if (origin == OriginCreatures)
        return s.battleSoundCreatureSubChannelsAttacksAndSpells;
    const bool own = origin == OriginOwnBattle;
    switch (kind) {
    case SoundTypeSpellAttack:
        return own ? s.battleSoundOwnBattleSubChannelsAttack : s.battleSoundOtherPlayersSubChannelsAttack;
    case SoundTypeSpellHealing:
        return own ? s.battleSoundOwnBattleSoundSubChannelsHealing : s.battleSoundOtherPlayersSubChannelsHealing;
    case SoundTypeSpellSupport:
        return own ? s.battleSoundOwnBattleSoundSubChannelsSupport : s.battleSoundOtherPlayersSubChannelsSupport;
    // Weapon and creature attacks both fall through to the weapons switch.
    default: // weapon and creature attacks
        return own ? s.battleSoundOwnBattleSoundSubChannelsWeapons : s.battleSoundOtherPlayersSubChannelsWeapons;
    }
}

float positionalGain(double distance, float gain)
{
    // Gain falls linearly over GameSoundReach and never drops below 0.001. With gain 0.8 at half
    // the reach, (1 - 0.5) * 0.8 = 0.4; at the full reach the floor applies.
    return std::max(MinimumPositionalGain, static_cast<float>(1.0 - distance / SoundManager::GameSoundReach) * gain);
}

} // namespace

uint32_t SoundManager::getSoundEffectType(uint32_t soundEffectId) const
{
    const auto it = m_numericSoundEffects.find(soundEffectId);
    // Unknown ids give type 0.
    return it == m_numericSoundEffects.end() ? 0 : it->second.numericSoundType;
}

int SoundManager::effectVolume(uint8_t origin, uint32_t soundType) const
{
    const ProtocolSoundSettings& s = m_settings;
    // Fixed categories come first, then the UI range, then the origin. Origin 0 uses the
    // own-battle volume, and an unknown origin gets 100.
    switch (soundType) {
    case SoundTypeAmbienceStream: return s.soundAmbience;
    case SoundTypeFoodAndDrink:
    case SoundTypeItemMovement: return s.soundItems;
    case SoundTypeEvent: return s.soundEventVolume;
    default: break;
    }
    // This relies on the types from SoundTypeUI to SoundTypeServerMessage being contiguous; any
    // type in that range is governed by soundUI.
    if (soundType >= SoundTypeUI && soundType <= SoundTypeServerMessage)
        return s.soundUI;
    switch (origin) {
    case 0:
    case OriginOwnBattle: return s.battleSoundOwnBattle;
    case OriginOtherPlayers: return s.battleSoundOtherPlayers;
    case OriginCreatures: return s.battleSoundCreature;
    default: return 100;
    }
}

bool SoundManager::soundTypeSubChannelEnabled(uint8_t origin, uint32_t soundEffectId) const
{
    if (!isAudioEnabled())
        return false;
    const uint32_t kind = getSoundEffectType(soundEffectId);
    // A volume of 1 or less mutes the type; 2 passes on to the switches below.
    if (effectVolume(origin, kind) <= SilentVolume)
        return false;
    const ProtocolSoundSettings& s = m_settings;
    // Every notification kind also needs the console messages switch, so turning that off silences
    // all of them at once.
    const bool console = s.soundNotificationConsoleMessages;
    switch (kind) {
    case SoundTypeFoodAndDrink: return s.soundFoodAndBeverages;
    case SoundTypeItemMovement: return s.soundMoveItem;
    case SoundTypeUI: return s.soundUIsubChannelsInteractions;
    case SoundTypeWhisperWithoutOpenChat: return s.soundNotificationsubChannelsPrivateMessages && console;
    case SoundTypeChatMessage: return s.soundNotificationsubChannelsLocalChat && console;
    case SoundTypeParty: return s.soundNotificationsubChannelsParty && console;
    case SoundTypeVipList: return s.soundUIsubChannelsVipLoginLogout;
    case SoundTypeRaidAnnouncement: return s.soundNotificationsubChannelsRaidAnnouncements && console;
    case SoundTypeServerMessage: return s.soundNotificationsubChannelsSystemAnnouncements && console;
    default: break;
    }
    // Battle types go through battleSwitch; any other type not listed above plays.
    if (kind >= SoundTypeSpellAttack && kind <= SoundTypeCreatureAttack)
        return battleSwitch(s, origin, kind);
    return true;
}

bool SoundManager::wasPlayedRecently(uint16_t soundEffectId)
{
    const int64_t now = g_clock.millis();
    // Old timestamps are purged at most once per RepeatPurgeMillis, which keeps the map from
    // growing without limit.
    if (now - m_lastPlayedPurge > RepeatPurgeMillis) {
        std::erase_if(m_lastPlayedByEffect, [now](const auto& entry) { return now - entry.second > RepeatPurgeMillis; });
        m_lastPlayedPurge = now;
    }
    const auto it = m_lastPlayedByEffect.find(soundEffectId);
    // This only checks; the time is recorded by playPositional once a sound actually starts.
    return it != m_lastPlayedByEffect.end() && now - it->second < RepeatGuardMillis;
}

std::optional<uint32_t> SoundManager::pickAudioFileId(uint32_t soundEffectId)
{
    const auto it = m_numericSoundEffects.find(soundEffectId);
    if (it == m_numericSoundEffects.end())
        return std::nullopt;
    const NumericSoundEffectEntry& entry = it->second;
    if (!entry.randomSoundIds.empty()) {
        // A single candidate skips the random draw.
        if (entry.randomSoundIds.size() == 1)
            return entry.randomSoundIds.front();
        // Each candidate in the random list is equally likely.
        std::uniform_int_distribution<size_t> pick(0, entry.randomSoundIds.size() - 1);
        return entry.randomSoundIds[pick(m_randomGenerator)];
    }
    if (entry.simpleSoundId != 0)
        return entry.simpleSoundId;
    return std::nullopt;
}

bool SoundManager::playPositional(uint16_t soundEffectId, uint32_t audioFileId, const Position& position,
                                  int channelId, float gain)
{
    const std::optional<Position> listener = m_world->listenerPosition();
    if (!listener || !position.isValid() || !listener->isValid())
        return false;
    const std::string fileName = audioFileName(audioFileId);
    if (fileName.empty())
        return false;
    // Distance uses only x and y, so a sound on another floor at the same x and y counts as
    // distance zero.
    const double dx = static_cast<double>(position.x) - listener->x;
    const double dy = static_cast<double>(position.y) - listener->y;
    const float distance = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    if (distance > GameSoundReach)
        return false;
    // Pan is horizontal offset over reach, clamped: a sound half the reach to the left gives -0.5.
    const float pan = std::clamp(static_cast<float>(dx / GameSoundReach), -1.0f, 1.0f);
    const SoundSourcePtr source =
        playOnChannel(channelId, withSoundsDir(fileName), 0.0f, positionalGain(distance, gain), 1.0f);
    if (!source)
        return false;
    // Every voice is taken: the sound is not heard, and no other game sound tries before the next poll.
    if (!source->hasSource()) {
        source->stop();
        // Setting the poll counter to its maximum uses up the rest of the poll's budget.
        m_gameSoundsThisPoll = MaxGameSoundsPerPoll;
        return false;
    }
    // These counters feed the per-message count and the MaxGameSoundsPerPoll limit.
    ++m_gameSoundsThisMessage;
    ++m_gameSoundsThisPoll;
    source->setPan(pan);
    // Stamped only after a successful start, so failed attempts never trigger the repeat guard.
    m_lastPlayedByEffect[soundEffectId] = g_clock.millis();
    return true;
}

void SoundManager::playProtocolSound(uint8_t origin, uint16_t soundEffectId, const Position& position, int channelId)
{
    // The cheap budget check runs first, then the settings, then the repeat guard, all before a
    // file is picked.
    if (!hasGameSoundBudget() || !soundTypeSubChannelEnabled(origin, soundEffectId) ||
        wasPlayedRecently(soundEffectId))
        return;
    const std::optional<uint32_t> audioFileId = pickAudioFileId(soundEffectId);
    if (!audioFileId)
        return;
    const int volume = effectVolume(origin, getSoundEffectType(soundEffectId));
    // A volume of 80 gives gain 0.8; values outside 0 to 100 are clamped.
    const float gain = std::clamp(static_cast<float>(volume) / 100.0f, 0.0f, 1.0f);
    if (!playPositional(soundEffectId, *audioFileId, position, channelId, gain))
        return;
    // The listener is read again for the event record. If this check fails, the sound still plays
    // but no event is recorded.
    const std::optional<Position> listener = m_world->listenerPosition();
    if (!listener || !listener->isValid() || !position.isValid())
        return;
    // The recorded gain comes from listener->distance, not from the planar distance used for
    // playback.
    const double distance = listener->distance(position);
    const float eventGain = positionalGain(distance, gain);
    recordSoundEvent(origin, soundEffectId, *audioFileId, position, static_cast<uint32_t>(channelId), eventGain,
                     static_cast<float>(distance), channelId == SecondaryProtocolChannel);
    if (m_debugMode)
        debugSoundPlayback(origin, soundEffectId, *audioFileId, position, channelId, eventGain);
}

void SoundManager::playProtocolSoundEffect(uint8_t origin, uint16_t soundEffectId, const Position& position)
{
    playProtocolSound(origin, soundEffectId, position, ProtocolChannel);
}

// The kind argument is ignored; the two entry points differ only in channel.
void SoundManager::playSecondaryProtocolSoundEffect(uint8_t origin, uint8_t /*kind*/, uint16_t soundEffectId,
                                                    const Position& position)
{
    playProtocolSound(origin, soundEffectId, position, SecondaryProtocolChannel);
}

void SoundManager::debugSoundPlayback(uint8_t origin, uint16_t soundEffectId, uint32_t audioFileId,
                                      const Position& position, int channelId, float gain)
{
    const std::optional<Position> listener = m_world->listenerPosition();
    if (!listener || !m_debugMode)
        return;
    g_logger.warning("============================");
    g_logger.warning("=== Debug Sound Playback ===");
    g_logger.warning("============================");
    g_logger.warning("soundSource={}, soundEffectId={}, audioFileId={}, channelId={}", static_cast<int>(origin), soundEffectId,
                     audioFileId, channelId);
    g_logger.warning("soundPos=({}, {}, {}), playerPos=({}, {}, {})", position.x, position.y, position.z,
                     listener->x, listener->y, listener->z);
    g_logger.warning("distance={}, gain={}", listener->distance(position), gain);
}
