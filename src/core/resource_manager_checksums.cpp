// Checksums by which scripts decide what to download: CRC-32 and SHA-256 of files and of the executable.
#include "core/resource_manager.h"

#include <fstream>
#include <limits>
#include <optional>

#include <physfs.h>

#include "core/crypt.h"
#include "core/logger.h"

namespace {

// The whole file at a virtual path as given (not resolved); nothing when it cannot be read whole.
std::optional<std::string> readWholeFile(const std::string& path)
{
    PHYSFS_File* file = PHYSFS_openRead(path.c_str());
    if (!file)
        return std::nullopt;
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    std::optional<std::string> content;
    // An unknown length (negative) or one above the int32 maximum leaves content empty, so the
    // file counts as unreadable.
    if (length >= 0 && length <= std::numeric_limits<int32_t>::max()) {
        content.emplace(static_cast<size_t>(length), '\0');
        // A short read must not pass for the file's checksum.
        if (PHYSFS_readBytes(file, content->data(), static_cast<PHYSFS_uint64>(length)) != length)
            content.reset();
    }
    PHYSFS_close(file);
    return content;
}

} // namespace

// Cached by the exact path string, so a file changed after its first checksum still returns the
// old value. Failures are not cached and are retried on the next call.
std::string ResourceManager::fileChecksum(const std::string& path)
{
    if (const auto cached = m_fileChecksums.find(path); cached != m_fileChecksums.end())
        return cached->second;
    const std::optional<std::string> content = readWholeFile(path);
    if (!content)
        return "";
    std::string checksum = Crypt::crc32(*content, false);
    m_fileChecksums.emplace(path, checksum);
    return checksum;
}

// Reads through readFileContents, so the path is resolved and may be served from downloads. Any
// exception becomes an empty string, while an empty file still gets a real digest.
std::string ResourceManager::fileSha256(const std::string& path)
{
    try {
        return Crypt::sha256(readFileContents(path));
    } catch (const std::exception& e) {
        g_logger.debug("Unable to read '{}' for SHA-256: {}", path, e.what());
        return "";
    }
}

std::string ResourceManager::fileSha256InWorkDir(const std::string& relativePath)
{
    try {
        return Crypt::sha256(readFileContentsFromWorkDir(relativePath));
    } catch (const std::exception& e) {
        g_logger.debug("Unable to read workdir file '{}' for SHA-256: {}", relativePath, e.what());
        return "";
    }
}

std::map<std::string, std::string> ResourceManager::filesChecksums()
{
    std::map<std::string, std::string> checksums;
    // Lists every file under the root recursively with full paths; files that cannot be read are
    // left out of the map rather than given an empty checksum.
    for (const std::string& path : listDirectoryFiles("/", true, false, true)) {
        if (const std::optional<std::string> content = readWholeFile(path))
            checksums.emplace(path, Crypt::crc32(*content, false));
    }
    return checksums;
}

// The executable is read once and its CRC-32 is cached; a failed open or read returns empty
// without caching, so a later call tries again.
std::string ResourceManager::selfChecksum()
{
    if (!m_selfChecksum.empty())
        return m_selfChecksum;
    std::ifstream file(m_executablePath, std::ios::binary);
    if (!file)
        return "";
    std::string content;
    char buffer[1 << 16];
    // The last, partial block makes read fail but still sets gcount, so it is appended; the next
    // pass reads nothing and ends the loop.
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0)
        content.append(buffer, static_cast<size_t>(file.gcount()));
    if (file.bad())
        return "";
    m_selfChecksum = Crypt::crc32(content, false);
    return m_selfChecksum;
}
