/*
 * Reads other processes' state from /proc and waits for an unrelated process to end. Each
 * per-process function first refuses ids outside 1 to INT_MAX through isKernelPid, so no such
 * value is passed on as a pid_t. listProcessIds gathers the numeric /proc entries. readProcessStat
 * and readProcessExecutable read one process's stat line and exe link, and waitForProcessEnd polls
 * a pidfd until a deadline.
 */
#include "updater/process_table.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>

#include "updater/unique_fd.h"

namespace updater {

bool isKernelPid(uint32_t pid)
{
    return pid != 0 && pid <= static_cast<uint32_t>(INT_MAX);
}

std::vector<uint32_t> listProcessIds(std::error_code& ec)
{
    ec.clear();
    std::vector<uint32_t> ids;
    // With closedir as its deleter, the unique_ptr closes the directory on every return.
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc) {
        ec.assign(errno, std::generic_category());
        return ids;
    }
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string_view name(entry->d_name);
        uint32_t id = 0;
        // Only entries that are entirely a decimal number are kept: "self" fails to parse, and
        // "12a" fails the end check.
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
        if (error == std::errc() && end == name.data() + name.size() && id != 0)
            ids.push_back(id);
    }
    // readdir returns entries in no set order, so sorting makes the result ascending.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<ProcessStat> readProcessStat(uint32_t pid)
{
    if (!isKernelPid(pid))
        return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses, so read after the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // Example: in "42 (a) b) S 1 42 ..." the last ')' follows "b", so the fields read are S, 1 and
    // 42.
    std::istringstream fields(line.substr(close + 1));
    ProcessStat stat;
    long long parent = 0;
    long long group = 0;
    if (!(fields >> stat.state >> parent >> group))
        return std::nullopt;
    // A negative value becomes 0 before narrowing to 32 bits.
    stat.parent = static_cast<uint32_t>(std::max(parent, 0LL));
    stat.group = static_cast<uint32_t>(std::max(group, 0LL));
    return stat;
}

std::optional<std::string> readProcessExecutable(uint32_t pid)
{
    if (!isKernelPid(pid))
        return std::nullopt;
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // readlink adds no terminator. A result that fills the whole buffer may be cut short, so it is
    // refused, and so is an empty one.
    if (length <= 0 || static_cast<size_t>(length) >= target.size())
        return std::nullopt;
    target.resize(static_cast<size_t>(length));
    static constexpr std::string_view kDeleted = " (deleted)";
    if (target.ends_with(kDeleted))
        target.resize(target.size() - kDeleted.size());
    return target;
}

ProcessWait waitForProcessEnd(uint32_t pid, std::chrono::milliseconds timeout)
{
    if (!isKernelPid(pid))
        return ProcessWait::NoSuchProcess;
    // Through syscall(): glibc 2.36 declares pidfd_open without C linkage for C++.
    const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    // ESRCH means the id names no process; any other failure to open the pidfd becomes CannotWait.
    if (!process.valid())
        return errno == ESRCH ? ProcessWait::NoSuchProcess : ProcessWait::CannotWait;

    // A pidfd turns readable when the process ends, whether or not anyone has reaped it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The remaining time is recomputed on each pass, so an interrupted poll does not restart
        // the full timeout. Past the deadline the value is negative and clamped to 0, which makes
        // poll return at once.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watch{process.get(), POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready > 0)
            return ProcessWait::Ended;
        if (ready == 0)
            return ProcessWait::StillRunning;
        // Only EINTR retries; any other poll error ends the wait as StillRunning.
        if (errno != EINTR)
            return ProcessWait::StillRunning;
    }
}

} // namespace updater
