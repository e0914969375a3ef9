/*
 * Keeps the global registry of open settings files and a separate settings object, and reads the
 * INI start-up values. Open files are found by exact name in m_configs; load registers one only
 * after Config::load succeeds, while create always registers one and writes it out. The settings
 * object lives outside that list, so get and unload by name never reach it, and terminate saves
 * only it before dropping everything. readConfigIni parses the whole INI text into a
 * case-insensitive map first, then copies each known key over the current value, clamping numbers
 * to the field types.
 */
#include "core/config_manager.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

#include <ini.h>

#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/string_utils.h"

ConfigManager g_configs;

namespace {

// The parsed INI values, found by section and key without regard to letter case.
class IniValues
{
public:
    // The reader's result: 0, the first line with a syntax error, or negative when it could not read.
    int parse(const std::string& text) { return ini_parse_string(text.c_str(), &IniValues::onValue, this); }

    std::string getText(const std::string& section, const std::string& key, const std::string& defaultValue) const
    {
        const auto it = m_values.find(keyOf(section, key));
        return it == m_values.end() ? defaultValue : it->second;
    }

    // As strtol reads it with base 0; a value that does not begin with a number gives the default.
    long getInteger(const std::string& section, const std::string& key, long defaultValue) const
    {
        const auto it = m_values.find(keyOf(section, key));
        if (it == m_values.end())
            return defaultValue;
        const char* begin = it->second.c_str();
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal: "0x800" gives 2048 and "010"
        // gives 8. end equal to begin means no digits were read, so "big" gives the default, while
        // trailing text after the digits, as in "4096px", is ignored.
        const long value = std::strtol(begin, &end, 0);
        return end > begin ? value : defaultValue;
    }

private:
    // Both parts are lowered, so "[Graphics] MaxAtlasSize" and "[graphics] maxatlassize" give the
    // same map key.
    static std::string keyOf(std::string section, std::string key)
    {
        stdext::tolower(section);
        stdext::tolower(key);
        return section + "=" + key;
    }

    // The INI reader calls this once per key line; returning 1 lets it continue. A key repeated in
    // one section, a=1 then a=2, is stored as "1\n2".
    static int onValue(void* user, const char* section, const char* name, const char* value)
    {
        auto& values = static_cast<IniValues*>(user)->m_values;
        // A key given again continues the value on a new line.
        std::string& stored = values[keyOf(section, name)];
        if (!stored.empty())
            stored += "\n";
        stored += value;
        return 1;
    }

    std::map<std::string, std::string> m_values;
};

// Clamps before narrowing instead of wrapping: clampTo<int16_t>(40000) gives 32767 and
// clampTo<uint16_t>(-5) gives 0.
template<typename Int>
Int clampTo(long value)
{
    return static_cast<Int>(std::clamp<long>(value, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

} // namespace

ConfigPtr ConfigManager::get(const std::string& file) const
{
    // Linear search comparing names exactly, so two spellings of one path are separate entries.
    const auto it = std::find_if(m_configs.begin(), m_configs.end(),
                                 [&](const ConfigPtr& config) { return config->getFileName() == file; });
    return it == m_configs.end() ? nullptr : *it;
}

ConfigPtr ConfigManager::load(const std::string& file)
{
    if (file.empty()) {
        g_logger.error("Must provide a configuration file to load.");
        return nullptr;
    }
    // An already open file is returned as it is, without reading the file again.
    if (ConfigPtr config = get(file))
        return config;

    auto config = std::make_shared<Config>();
    // A file that is missing or does not parse is not registered, and the Config made here is
    // dropped.
    if (!config->load(file))
        return nullptr;
    m_configs.push_back(config);
    return config;
}

ConfigPtr ConfigManager::create(const std::string& file)
{
    if (ConfigPtr config = load(file))
        return config;

    // Reached for an empty name too; then this Config's load records no name, the save below is
    // skipped, and it is registered with an empty name.
    auto config = std::make_shared<Config>();
    (void)config->load(file);
    // A missing file is made now; one that does not parse is replaced (its original kept as ".bak").
    if (!file.empty())
        (void)config->save();
    // Registered even when the save failed, so the Config stays usable in memory.
    m_configs.push_back(config);
    return config;
}

ConfigPtr ConfigManager::loadSettings(const std::string& file)
{
    if (file.empty()) {
        g_logger.error("Must provide a configuration file to load.");
        return nullptr;
    }
    // The settings object is made once and reused; a failed load keeps the name Config::load
    // recorded and the old document, but answers null.
    if (!m_settings)
        m_settings = std::make_shared<Config>();
    return m_settings->load(file) ? m_settings : nullptr;
}

bool ConfigManager::saveSettings()
{
    if (!m_settings || m_settings->getFileName().empty())
        return false;
    return m_settings->save();
}

bool ConfigManager::unload(const std::string& file)
{
    const ConfigPtr config = get(file);
    if (!config)
        return false;
    // Unloaded before being dropped, so any other holder of the pointer is left with a nameless
    // Config whose save returns false.
    config->unload();
    std::erase(m_configs, config);
    return true;
}

void ConfigManager::terminate()
{
    // The settings object is saved first, while it still has its name; the other files are
    // unloaded without saving, and their unsaved changes are lost.
    if (m_settings) {
        (void)saveSettings();
        m_settings->unload();
        m_settings = nullptr;
    }
    for (const ConfigPtr& config : m_configs)
        config->unload();
    m_configs.clear();
}

void ConfigManager::readConfigIni(const std::string& file)
{
    try {
        // A missing or unreadable file throws here and lands in the catch below, which logs it and
        // keeps every current value.
        const std::string text = g_resources.readFileContents(file);
        IniValues ini;
        // Only a negative result aborts; a positive result, the line of a syntax error, still
        // keeps whatever values the reader collected.
        if (ini.parse(text) < 0) {
            g_logger.error("Failed to read config vtml '{}''", file);
            return;
        }

        // The current value is the default, so a missing key keeps it. Values below
        // MinMaxAtlasSize are raised to it first: 1024 becomes 2048, while 100000 is clamped to
        // 65535.
        const long maxAtlasSize = ini.getInteger("graphics", "maxAtlasSize", m_maxAtlasSize);
        m_maxAtlasSize = clampTo<uint16_t>(std::max<long>(maxAtlasSize, MinMaxAtlasSize));
        // These sizes may be negative or 0, so only the int16_t range applies: 40000 becomes
        // 32767.
        m_mapAtlasSize = clampTo<int16_t>(ini.getInteger("graphics", "mapAtlasSize", m_mapAtlasSize));
        m_foregroundAtlasSize =
            clampTo<int16_t>(ini.getInteger("graphics", "foregroundAtlasSize", m_foregroundAtlasSize));

        // Font keys are taken as raw text; a key given twice joins both lines with a newline.
        m_widgetFont = ini.getText("font", "widget", m_widgetFont);
        m_staticTextFont = ini.getText("font", "static-text", m_staticTextFont);
        m_animatedTextFont = ini.getText("font", "animated-text", m_animatedTextFont);
        m_creatureTextFont = ini.getText("font", "creature-text", m_creatureTextFont);
        m_itemCountFont = ini.getText("font", "item-count", m_itemCountFont);
    } catch (const std::exception& e) {
        g_logger.error("Failed to parse public config '{}': {}", file, e.what());
    }
}
