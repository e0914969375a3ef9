// The client settings that gate and scale the server's game sounds, copied from the scripts' settings
// document (g_configs) when the device opens and on request. Logic thread.
#pragma once

#include <string>

struct ProtocolSoundSettings
{
    // Volumes, in percent.
    int battleSoundOwnBattle = 100;
    int battleSoundOtherPlayers = 100;
    int battleSoundCreature = 100;
    int soundItems = 100;
    int soundEventVolume = 100;
    int soundUI = 100;
    int soundAmbience = 100;
    // Switches.
    bool battleSoundOwnBattleSubChannelsAttack = true;
    bool battleSoundOwnBattleSoundSubChannelsHealing = true;
    bool battleSoundOwnBattleSoundSubChannelsSupport = true;
    bool battleSoundOwnBattleSoundSubChannelsWeapons = true;
    bool battleSoundOtherPlayersSubChannelsAttack = true;
    bool battleSoundOtherPlayersSubChannelsHealing = true;
    bool battleSoundOtherPlayersSubChannelsSupport = true;
    bool battleSoundOtherPlayersSubChannelsWeapons = true;
    bool battleSoundCreatureSubChannelsNoises = true;
    bool battleSoundCreatureSubChannelsNoisesDeath = true;
    bool battleSoundCreatureSubChannelsAttacksAndSpells = true;
    bool soundFoodAndBeverages = true;
    bool soundMoveItem = true;
    bool soundUIsubChannelsInteractions = true;
    bool soundUIsubChannelsVipLoginLogout = true;
    bool soundNotificationConsoleMessages = true;
    bool soundNotificationsubChannelsParty = true;
    bool soundNotificationsubChannelsLocalChat = true;
    bool soundNotificationsubChannelsPrivateMessages = true;
    bool soundNotificationsubChannelsRaidAnnouncements = true;
    bool soundNotificationsubChannelsSystemAnnouncements = true;

    // Every key, read in the documented order; a missing document, key or readable value gives the default.
    static ProtocolSoundSettings read();
};

// A setting as a base-10 32-bit integer (blanks around it ignored, trailing characters after the digits
// ignored); the default when there is no settings document, no value, no digits or the number does not fit.
int readIntSetting(const std::string& key, int defaultValue);
// "true"/"1" and "false"/"0" in any case, blanks around them ignored; the default for anything else.
bool readBoolSetting(const std::string& key, bool defaultValue);
