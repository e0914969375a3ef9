// The client's small operating-system layer (`g_platform`): command line, processes, opening addresses and
// folders, file tests by host path, system information and the identity of the device the client runs on.
//
// One global instance; its only state is the device identity, set by init on the main thread at start-up and
// changed only by the application's start-up options. Every other operation is stateless and may run on any
// thread (scripts call them on the logic thread). Paths and texts are UTF-8 with "/" separators.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class DeviceType : uint8_t
{
    Unknown = 0,
    Desktop = 1,
    Mobile = 2,
    Browser = 3,
    Console = 4
};

enum class OperatingSystem : uint8_t
{
    Unknown = 0,
    Windows = 1,
    Linux = 2,
    MacOS = 3,
    Android = 4,
    IOS = 5
};

struct Device
{
    DeviceType type = DeviceType::Unknown;
    OperatingSystem os = OperatingSystem::Unknown;

    bool operator==(const Device&) const = default;
};

class Platform
{
public:
    // The arguments are taken as given (already UTF-8 here); sets the device to a Linux desktop and tunes the
    // allocator for the frame loop (allocator_tuning.h).
    void init(std::vector<std::string>& args);

    // Starts the executable at `process` with `args` as its arguments after the program name, passed as they
    // are (no shell, no quoting). False, with an error logged, when the program cannot be started.
    [[nodiscard]] bool spawnProcess(std::string process, const std::vector<std::string>& args);
    int getProcessId();
    // A top-level X11 window whose class hint (instance or class part) is `name` exists. False without a
    // display.
    bool isProcessRunning(std::string_view name);
    // Kills (SIGKILL) the process that owns such a window, as the window's _NET_WM_PID names it; only a
    // process id above 1 of a process of this user, and only that process.
    bool killProcess(std::string_view name);

    // Ends with "/".
    std::string getTempPath();
    // Ends with "/".
    std::string getCurrentDir();
    // A regular file (not a folder) exists at the path.
    bool fileExists(std::string file);
    bool copyFile(std::string from, std::string to);
    bool removeFile(std::string file);
    // Last write time in 100-nanosecond intervals since 1601-01-01 UTC; 0 when the file cannot be read.
    int64_t getFileModificationTime(std::string file);

    // Only a text beginning with "http://" or "https://" (any case) is opened as it is; anything else gets
    // "http://" in front, so no text can open a local file or program. With `now` false the opening is
    // scheduled on g_dispatcher 50 ms later and true is returned at once.
    bool openUrl(std::string url, bool now);
    // The folder is handed to the desktop's opener as it is.
    bool openDir(std::string path, bool now);

    std::string getCPUName();
    double getTotalSystemMemory();
    double getMemoryUsage();
    // Fixed text for this system; it feeds the machine identity, so it must not vary between versions.
    std::string getOSName();

    void setDevice(Device device) { m_device = device; }
    Device getDevice() const { return m_device; }
    // A type or system of Unknown (0) means the current device's.
    std::string getDeviceShortName(DeviceType type = DeviceType::Unknown);
    std::string getOsShortName(OperatingSystem os = OperatingSystem::Unknown);
    DeviceType getDeviceTypeByName(std::string_view shortName);
    OperatingSystem getOsByName(std::string_view shortName);

    bool isDesktop() const { return m_device.type == DeviceType::Desktop; }
    bool isMobile() const { return m_device.type == DeviceType::Mobile; }
    bool isBrowser() const { return m_device.type == DeviceType::Browser; }
    bool isConsole() const { return m_device.type == DeviceType::Console; }

    // The call-site text the logger appends to messages that carry one.
    static std::string traceback(std::string_view where);

private:
    bool openWithDesktop(const std::string& target);

    Device m_device;
};

extern Platform g_platform;
