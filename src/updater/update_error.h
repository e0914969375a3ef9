// Failures of the updater. A failure is either an UpdateError carrying one of the updater's Portuguese texts, or a
// std::filesystem::filesystem_error whose text names the operation that failed ("create_directories", "remove",
// "copy_file", ...) and the path. Both end in the failure report of the run unless a caller settles them.
// Free functions; the updater is single-threaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace updater {

class UpdateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The failure of a journal that is not what the updater wrote: not an object, or a member missing, of the wrong
// JSON type or out of range. Read back from disk, the journal may have been changed by anyone.
inline constexpr const char* kInvalidJournal = "Registro de recuperacao invalido.";
// The same for "rejected.json": not JSON, not an object, or a "release" that is not a text.
inline constexpr const char* kInvalidRejectedRecord = "Registro de release reprovado invalido.";

// Throws a filesystem_error named after `operation`, e.g. "filesystem error: remove: Permission denied [path]".
[[noreturn]] void throwFileSystemError(const char* operation, const std::filesystem::path& path, std::error_code ec);

// The file-system queries and changes every part uses, each failing with its operation's name.
// A missing file is an answer, not an error.
[[nodiscard]] bool pathExists(const std::filesystem::path& path);                          // "exists"
[[nodiscard]] std::filesystem::file_type fileTypeOf(const std::filesystem::path& path);    // "status"
[[nodiscard]] uint64_t fileSizeOf(const std::filesystem::path& path);                      // "file_size"
void createDirectories(const std::filesystem::path& path);                                 // "create_directories"
void removeIfPresent(const std::filesystem::path& path);                                   // "remove"

} // namespace updater
