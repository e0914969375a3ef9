// Crash-safe file primitives on POSIX: whole writes and copies that reach the disk before they are used, and a move
// that replaces its target in one step (rename(2)) and then makes the directory entry durable. They report errors as
// codes; the callers turn them into the updater's own failures. Free functions; the updater is single-threaded.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace updater {

// Creates or truncates `path`, writes `bytes` whole and flushes them to the disk.
[[nodiscard]] std::error_code writeFileDurably(const std::filesystem::path& path, std::string_view bytes);

// Copies the regular file `from` onto `to` (created or truncated, following links like any open), with `from`'s
// permission bits, flushed to the disk. `from` is never changed.
[[nodiscard]] std::error_code copyFileDurably(const std::filesystem::path& from, const std::filesystem::path& to);

// rename(2) of `from` over `to`, then an fsync of `to`'s directory. A failed rename leaves both as they were; a failed
// directory sync is reported although the move has happened, since its durability is then unknown.
[[nodiscard]] std::error_code moveOverDurably(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace updater
