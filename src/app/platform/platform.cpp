/*
 * Holds the global Platform's device identity and maps device types and operating systems to and
 * from short names. Two fixed tables are searched linearly by one pair of templates. init sets the
 * identity that the name lookups fall back to when asked for Unknown.
 */
#include "app/platform/platform.h"

#include <array>
#include <utility>

#include "app/platform/allocator_tuning.h"

Platform g_platform;

namespace {

// Browser (3) has no short name.
constexpr std::array<std::pair<DeviceType, std::string_view>, 3> DeviceShortNames{{
    {DeviceType::Desktop, "desktop"},
    {DeviceType::Mobile, "mobile"},
    {DeviceType::Console, "console"},
}};

constexpr std::array<std::pair<OperatingSystem, std::string_view>, 5> OsShortNames{{
    {OperatingSystem::Windows, "windows"},
    {OperatingSystem::Linux, "linux"},
    {OperatingSystem::MacOS, "macos"},
    {OperatingSystem::Android, "android"},
    {OperatingSystem::IOS, "ios"},
}};

// Returns an empty string for a key that is not in the table, e.g. DeviceType::Browser or Unknown.
template<typename Key, size_t N>
std::string nameOf(const std::array<std::pair<Key, std::string_view>, N>& table, Key key)
{
    for (const auto& [k, name] : table) {
        if (k == key)
            return std::string(name);
    }
    return {};
}

// The match is exact and case-sensitive: "Desktop" or "" yields Key::Unknown. Each enum used here
// therefore needs an Unknown member.
template<typename Key, size_t N>
Key keyOf(const std::array<std::pair<Key, std::string_view>, N>& table, std::string_view name)
{
    for (const auto& [key, n] : table) {
        if (n == name)
            return key;
    }
    return Key::Unknown;
}

} // namespace

void Platform::init(std::vector<std::string>& args)
{
    // The arguments already arrive as UTF-8 from the command line: nothing to rebuild.
    (void)args;
    m_device = Device{DeviceType::Desktop, OperatingSystem::Linux};
    keepFrameMemoryForReuse();
}

std::string Platform::getDeviceShortName(DeviceType type)
{
    // After init, getDeviceShortName() with no argument gives "desktop", the current device's
    // name.
    return nameOf(DeviceShortNames, type == DeviceType::Unknown ? m_device.type : type);
}

std::string Platform::getOsShortName(OperatingSystem os)
{
    return nameOf(OsShortNames, os == OperatingSystem::Unknown ? m_device.os : os);
}

DeviceType Platform::getDeviceTypeByName(std::string_view shortName)
{
    return keyOf(DeviceShortNames, shortName);
}

OperatingSystem Platform::getOsByName(std::string_view shortName)
{
    return keyOf(OsShortNames, shortName);
}

// E.g. where "draw" gives "\nat:\n\t[C++]: draw".
std::string Platform::traceback(std::string_view where)
{
    std::string text = "\nat:\n\t[C++]: ";
    text += where;
    return text;
}
