// File access through the virtual tree: reading, writing, tests, listings, names and types.
#include "core/resource_manager.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include <physfs.h>

#include "app/platform/platform.h"
#include "core/download_cache.h"
#include "core/exception.h"
#include "core/file_stream.h"
#include "core/hidden_literal.h"
#include "core/logger.h"
#include "core/physfs_output_file.h"
#include "core/string_utils.h"

namespace fs = std::filesystem;

namespace {

// PhysFS keeps the last error per thread, so this must run right after the failing call, before
// another call replaces the code.
const char* fileSystemError()
{
    return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
}

// fileExists and directoryExists serve this virtual directory from the finished downloads.
constexpr std::string_view DownloadsRoot = "/downloads";

// The prefix under which readFileContents serves finished downloads, kept out of plain sight in the binary
// and restored once per thread. Its first ten characters are dropped before the lookup.
const std::string& downloadPrefix()
{
    // The key and bytes go only to stdext::decodeHiddenLiteral; the result is cut at its first
    // NUL, or the whole buffer is used if there is none.
    static constexpr uint64_t Key = 0x5A17C3E98B24D60Full;
    static constexpr char Hidden[] = {'\x20', '\xb2', '\x4b', '\xfc', '\x87', '\xaf',
                                      '\x78', '\x3b', '\x6b', '\xa5', '\x0b'};
    // thread_local gives each thread its own copy, decoded on first use, with no locking.
    thread_local const std::string prefix = [] {
        char buffer[sizeof(Hidden)];
        std::copy(std::begin(Hidden), std::end(Hidden), buffer);
        stdext::decodeHiddenLiteral(buffer, sizeof(buffer), Key);
        return std::string(buffer, std::find(std::begin(buffer), std::end(buffer), '\0'));
    }();
    return prefix;
}

constexpr size_t DownloadPrefixDropped = 10;

} // namespace

// Resolves the path, then returns a finished download when the resolved path starts with
// downloadPrefix and a download exists for the remainder; otherwise it reads through PhysFS. Open
// and read failures throw stdext::exception, which callers such as fileSha256 catch.
std::string ResourceManager::readFileContents(const std::string& path)
{
    const std::string resolved = resolvePath(path);
    if (resolved.starts_with(downloadPrefix())) {
        const std::string_view rest = std::string_view(resolved).substr(DownloadPrefixDropped);
        // When no download matches, the same resolved path is still tried in the file system.
        if (const std::shared_ptr<HttpResult> download = getDownload(rest))
            return download->response;
    }
    PHYSFS_File* file = PHYSFS_openRead(resolved.c_str());
    if (!file)
        throw stdext::exception("unable to open file '{}': {}", resolved, fileSystemError());

    // Lengths are 32-bit counts; anything else (or a read that stops short) must not pass as the content.
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    std::string content;
    bool complete = length >= 0 && length <= std::numeric_limits<int32_t>::max();
    if (complete) {
        content.resize(static_cast<size_t>(length));
        complete = PHYSFS_readBytes(file, content.data(), static_cast<PHYSFS_uint64>(length)) == length;
    }
    if (!complete) {
        // A failed length query or a short read reports the PhysFS error; a length above the int32
        // maximum reports the size instead.
        const std::string error = length < 0 ? fileSystemError()
            : length > std::numeric_limits<int32_t>::max() ? "file is too large"
            : fileSystemError();
        // The handle is closed before throwing, so no failure path leaks it.
        PHYSFS_close(file);
        throw stdext::exception("unable to read file '{}': {}", resolved, error);
    }
    PHYSFS_close(file);
    return content;
}

// An empty file sets eofbit and writes nothing. Otherwise the stream state is cleared, the content
// is written at the put position and reading is rewound to the start. Exceptions from
// readFileContents pass through.
void ResourceManager::readFileStream(const std::string& path, std::iostream& stream)
{
    const std::string content = readFileContents(path);
    if (content.empty()) {
        stream.setstate(std::ios::eofbit);
        return;
    }
    stream.clear();
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
    stream.seekg(0, std::ios::beg);
}

FileStreamPtr ResourceManager::openFile(const std::string& path)
{
    // Resolved first; the FileStream gets false where createFile, which opens for writing, passes
    // true.
    const std::string resolved = resolvePath(path);
    PHYSFS_File* file = PHYSFS_openRead(resolved.c_str());
    if (!file)
        throw stdext::exception("unable to open file '{}': {}", resolved, fileSystemError());
    return std::make_shared<FileStream>(resolved, file, false);
}

FileStreamPtr ResourceManager::createFile(const std::string& path)
{
    // Unlike openFile, the path is not resolved; PhysFS opens it relative to its write directory.
    PHYSFS_File* file = PHYSFS_openWrite(path.c_str());
    if (!file)
        throw stdext::exception("failed to create file '{}': {}", path, fileSystemError());
    return std::make_shared<FileStream>(path, file, true);
}

bool ResourceManager::writeFileBytes(const std::string& path, const uint8_t* bytes, uint32_t length,
                                     bool createDirs)
{
    // The path is made relative before use; with createDirs, missing parents are created first,
    // and any failed step returns false.
    const std::string relative = toRelativePath(path);
    if (createDirs) {
        const fs::path parent = fs::path(relative).parent_path();
        if (!parent.empty() && !makeDirectories(parent.generic_string()))
            return false;
    }

    PhysfsOutputFile file;
    if (!file.open(relative)) {
        g_logger.error(PhysfsOutputFile::lastError());
        return false;
    }
    // A truncated file must never be reported as saved, nor stay behind.
    return file.write(bytes, length) && file.commit();
}

bool ResourceManager::writeData(const std::string& path, std::string_view data, bool createDirs)
{
    // Lengths are 32-bit counts: a longer text must not be written cut short.
    if (data.size() > std::numeric_limits<uint32_t>::max()) {
        g_logger.error("Unable to write file '{}': data is too large", path);
        return false;
    }
    return writeFileBytes(path, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()),
                          createDirs);
}

bool ResourceManager::writeFileContents(const std::string& path, const std::string& data)
{
    return writeData(path, data, false);
}

// Creates each missing level in turn: "a/./b" checks or makes "a", then "a/b". A file in the way
// fails, and an empty path returns true.
bool ResourceManager::makeDirectories(const std::string& relativeDir)
{
    fs::path running;
    for (const fs::path& part : fs::path(relativeDir)) {
        if (part == "." || part.empty())
            continue;
        running /= part;
        const std::string current = running.generic_string();
        PHYSFS_Stat stat;
        if (!PHYSFS_stat(current.c_str(), &stat)) {
            if (!PHYSFS_mkdir(current.c_str())) {
                g_logger.error("Unable to create directory '{}': {}", current, fileSystemError());
                return false;
            }
        } else if (stat.filetype != PHYSFS_FILETYPE_DIRECTORY) {
            g_logger.error("Unable to create directory '{}': path is a file", current);
            return false;
        }
    }
    return true;
}

bool ResourceManager::makeDir(const std::string& path)
{
    // A single PhysFS call on the path as given, with no resolving and no parent creation.
    return PHYSFS_mkdir(path.c_str()) != 0;
}

bool ResourceManager::deleteFile(const std::string& path)
{
    // Resolved first, like the reads, so relative names delete what they would open.
    return PHYSFS_delete(resolvePath(path).c_str()) != 0;
}

bool ResourceManager::fileExists(const std::string& path)
{
    // Any path under "/downloads" is answered only from the downloads, with the rest kept as is:
    // "/downloads/x.lzma" looks up "/x.lzma".
    if (path.starts_with(DownloadsRoot))
        return getDownload(std::string_view(path).substr(DownloadsRoot.size())) != nullptr;
    // Folders exist in PhysFS too; excluding them keeps fileExists false for a directory.
    return PHYSFS_exists(resolvePath(path).c_str()) && !directoryExists(path);
}

bool ResourceManager::directoryExists(const std::string& path)
{
    // "/downloads" is reported as a directory even when there are no downloads.
    if (path == DownloadsRoot)
        return true;
    PHYSFS_Stat stat;
    return PHYSFS_stat(resolvePath(path).c_str(), &stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

std::vector<std::string> ResourceManager::listDirectoryFiles(const std::string& directory, bool fullPath, bool raw,
                                                             bool recursive)
{
    std::vector<std::string> result;
    // The file system reads a path only up to a NUL: the rest would be listed as a folder it is not, and
    // each of its entries as that folder again.
    if (directory.find('\0') != std::string::npos) {
        std::string shown = directory;
        stdext::replace_all(shown, std::string(1, '\0'), "\\0");
        g_logger.error("Unable to list directory '{}': the path holds a NUL byte", shown);
        return result;
    }
    std::vector<std::string> inside;
    listDirectoryInto(directory, fullPath, raw, recursive, inside, result);
    // Sorting happens once, after all recursion, so the order does not follow enumeration.
    std::sort(result.begin(), result.end());
    return result;
}

void ResourceManager::listDirectoryInto(const std::string& directory, bool fullPath, bool raw, bool recursive,
                                        std::vector<std::string>& inside, std::vector<std::string>& result)
{
    // With raw set, the path is listed as given; otherwise it is resolved like any read.
    const std::string listed = raw ? directory : resolvePath(directory);
    // A bare nested name resolves against the script's folder or the root, so it can name a folder this
    // listing is already inside of: that one is not listed again.
    if (std::find(inside.begin(), inside.end(), listed) != inside.end())
        return;
    char** entries = PHYSFS_enumerateFiles(listed.c_str());
    if (!entries)
        return;

    inside.push_back(listed);
    for (char** entry = entries; *entry; ++entry) {
        std::string name;
        // Names come out bare, as "/a" under the root, or as "dir/a" when fullPath is set.
        if (!fullPath)
            name = *entry;
        else if (listed == "/")
            name = std::string("/") + *entry;
        else
            name = listed + "/" + *entry;

        // When recursing, a folder is replaced by its contents and never appears in the result
        // itself.
        if (recursive && directoryExists("/" + name))
            listDirectoryInto(name, fullPath, raw, recursive, inside, result);
        else
            result.push_back(std::move(name));
    }
    // Popped after the children, so only the current chain of ancestors is guarded; a sibling that
    // resolves to a listed folder is still listed.
    inside.pop_back();
    PHYSFS_freeList(entries);
}

// Works on the real file system, not PhysFS, and returns entries unsorted. A missing path gives an
// empty list and any other status error throws. Each level adds itself as a search path before it
// is listed.
std::vector<std::string> ResourceManager::getDirectoryFiles(const std::string& path, bool filenameOnly,
                                                            bool recursive)
{
    const fs::path dir(path);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(dir, ec);
    // Checked before ec, so a missing path returns empty instead of throwing.
    if (status.type() == fs::file_type::not_found)
        return {};
    if (ec)
        throw fs::filesystem_error("exists", dir, ec);

    addSearchPath(dir.generic_string(), true);

    std::vector<std::string> result;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (recursive && entry.is_directory()) {
            std::vector<std::string> nested = getDirectoryFiles(entry.path().string(), filenameOnly, recursive);
            result.insert(result.end(), std::make_move_iterator(nested.begin()), std::make_move_iterator(nested.end()));
        } else {
            result.push_back(filenameOnly ? entry.path().filename().string() : entry.path().generic_string());
        }
    }
    return result;
}

std::string ResourceManager::getFileName(const std::string& path)
{
    // Splits on either separator: "a\\b/c.txt" gives "c.txt", and a name without one is returned
    // whole.
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

int64_t ResourceManager::getFileTime(const std::string& path)
{
    // getRealPath maps the path to an OS path before the platform query.
    return g_platform.getFileModificationTime(getRealPath(path));
}

bool ResourceManager::isFileType(const std::string& filename, const std::string& type)
{
    // A case-sensitive suffix match that includes the dot: "logo.PNG" is not of type "png".
    return filename.ends_with("." + type);
}

std::string ResourceManager::guessFilePath(const std::string& filename, const std::string& type)
{
    // "logo" with "png" becomes "logo.png"; "logo.png" is returned unchanged.
    return isFileType(filename, type) ? filename : filename + "." + type;
}
