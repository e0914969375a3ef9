// Crash-safe file primitives on POSIX: whole writes and copies that reach the disk before they are used, and a move
// that replaces its target in one step (rename(2)) and then makes the directory entry durable. They report errors as
// codes; the callers turn them into the updater's own failures. Free functions; the updater is single-threaded.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace updater {

// Creates or truncates `path`, writes `bytes` whole and flushes them to the disk. Like every file written here, it
// must be a regular file and is not reached through a link (an error otherwise).
[[nodiscard]] std::error_code writeFileDurably(const std::filesystem::path& path, std::string_view bytes);

// Copies the regular file `from` (links followed) onto the regular file `to` (created or truncated, never through a
// link), with `from`'s permission bits, flushed to the disk. `from` is never changed. Any other kind of file at
// either name is an error, never a wait.
[[nodiscard]] std::error_code copyFileDurably(const std::filesystem::path& from, const std::filesystem::path& to);

// rename(2) of `from` over `to`, then an fsync of `to`'s directory. A failed rename leaves both as they were; a failed
// directory sync is reported although the move has happened, since its durability is then unknown.
[[nodiscard]] std::error_code moveOverDurably(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace updater
