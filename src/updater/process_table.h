// What the updater needs to know about other processes on Linux, read from /proc, and the bounded wait for the end of
// a process that is not our child (pidfd). Process ids are the updater's unsigned 32-bit numbers; an id above the
// kernel's range names no process. Free functions; the updater is single-threaded.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace updater {

struct ProcessStat
{
    uint32_t parent = 0;
    uint32_t group = 0; // process group, kept by children after their parent has ended
    char state = '?';   // 'Z' zombie, 'X' dead, others alive
};

// 1 to INT_MAX: the ids the kernel hands out. Any other id names no process.
[[nodiscard]] bool isKernelPid(uint32_t pid);

// Ids of the processes in /proc, ascending; `ec` is set when /proc cannot be listed.
[[nodiscard]] std::vector<uint32_t> listProcessIds(std::error_code& ec);
// Fields of /proc/<pid>/stat; nullopt when the process is gone or unreadable.
[[nodiscard]] std::optional<ProcessStat> readProcessStat(uint32_t pid);
// The executable of a running process (/proc/<pid>/exe), without the kernel's " (deleted)" mark of an executable
// replaced since it started; nullopt for zombies and processes we may not inspect.
[[nodiscard]] std::optional<std::string> readProcessExecutable(uint32_t pid);

enum class ProcessWait
{
    Ended,         // the process has ended (zombies included)
    NoSuchProcess, // there was no such process
    StillRunning,  // the time ran out, or the wait itself failed
    CannotWait,    // the process cannot be watched
};
[[nodiscard]] ProcessWait waitForProcessEnd(uint32_t pid, std::chrono::milliseconds timeout);

} // namespace updater
