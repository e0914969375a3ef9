// The one way the updater opens a file it reads or writes: never blocking in open() (a FIFO planted under a file's
// name would wait for a peer for ever, while the run holds the folder lock) and refusing anything but a regular
// file. Free function; the updater is single-threaded.
#pragma once

#include <filesystem>
#include <system_error>

#include "updater/unique_fd.h"

namespace updater {

// open(2) of `path` with `flags` (O_RDONLY, O_WRONLY | O_CREAT ..., plus O_NOFOLLOW where a link must not be
// followed) and O_CLOEXEC | O_NONBLOCK added; `mode` applies to a created file. An invalid descriptor and `ec` set
// when the open fails or the file is not a regular file (a directory, FIFO, socket or device).
[[nodiscard]] UniqueFd openRegularFile(const std::filesystem::path& path, int flags, std::error_code& ec,
                                       unsigned mode = 0666);

} // namespace updater
