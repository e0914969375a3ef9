/*
 * Implements the updater's file-system wrappers. Each one calls the error_code form of a
 * std::filesystem function and turns a set code into a filesystem_error named after that
 * operation.
 */
#include "updater/update_error.h"

namespace fs = std::filesystem;

namespace updater {

void throwFileSystemError(const char* operation, const fs::path& path, std::error_code ec)
{
    throw fs::filesystem_error(operation, path, ec);
}

bool pathExists(const fs::path& path)
{
    std::error_code ec;
    const bool present = fs::exists(path, ec);
    if (ec)
        throwFileSystemError("exists", path, ec);
    return present;
}

fs::file_type fileTypeOf(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // status() reports absence both as a type and as an error code; only the type matters.
    if (status.type() == fs::file_type::not_found)
        return fs::file_type::not_found;
    if (ec)
        throwFileSystemError("status", path, ec);
    return status.type();
}

uint64_t fileSizeOf(const fs::path& path)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec)
        throwFileSystemError("file_size", path, ec);
    return size;
}

void createDirectories(const fs::path& path)
{
    std::error_code ec;
    // An empty path is refused explicitly, with invalid_argument.
    if (path.empty())
        throwFileSystemError("create_directories", path, std::make_error_code(std::errc::invalid_argument));
    // A directory that already exists is not an error.
    fs::create_directories(path, ec);
    if (ec)
        throwFileSystemError("create_directories", path, ec);
}

void removeIfPresent(const fs::path& path)
{
    std::error_code ec;
    // A missing path is not an error: remove returns false without setting the code.
    fs::remove(path, ec);
    if (ec)
        throwFileSystemError("remove", path, ec);
}

} // namespace updater
