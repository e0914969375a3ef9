// Exclusion between updater runs on one client folder: an exclusive flock(2) on a lock file in the state folder whose
// name carries the folder's hash ("MorlixaUpdate-<hash>.lock"). Held from a successful construction to destruction;
// the kernel drops it when the process ends in any way, and the descriptor is close-on-exec, so a started client
// never holds it. Owned by updaterMain; single thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/unique_fd.h"

namespace updater {

// 64-bit FNV-1a over the UTF-16LE form of `folder` with A to Z lower-cased (no other letter changes). Bytes that
// are not valid UTF-8 count as one unit each, 0xDC00 + the byte.
[[nodiscard]] uint64_t folderHash(std::string_view folder);
// The lock file's name: "MorlixaUpdate-", folderHash(clientDir) in decimal, ".lock".
[[nodiscard]] std::string folderLockName(const std::filesystem::path& clientDir);

class FolderLock
{
public:
    enum class Outcome
    {
        Acquired,
        HeldByAnother, // another updater works on this folder
        Unavailable,   // the lock file cannot be opened or locked, or is not a regular file (a link, a FIFO...)
    };

    // Tries once and never waits.
    explicit FolderLock(const std::filesystem::path& lockFile);

    Outcome outcome() const { return m_outcome; }
    bool held() const { return m_outcome == Outcome::Acquired; }

private:
    UniqueFd m_fd;
    Outcome m_outcome = Outcome::Unavailable;
};

} // namespace updater
