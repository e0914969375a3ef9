// The configuration manager (`g_configs`): the client's settings object and the other settings files that
// scripts open by name, plus the values of "config.ini" (texture-atlas sizes for graphics, font names that
// override the game configuration's), read once at start-up before Lua starts.
//
// Lua thread only (the main thread during start-up and shutdown); nothing is locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/config.h"

class ConfigManager
{
public:
    ConfigPtr getSettings() const { return m_settings; }
    void setSettings(ConfigPtr settings) { m_settings = std::move(settings); }

    // The open settings file of that exact name, or null.
    ConfigPtr get(const std::string& file) const;
    // The open one, or a newly loaded one; null when the name is empty or the file does not load.
    ConfigPtr load(const std::string& file);
    // As load; otherwise a fresh, empty settings file, written at once under the name.
    ConfigPtr create(const std::string& file);
    // Loads the file into the settings object; null on failure.
    ConfigPtr loadSettings(const std::string& file);
    // Saves the settings object when it has a file name; false when there was nothing to save or the write
    // failed.
    bool saveSettings();
    // Forgets an open settings file without saving it; false when none has the name.
    bool unload(const std::string& file);
    // Saves the settings object, then forgets it and every other settings file unsaved.
    void terminate();

    // Reads the [graphics] and [font] keys of the INI file; missing keys, and a missing file, keep the
    // current values.
    void readConfigIni(const std::string& file = "config.ini");

    uint16_t getMaxAtlasSize() const { return m_maxAtlasSize; }
    int16_t getMapAtlasSize() const { return m_mapAtlasSize; }
    int16_t getForegroundAtlasSize() const { return m_foregroundAtlasSize; }
    const std::string& getWidgetFont() const { return m_widgetFont; }
    const std::string& getStaticTextFont() const { return m_staticTextFont; }
    const std::string& getAnimatedTextFont() const { return m_animatedTextFont; }
    const std::string& getCreatureTextFont() const { return m_creatureTextFont; }
    const std::string& getItemCountFont() const { return m_itemCountFont; }

    static constexpr uint16_t MinMaxAtlasSize = 2048;

private:
    ConfigPtr m_settings;
    std::vector<ConfigPtr> m_configs;
    uint16_t m_maxAtlasSize = 8192;
    // 0: the largest texture size of the graphics context; negative: no such atlas.
    int16_t m_mapAtlasSize = -1;
    int16_t m_foregroundAtlasSize = -1;
    std::string m_widgetFont;
    std::string m_staticTextFont;
    std::string m_animatedTextFont;
    std::string m_creatureTextFont;
    std::string m_itemCountFont;
};

extern ConfigManager g_configs;
