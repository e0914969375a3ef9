// File tests, copies and folders by host path.
#include "app/platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds between 1601-01-01 and 1970-01-01: file times are kept in the 1601-based 100 ns unit.
constexpr int64_t EpochDifferenceSeconds = 11644473600LL;

// An empty path becomes "/". A path that already ends in "/" is left as it is.
void ensureTrailingSlash(std::string& path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
}

} // namespace

std::string Platform::getTempPath()
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp/. A set value gets a trailing slash only if it
    // lacks one.
    std::string path = (tmp && *tmp) ? tmp : "/tmp/";
    ensureTrailingSlash(path);
    return path;
}

std::string Platform::getCurrentDir()
{
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).generic_string();
    if (ec)
        return {};
    ensureTrailingSlash(dir);
    return dir;
}

bool Platform::fileExists(std::string file)
{
    struct stat st{};
    // stat follows symbolic links: a link to a regular file counts, while a dangling link does
    // not. Any non-directory counts, not only regular files.
    return ::stat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool Platform::copyFile(std::string from, std::string to)
{
    std::error_code ec;
    // An existing destination is overwritten. Errors come back through ec rather than as an
    // exception.
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
}

bool Platform::removeFile(std::string file)
{
    struct stat st{};
    // Folders are not files: only non-directories are removed.
    if (::lstat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // lstat looks at the link itself, so a symbolic link to a folder is unlinked as a link.
    return ::unlink(file.c_str()) == 0;
}

int64_t Platform::getFileModificationTime(std::string file)
{
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0)
        return 0;
    // E.g. an st_mtim of 0 s and 250 ns gives 11644473600 × 10^7 + 2 = 116444736000000002. Sub-100
    // ns parts are truncated.
    return (static_cast<int64_t>(st.st_mtim.tv_sec) + EpochDifferenceSeconds) * 10'000'000LL
        + st.st_mtim.tv_nsec / 100;
}
