/*
 * Flushes whole-file writes, copies and renames to disk before reporting success. writeAll loops
 * over short and interrupted write(2) calls and serves both writeFileDurably and copyFileDurably.
 * Each of those opens its target through openRegularFile, so links and non-regular files are
 * refused, then fsyncs the data and returns the result of closing the descriptor, so a failing
 * close is still reported. moveOverDurably renames and then fsyncs the containing directory
 * through syncDirectoryOf.
 */
#include "updater/durable_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "updater/regular_file.h"
#include "updater/unique_fd.h"

namespace fs = std::filesystem;

namespace updater {

namespace {

std::error_code lastError()
{
    // Must run right after the failing call, before anything else can change errno.
    return {errno, std::generic_category()};
}

std::error_code writeAll(int fd, const char* data, size_t size)
{
    // write(2) may accept fewer bytes than asked, so the loop advances by what was written until
    // nothing is left; a zero size returns success without any call.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return {};
}

std::error_code syncDirectoryOf(const fs::path& path)
{
    fs::path directory = path.parent_path();
    // A bare file name has an empty parent, so its entry lives in the current directory.
    if (directory.empty())
        directory = ".";
    UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return lastError();
    // Syncing the directory makes the rename's new entry durable; syncing only the file would not.
    if (::fsync(fd.get()) != 0)
        return lastError();
    return fd.close();
}

} // namespace

std::error_code writeFileDurably(const fs::path& path, std::string_view bytes)
{
    std::error_code ec;
    UniqueFd fd = openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, ec);
    if (ec)
        return ec;
    if (std::error_code ec = writeAll(fd.get(), bytes.data(), bytes.size()))
        return ec;
    if (::fsync(fd.get()) != 0)
        return lastError();
    return fd.close();
}

std::error_code copyFileDurably(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    UniqueFd source = openRegularFile(from, O_RDONLY, ec);
    if (ec)
        return ec;
    struct stat sourceStat{};
    if (::fstat(source.get(), &sourceStat) != 0)
        return lastError();

    UniqueFd target = openRegularFile(to, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, ec, 0600);
    if (ec)
        return ec;
    // An existing target keeps its old mode through O_TRUNC; the copy must carry the source's (executables stay
    // executable through a backup and its restore).
    if (::fchmod(target.get(), sourceStat.st_mode & 07777) != 0)
        return lastError();

    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (got == 0)
            break;
        if (std::error_code ec = writeAll(target.get(), buffer.data(), static_cast<size_t>(got)))
            return ec;
    }
    if (::fsync(target.get()) != 0)
        return lastError();
    return target.close();
}

std::error_code moveOverDurably(const fs::path& from, const fs::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return lastError();
    return syncDirectoryOf(to);
}

} // namespace updater
