// The client's virtual file system (`g_resources`): a thin layer over PhysicsFS that mounts the work
// directory, further search paths and packages into one tree for reading, confines writing to one write
// directory, resolves the paths scripts name and serves files as text or as `FileStream`s.
//
// One global instance, constructed empty. init, terminate, launchNewerExecutable and discoverWorkDir run on
// the main thread during start-up and shutdown; the other operations are called by scripts on the logic
// thread or by loaders on any thread. There is no lock of its own: PhysicsFS serialises its calls, and the
// fields change only through start-up code and script calls.
//
// Virtual paths use "/" and, once resolved, begin with "/". Host paths (work, write and user directories,
// search paths) are handed to PhysicsFS as they are.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class FileStream;
using FileStreamPtr = std::shared_ptr<FileStream>;
class DownloadCache;
struct HttpResult;

class ResourceManager
{
public:
    // Start-up and shutdown (main thread).
    // Starts PhysicsFS (symbolic links inside mounted directories are followed) and records the running
    // executable's absolute path. Throws std::filesystem::filesystem_error when that path cannot be read.
    void init(const char* argv0);
    void terminate();
    // Mounts the first candidate directory that holds `probeFile` in front of the search path and makes it
    // the work directory: the current directory, the executable's directory, its "game_data" folder, its
    // parent and the parent's "share/<compact name>". False, with nothing mounted, when none holds it.
    [[nodiscard]] bool discoverWorkDir(std::string_view probeFile);
    // When the executable's folder holds a newer build of this program (an executable regular file named
    // like the running one with "-" and digits added), starts it with the same arguments (args[0], the
    // program path, is replaced by the newer build's), then removes the older builds and returns true:
    // the caller must exit. When the running build is the newest, the older ones are removed and the result is
    // false; when the newer one cannot be started, the error is logged, nothing is removed and the result is
    // false, so this run goes on.
    [[nodiscard]] bool launchNewerExecutable(const std::vector<std::string>& args);
    // The user directory given on the command line ("--user-dir=<path>").
    void setUserDirOverride(std::string dir) { m_userDirOverride = std::move(dir); }

    // Search paths and directories.
    // Mounts `path`, or else the first existing search path with `path` appended to it (no separator is
    // inserted); records the mounted text at the front or back of the search paths.
    bool addSearchPath(const std::string& path, bool pushFront);
    // `path` must be the text addSearchPath recorded.
    bool removeSearchPath(const std::string& path);
    // Mounts, in front, every file of `packagesDir` whose name ends with `packageExt` (case-sensitive,
    // dot included by the caller); later names end up in front of earlier ones.
    void searchAndAddPackages(const std::string& packagesDir, const std::string& packageExt);
    // Makes `path` the write directory and searchable at the back. `create` is accepted and not used.
    bool setWriteDir(const std::string& path, bool create);
    // The write directory: the command line's user directory when given, else the per-user data folder
    // followed by `appWriteDirName`, created when missing.
    bool setupUserWriteDir(const std::string& appWriteDirName);

    const std::string& getWorkDir() const { return m_workDir; }
    const std::string& getWriteDir() const { return m_writeDir; }
    // The per-user data folder (the command line's user directory is not looked at).
    std::string getUserDir();
    const std::deque<std::string>& getSearchPaths() const { return m_searchPaths; }
    const std::filesystem::path& getExecutablePath() const { return m_executablePath; }
    // The host directory or package a virtual path is read from; empty when none.
    std::string getRealDir(const std::string& path);
    // getRealDir of the path, "/" and the path as given.
    std::string getRealPath(const std::string& path);

    // An absolute path stays; a relative one is taken relative to the running script's directory. Every
    // "//" is then replaced by "/" in one pass. The result begins with "/".
    std::string resolvePath(const std::string& path);

    // Reading (paths resolved). Both throw stdext::exception "unable to open file '{}': {}" when the file
    // cannot be opened, and "unable to read file '{}': {}" when it cannot be read whole.
    std::string readFileContents(const std::string& path);
    // Puts the whole file into `stream` at its put position and rewinds its get position; an empty file
    // leaves the stream at end-of-file.
    void readFileStream(const std::string& path, std::iostream& stream);
    FileStreamPtr openFile(const std::string& path);

    // Writing, relative to the write directory. Writes are checked: a short write or a failed close
    // returns false with the PhysicsFS error logged, and leaves no partial file.
    // Throws stdext::exception "failed to create file '{}': {}". The path is used as given.
    FileStreamPtr createFile(const std::string& path);
    bool writeFileContents(const std::string& path, const std::string& data);
    bool writeFileBytes(const std::string& path, const uint8_t* bytes, uint32_t length, bool createDirs);
    // Creates every missing directory of a relative directory path inside the write directory.
    bool makeDirectories(const std::string& relativeDir);
    bool makeDir(const std::string& path);
    bool deleteFile(const std::string& path);

    // Tests and listings.
    // A file that is not a directory.
    bool fileExists(const std::string& path);
    bool directoryExists(const std::string& path);
    // Sorted ascending; `raw` lists `directory` as given instead of resolving it; `recursive` replaces each
    // sub-directory by its own listing, except a folder the listing is already inside of. A directory
    // holding a NUL byte is refused with an error (empty result).
    std::vector<std::string> listDirectoryFiles(const std::string& directory, bool fullPath, bool raw,
                                                bool recursive);
    // Lists a host directory in the system's order, mounting it (and each directory visited) in front of
    // the search path. Throws std::filesystem::filesystem_error on an unreadable entry.
    std::vector<std::string> getDirectoryFiles(const std::string& path, bool filenameOnly, bool recursive);

    // Names and types (paths as given).
    static std::string getFileName(const std::string& path);
    // Last write time of the file the path is read from, in the platform's file-time unit.
    int64_t getFileTime(const std::string& path);
    // The name ends with "." and `type` (case-sensitive).
    static bool isFileType(const std::string& filename, const std::string& type);
    // The name, with "." and `type` appended unless it already ends with them.
    static std::string guessFilePath(const std::string& filename, const std::string& type);

    // Work-directory files on the host file system (relative paths, never leaving the work directory).
    bool fileExistsInWorkDir(const std::string& relativePath);
    // Throws stdext::exception "invalid workdir file path '{}'" or "unable to open workdir file '{}'".
    std::string readFileContentsFromWorkDir(const std::string& relativePath);
    // Writes into the work directory instead of the write directory, creating missing directories.
    bool writeFileContentsToWorkDir(const std::string& path, const std::string& data);

    // "\\" becomes "/" and leading "/" are removed.
    static std::string toRelativePath(std::string_view path);
    // The normalised relative host path, or an empty path for one that is empty, absolute (a root, a drive
    // letter or a network-share prefix) or leaves the work directory.
    static std::filesystem::path sanitizeWorkDirPath(std::string_view path);

    // Downloads. Finished downloads are served from the cache the HTTP module hands over (none until then):
    // readFileContents reads "/downloads/<path>", fileExists tests "/downloads<path>", directoryExists
    // knows "/downloads".
    void setDownloadCache(std::shared_ptr<const DownloadCache> cache) { m_downloads = std::move(cache); }
    // The download of a path written with or without a leading "/downloads/" or "downloads/"; null when
    // there is none.
    std::shared_ptr<HttpResult> findDownload(std::string_view downloadPath) const;
    // Decodes .xz or .lzma data; false, with the error logged, on bad data, more than LzmaOutputLimit bytes,
    // or a header asking for a dictionary larger than that output could need.
    static constexpr size_t LzmaOutputLimit = 268435456;
    static bool decompressLzma(std::string_view input, std::string& output);
    // Writes a download (LZMA-decoded when asked) into the write directory, making missing directories.
    bool writeDownloadedFile(const std::string& downloadPath, const std::string& destination, bool decompress);
    bool writeDownloadedFileToWorkDir(const std::string& downloadPath, const std::string& destination,
                                      bool decompress);
    // Unpacks a downloaded zip or rar archive into a directory of the write directory, each entry streamed
    // to its file; see archiveEntryTarget for which entries go where. True when at least one file was
    // written and the archive was read to its end; files written before a failure stay.
    bool extractDownloadedArchive(const std::string& downloadPath, const std::string& destinationDir,
                                  const std::string& prefix, bool strip);
    bool extractDownloadedArchiveToWorkDir(const std::string& downloadPath, const std::string& destinationDir,
                                           const std::string& prefix, bool strip);
    bool extractDownloadedZip(const std::string& downloadPath, const std::string& destinationDir,
                              const std::string& prefix, bool strip);
    // Where an archive entry goes below the destination: only entries at or under `prefix` (matched at the
    // start of the name or after a "/"), with the part before it dropped and, with `strip`, the prefix
    // itself (or, without a prefix, the first directory). Empty (skip the entry) when nothing is left or
    // the path would be absolute or leave the destination.
    static std::string archiveEntryTarget(std::string_view entryName, std::string_view prefix, bool strip);

    // Checksums. CRC-32 texts are lower-case hexadecimal without leading zeros, SHA-256 texts 64 lower-case
    // digits; an unreadable file gives "".
    // Cached per path text for the life of the manager, also when the file changes later.
    std::string fileChecksum(const std::string& path);
    std::string fileSha256(const std::string& path);
    std::string fileSha256InWorkDir(const std::string& relativePath);
    // Every file of the virtual tree with its CRC-32; unreadable files are left out.
    std::map<std::string, std::string> filesChecksums();
    // CRC-32 of the running executable, cached once computed.
    std::string selfChecksum();

    // Self-update. Writes each downloaded path of the set into the work directory, logging each path that
    // is missing or cannot be written; the work directory is mounted first afterwards.
    void updateFiles(const std::set<std::string>& files);
    // Writes a downloaded build of the client, with the executable bit, into the work directory as the
    // running executable's stem, "-", the seconds since 1970 and its extension; the next start hands over
    // to it. With an expected SHA-256 (hexadecimal, either case) a download that differs writes nothing.
    // False, with the error logged, when the name is too short or missing from the downloads, or the write
    // fails (no partial file stays).
    bool updateExecutable(std::string fileName, const std::string& expectedSha256 = "");
    // Registered for scripts; they do nothing.
    std::string createArchive(const std::map<std::string, std::string>& files) { return ""; }
    std::map<std::string, std::string> decompressArchive(const std::string& data) { return {}; }

private:
    // One level of listDirectoryFiles; `inside` holds the folders being listed around it.
    void listDirectoryInto(const std::string& directory, bool fullPath, bool raw, bool recursive,
                           std::vector<std::string>& inside, std::vector<std::string>& result);
    // Directory that relative paths resolve against: the running script's directory, the root while no
    // script runs or the calling thread is preparing a frame.
    std::string relativePathBase() const;
    // Makes the work directory the write directory for `work`, then restores the write directory and mounts
    // the work directory again in front. False when the work directory cannot take writes.
    bool inWorkDirWriteBracket(const std::function<bool()>& work);
    // The cache's download of a path (one leading "/" ignored), or null.
    std::shared_ptr<HttpResult> getDownload(std::string_view path) const;
    // Writes one whole text below the write directory; false, with the error logged, on failure.
    bool writeData(const std::string& path, std::string_view data, bool createDirs);

    std::string m_workDir;
    std::string m_writeDir;
    std::string m_userDirOverride;
    std::filesystem::path m_executablePath;
    std::deque<std::string> m_searchPaths;
    std::shared_ptr<const DownloadCache> m_downloads;
    // Path text as given -> CRC-32 text; never invalidated.
    std::map<std::string, std::string> m_fileChecksums;
    std::string m_selfChecksum;
};

extern ResourceManager g_resources;
