// Processor, memory and system name.
#include "app/platform/platform.h"

#include <fstream>

#include <unistd.h>

// Returns the text after the colon of the first "model name" line, without its leading spaces. The
// result is empty when /proc/cpuinfo cannot be opened, has no such line, or has nothing after the
// colon.
std::string Platform::getCPUName()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (!line.starts_with("model name"))
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const size_t start = line.find_first_not_of(' ', colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

double Platform::getTotalSystemMemory()
{
    // Physical memory in bytes is the page count times the page size; either sysconf value being
    // -1 or 0 gives 0.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<double>(pages) * static_cast<double>(pageSize);
}

double Platform::getMemoryUsage()
{
    // statm: total program size, then resident pages.
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    // The resident page count is the second field; a failed read gives 0, and otherwise pages
    // times page size gives bytes.
    if (!(statm >> size >> resident))
        return 0;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

std::string Platform::getOSName()
{
    return "Linux";
}
