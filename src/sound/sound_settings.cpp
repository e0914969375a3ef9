/*
 * Reads sound settings as text from the settings document held by g_configs and parses them into
 * integers and booleans. Any missing or unreadable value gives the caller's default instead.
 * Nothing is cached, so each call reflects the document at that moment.
 * ProtocolSoundSettings::read fills the whole struct through these two readers, one key per field.
 */
#include "sound/sound_settings.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "core/config.h"
#include "core/config_manager.h"

namespace {

// The value of the key with blanks trimmed at both ends; nothing for a missing document, key or empty value.
std::optional<std::string> settingText(const std::string& key)
{
    const ConfigPtr settings = g_configs.getSettings();
    // A missing settings document counts as an unset key, not an error.
    if (!settings)
        return std::nullopt;
    const std::string value = settings->getValue(key);
    size_t first = 0;
    size_t last = value.size();
    // isspace needs an unsigned char value; the casts keep bytes above 127 from reaching it as
    // negative numbers. For "  42 " the loops leave first = 2 and last = 4, giving "42". An
    // all-blank value ends with first == last and yields nothing.
    while (first < last && std::isspace(static_cast<unsigned char>(value[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(value[last - 1])))
        --last;
    if (first == last)
        return std::nullopt;
    return value.substr(first, last - first);
}

} // namespace

// from_chars parses base 10, accepts a leading minus and stops without error at the first
// non-digit. So "12abc" gives 12, while "abc" or a number too large for int gives the default.
int readIntSetting(const std::string& key, int defaultValue)
{
    const std::optional<std::string> text = settingText(key);
    if (!text)
        return defaultValue;
    const char* begin = text->data();
    const char* end = begin + text->size();
    // from_chars takes no leading plus sign.
    if (*begin == '+' && end - begin > 1 && *(begin + 1) != '-')
        ++begin;
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, 10);
    if (error != std::errc())
        return defaultValue;
    return value;
}

// The text is compared in lower case, so "TRUE" and "False" are read, while "yes", "on" or "2"
// fall back to the default.
bool readBoolSetting(const std::string& key, bool defaultValue)
{
    const std::optional<std::string> text = settingText(key);
    if (!text)
        return defaultValue;
    std::string lower = *text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true" || lower == "1")
        return true;
    if (lower == "false" || lower == "0")
        return false;
    return defaultValue;
}

ProtocolSoundSettings ProtocolSoundSettings::read()
{
    // Every field is overwritten with a default equal to its member initializer, so a missing key
    // keeps 100 or true. Volumes are not clamped: 150 or -5 is stored as written.
    ProtocolSoundSettings s;
    s.battleSoundOwnBattle = readIntSetting("battleSoundOwnBattle", 100);
    s.battleSoundOtherPlayers = readIntSetting("battleSoundOtherPlayers", 100);
    s.battleSoundCreature = readIntSetting("battleSoundCreature", 100);
    s.soundItems = readIntSetting("soundItems", 100);
    s.soundEventVolume = readIntSetting("soundEventVolume", 100);
    s.soundUI = readIntSetting("soundUI", 100);
    s.soundAmbience = readIntSetting("soundAmbience", 100);
    s.battleSoundOwnBattleSubChannelsAttack = readBoolSetting("battleSoundOwnBattleSubChannelsAttack", true);
    s.battleSoundOwnBattleSoundSubChannelsHealing =
        readBoolSetting("battleSoundOwnBattleSoundSubChannelsHealing", true);
    s.battleSoundOwnBattleSoundSubChannelsSupport =
        readBoolSetting("battleSoundOwnBattleSoundSubChannelsSupport", true);
    s.battleSoundOwnBattleSoundSubChannelsWeapons =
        readBoolSetting("battleSoundOwnBattleSoundSubChannelsWeapons", true);
    s.battleSoundOtherPlayersSubChannelsAttack = readBoolSetting("battleSoundOtherPlayersSubChannelsAttack", true);
    s.battleSoundOtherPlayersSubChannelsHealing = readBoolSetting("battleSoundOtherPlayersSubChannelsHealing", true);
    s.battleSoundOtherPlayersSubChannelsSupport = readBoolSetting("battleSoundOtherPlayersSubChannelsSupport", true);
    s.battleSoundOtherPlayersSubChannelsWeapons = readBoolSetting("battleSoundOtherPlayersSubChannelsWeapons", true);
    s.battleSoundCreatureSubChannelsNoises = readBoolSetting("battleSoundCreatureSubChannelsNoises", true);
    s.battleSoundCreatureSubChannelsNoisesDeath = readBoolSetting("battleSoundCreatureSubChannelsNoisesDeath", true);
    s.battleSoundCreatureSubChannelsAttacksAndSpells =
        readBoolSetting("battleSoundCreatureSubChannelsAttacksAndSpells", true);
    s.soundFoodAndBeverages = readBoolSetting("soundFoodAndBeverages", true);
    s.soundMoveItem = readBoolSetting("soundMoveItem", true);
    s.soundUIsubChannelsInteractions = readBoolSetting("soundUIsubChannelsInteractions", true);
    s.soundUIsubChannelsVipLoginLogout = readBoolSetting("soundUIsubChannelsVipLoginLogout", true);
    // Console messages follow the interface-interactions switch unless set themselves.
    const bool uiInteractions = readBoolSetting("soundNotificationUIInteractions", true);
    // If soundNotificationUIInteractions is false and this key is absent, console messages are
    // off. A value set for this key wins either way.
    s.soundNotificationConsoleMessages = readBoolSetting("soundNotificationConsoleMessages", uiInteractions);
    s.soundNotificationsubChannelsParty = readBoolSetting("soundNotificationsubChannelsParty", true);
    s.soundNotificationsubChannelsLocalChat = readBoolSetting("soundNotificationsubChannelsLocalChat", true);
    s.soundNotificationsubChannelsPrivateMessages =
        readBoolSetting("soundNotificationsubChannelsPrivateMessages", true);
    s.soundNotificationsubChannelsRaidAnnouncements =
        readBoolSetting("soundNotificationsubChannelsRaidAnnouncements", true);
    s.soundNotificationsubChannelsSystemAnnouncements =
        readBoolSetting("soundNotificationsubChannelsSystemAnnouncements", true);
    return s;
}
