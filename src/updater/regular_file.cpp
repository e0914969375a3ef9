#include "updater/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace updater {

UniqueFd openRegularFile(const std::filesystem::path& path, int flags, std::error_code& ec, unsigned mode)
{
    // O_NONBLOCK changes nothing for a regular file; for a FIFO it makes open() fail or return at once.
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode)));
    if (!fd.valid()) {
        ec.assign(errno, std::generic_category());
        return fd;
    }
    struct stat status{};
    if (::fstat(fd.get(), &status) != 0) {
        ec.assign(errno, std::generic_category());
        return {};
    }
    if (!S_ISREG(status.st_mode)) {
        ec = std::make_error_code(std::errc::not_supported);
        return {};
    }
    ec.clear();
    return fd;
}

} // namespace updater
