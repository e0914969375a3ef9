// Unpacking downloaded zip and rar archives into the write directory.
#include "core/resource_manager.h"

#include <algorithm>

#include <archive.h>
#include <archive_entry.h>

#include "core/http_result.h"
#include "core/logger.h"
#include "core/physfs_output_file.h"

namespace fs = std::filesystem;

namespace {

// Entry data is moved to its file in pieces of this size, never held whole: a small archive may unpack to
// far more than fits in memory.
constexpr size_t ExtractChunk = 8192;

// Lets ArchiveReader free the libarchive reader on every return path of extractDownloadedArchive,
// the error returns included.
struct ArchiveFree
{
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// Turns every backslash into a forward slash, so names written with either separator split and
// match the same way: "a\\b.txt" becomes "a/b.txt".
std::string withSlashes(std::string_view path)
{
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// libarchive may report no message for a failure; the fallback keeps a null pointer out of the log
// formatting.
std::string_view archiveError(archive* reader)
{
    const char* text = archive_error_string(reader);
    return text ? text : "unknown error";
}

// Prefers the UTF-8 form of the entry's path and falls back to the raw one; an entry with neither
// gets an empty name.
std::string entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return utf8;
    if (const char* plain = archive_entry_pathname(entry))
        return plain;
    return "";
}

} // namespace

// Maps an archive entry name to a path relative to the destination, or returns empty to mean the
// entry is skipped. With a prefix, the first match that starts the name or follows a slash is
// used: "./pack/data/x.bin" with prefix "data" becomes "pack/data/x.bin", the prefix becomes
// "data/" and is found at 5, giving "x.bin" when strip is set and "data/x.bin" when it is not.
// Without a prefix, strip drops only the first path component.
std::string ResourceManager::archiveEntryTarget(std::string_view entryName, std::string_view prefix, bool strip)
{
    std::string name = withSlashes(entryName);
    // Repeated so that "././a" is handled as "a".
    while (name.starts_with("./"))
        name.erase(0, 2);
    std::string cleanPrefix = withSlashes(prefix);
    // Leading slashes go so the prefix can match inside relative entry names; a prefix of only
    // slashes becomes empty.
    cleanPrefix.erase(0, cleanPrefix.find_first_not_of('/'));

    // A prefix without an extension names a directory; one with an extension (data/file.bin) a file.
    if (!cleanPrefix.empty() && cleanPrefix.back() != '/' && !fs::path(cleanPrefix).filename().has_extension())
        cleanPrefix += '/';

    std::string candidate;
    if (!cleanPrefix.empty()) {
        size_t at = name.find(cleanPrefix);
        // Skips matches that begin mid-component: in "mydata/x" the prefix "data/" is found at 2,
        // after 'y', so the search moves on and here finds nothing.
        while (at != std::string::npos && at != 0 && name[at - 1] != '/')
            at = name.find(cleanPrefix, at + 1);
        if (at == std::string::npos)
            return "";
        candidate = strip ? name.substr(at + cleanPrefix.size()) : name.substr(at);
    } else if (strip) {
        const size_t slash = name.find('/');
        // A name with no slash is kept whole, so a top-level "readme.txt" survives strip.
        candidate = slash == std::string::npos ? name : name.substr(slash + 1);
    } else {
        candidate = name;
    }
    // An entry named from the root is refused, not taken as relative; the rest is checked like any
    // work-directory path (drive prefixes, leaving the destination).
    if (candidate.starts_with('/'))
        return "";
    return sanitizeWorkDirPath(candidate).generic_string();
}

// Unpacks a download found through findDownload into destinationDir. It stops at the first failure
// and returns false, and files committed before that remain; it returns true only when the archive
// ends normally and at least one file was written.
bool ResourceManager::extractDownloadedArchive(const std::string& downloadPath, const std::string& destinationDir,
                                               const std::string& prefix, bool strip)
{
    const std::shared_ptr<HttpResult> download = findDownload(downloadPath);
    if (!download) {
        g_logger.error("Cannot find downloaded archive '{}'", downloadPath);
        return false;
    }
    if (download->response.empty()) {
        g_logger.error("Downloaded archive '{}' is empty", downloadPath);
        return false;
    }

    ArchiveReader reader(archive_read_new());
    if (!reader) {
        g_logger.error("Unable to initialize archive reader for '{}'", downloadPath);
        return false;
    }
    // Only zip, rar and rar5 are enabled; the filters let compressed wrappers around them be read.
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    archive_read_support_filter_all(reader.get());
    // The reader works straight on the cached response, which the download pointer keeps alive for
    // the whole loop.
    if (archive_read_open_memory(reader.get(), download->response.data(), download->response.size()) !=
        ARCHIVE_OK) {
        g_logger.error("Unable to open downloaded archive '{}': {}", downloadPath,
                       archiveError(reader.get()));
        return false;
    }

    std::string destination = toRelativePath(destinationDir);
    // A trailing slash lets destination and target be joined directly; an empty destination puts
    // targets at the write root.
    if (!destination.empty() && destination.back() != '/')
        destination += '/';

    bool wroteAny = false;
    char chunk[ExtractChunk];
    for (;;) {
        archive_entry* entry = nullptr;
        const int header = archive_read_next_header(reader.get(), &entry);
        if (header == ARCHIVE_EOF)
            return wroteAny;
        if (header != ARCHIVE_OK) {
            g_logger.error("Unable to read archive '{}': {}", downloadPath, archiveError(reader.get()));
            return false;
        }

        const std::string name = entryName(entry);
        // Some formats mark directories by type only, without the trailing separator.
        const bool directory = name.ends_with('/') || name.ends_with('\\') || archive_entry_filetype(entry) == AE_IFDIR;
        const std::string target = archiveEntryTarget(name, prefix, strip);
        // Skipped entries still have their data consumed, so the next header read starts at the
        // following entry.
        if (directory || target.empty()) {
            archive_read_data_skip(reader.get());
            continue;
        }

        const std::string path = destination + target;
        const fs::path parent = fs::path(path).parent_path();
        // Missing parent directories are created before the file is opened.
        if (!parent.empty() && !makeDirectories(parent.generic_string()))
            return false;
        PhysfsOutputFile file;
        if (!file.open(path)) {
            g_logger.error(PhysfsOutputFile::lastError());
            return false;
        }
        for (;;) {
            // Each entry is copied in ExtractChunk pieces until a read returns 0 at the end of its
            // data.
            const la_ssize_t got = archive_read_data(reader.get(), chunk, sizeof(chunk));
            if (got < 0) {
                g_logger.error("Unable to read archive entry '{}' from '{}': {}", name, downloadPath,
                               archiveError(reader.get()));
                return false;
            }
            if (got == 0)
                break;
            if (!file.write(chunk, static_cast<size_t>(got)))
                return false;
        }
        // A file counts as written only after commit succeeds; failed reads or writes return
        // before commit.
        if (!file.commit())
            return false;
        wroteAny = true;
    }
}

bool ResourceManager::extractDownloadedArchiveToWorkDir(const std::string& downloadPath,
                                                        const std::string& destinationDir, const std::string& prefix,
                                                        bool strip)
{
    // Runs the extraction through inWorkDirWriteBracket and returns its result.
    return inWorkDirWriteBracket(
        [&] { return extractDownloadedArchive(downloadPath, destinationDir, prefix, strip); });
}

// Despite the name, rar archives are accepted too: the call forwards unchanged to
// extractDownloadedArchive.
bool ResourceManager::extractDownloadedZip(const std::string& downloadPath, const std::string& destinationDir,
                                           const std::string& prefix, bool strip)
{
    return extractDownloadedArchive(downloadPath, destinationDir, prefix, strip);
}
