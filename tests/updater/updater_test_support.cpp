/*
 * Gives the updater tests a disposable client folder and ways to build and inspect it.
 * UpdaterFolderTest points the updater's global folders into a TempDir, and StagedRelease writes
 * staged files and pending.json there. treeDigests and logMessages then turn the resulting tree
 * and log into values tests can compare. Files are always written and read in binary mode, so
 * digests cover the exact bytes. The two wait helpers block on a pidfd or an inotify descriptor
 * with poll instead of sleeping.
 */
#include "updater/updater_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>

#include <openssl/evp.h>

#include "updater/updater_paths.h"

namespace updater_test {

TempDir::TempDir()
{
    // mkdtemp replaces the trailing XXXXXX in place, which is why a mutable std::string buffer is
    // passed.
    std::string pattern = (fs::temp_directory_path() / "updater-test-XXXXXX").native();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    // canonical resolves any symlink in the temporary path, so relative paths computed against
    // m_path are not thrown off by it.
    m_path = fs::canonical(pattern);
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

// Parent folders are created first, so nested paths such as mods/new.lua can be written directly;
// an existing file is truncated.
void writeFile(const fs::path& path, std::string_view bytes, fs::perms permissions)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // close() flushes, so checking the stream after it also catches errors that only show on
    // flush.
    if (!out)
        throw std::runtime_error("cannot write " + path.native());
    // The mode is set explicitly after writing, so the process umask does not change it.
    fs::permissions(path, permissions);
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.native());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // For SHA-256 the length is 32, giving 64 lowercase hex characters, high nibble first: byte
    // 0xA5 becomes "a5".
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

std::vector<std::string> logMessages(const fs::path& log)
{
    std::vector<std::string> messages;
    if (!fs::exists(log))
        return messages;
    const std::string text = readFile(log);
    // Removes one leading stamp whose month, day and time parts may have one or two digits; the ^
    // anchor and format_first_only leave a date inside the message itself untouched.
    static const std::regex stamp(R"(^\d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d{1,2}:\d{1,2} )");
    size_t start = 0;
    // A trailing newline ends the loop without an extra empty message, because start then equals
    // the size. A blank line in the middle still yields an empty string: "a\n\nb" gives "a", "",
    // "b".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        messages.push_back(std::regex_replace(line, stamp, "", std::regex_constants::format_first_only));
        start = end + 1;
    }
    return messages;
}

std::map<std::string, std::string> treeDigests(const fs::path& root)
{
    // Matches names such as init.lua.update-123 or new.lua.tmp-4, which get no entry in the map.
    static const std::regex temporary(R"(.*\.(update|tmp)-\d+)");
    std::map<std::string, std::string> digests;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), root);
        // For a skipped folder, disable_recursion_pending stops the iterator from descending into
        // it, so none of its files reach the map.
        if (relative == updater::kStateFolderName || relative == "MorlixaUpdater") {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        // Folders and other non-regular entries add no key, so an empty folder leaves the map
        // unchanged.
        if (!it->is_regular_file() || std::regex_match(relative.filename().native(), temporary))
            continue;
        // Keys are relative paths such as "mods/new.lua", so trees in different temporary folders
        // compare equal when their contents match.
        digests[relative.native()] = sha256Hex(readFile(it->path()));
    }
    return digests;
}

std::string releaseId(int n)
{
    char id[48];
    // The number fills the last 32 hex digits, zero-padded, after a fixed 14-digit prefix.
    // releaseId(2) ends in 31 zeros and a 2, so ids of different small non-negative n differ and
    // sort by n.
    std::snprintf(id, sizeof id, "20260307090507-%032x", n);
    return id;
}

StagedRelease& StagedRelease::file(const std::string& path, const std::string& bytes, fs::perms permissions)
{
    // Paths and permissions live in two parallel vectors under the same index, and write() relies
    // on that pairing.
    m_files.emplace_back(path, bytes);
    m_permissions.push_back(permissions);
    return *this;
}

StagedRelease& StagedRelease::remove(const std::string& path)
{
    m_removed.push_back(path);
    return *this;
}

json StagedRelease::manifest() const
{
    json files = json::array();
    for (const auto& [path, bytes] : m_files)
        files.push_back({{"path", path}, {"sha256", sha256Hex(bytes)}, {"size", bytes.size()}});
    json manifest{{"release", m_id}, {"files", files}};
    // The "removed" key appears only when a path was removed, so a release without removals has
    // just "release" and "files".
    if (!m_removed.empty())
        manifest["removed"] = m_removed;
    return manifest;
}

void StagedRelease::write(const std::optional<json>& manifest) const
{
    // Each file goes to stateDir/staging/<id>/<path>, and pending.json is written only after all
    // of them.
    for (size_t i = 0; i < m_files.size(); ++i)
        writeFile(m_stateDir / "staging" / m_id / m_files[i].first, m_files[i].second, m_permissions[i]);
    // A given manifest replaces the computed one, letting a test write a pending.json that
    // disagrees with the staged files.
    writeFile(m_stateDir / "pending.json", (manifest ? *manifest : this->manifest()).dump());
}

// The globals are saved in the initializer list, before the body overwrites them, so the
// destructor can restore them.
UpdaterFolderTest::UpdaterFolderTest()
    : m_savedClient(updater::clientDir), m_savedState(updater::stateDir), m_savedSilent(updater::silent)
{
    fs::create_directories(client());
    updater::clientDir = client();
    updater::stateDir = state();
    updater::silent = true;
}

UpdaterFolderTest::~UpdaterFolderTest()
{
    updater::clientDir = m_savedClient;
    updater::stateDir = m_savedState;
    updater::silent = m_savedSilent;
}

fs::path UpdaterFolderTest::client() const
{
    return m_temp.path() / "client";
}

fs::path UpdaterFolderTest::state() const
{
    // The state folder sits inside the client folder, which is why treeDigests skips it.
    return client() / updater::kStateFolderName;
}

std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds timeout)
{
    bool timedOut = false;
    // A pidfd becomes readable when the process ends, so poll waits at most the timeout. A poll
    // result of 0 or -1 counts as timed out, and the child is then killed.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        timedOut = ::poll(&ended, 1, static_cast<int>(timeout.count())) <= 0;
        ::close(process);
        if (timedOut)
            ::kill(pid, SIGKILL);
    }
    int status = 0;
    // waitpid reaps the child in every case, including after SIGKILL, but a timed-out child still
    // yields nullopt.
    if (::waitpid(pid, &status, 0) != pid || timedOut)
        return std::nullopt;
    return status;
}

bool awaitFileContains(const fs::path& path, const std::string& text, std::chrono::milliseconds timeout)
{
    // Watching the parent folder also catches the file being created or renamed into place.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, path.parent_path().c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool found = false;
    for (;;) {
        std::error_code ec;
        // The file is checked before each wait, so text already present returns at once, and an
        // event arriving between the check and poll stays queued.
        if (fs::exists(path, ec) && readFile(path).find(text) != std::string::npos) {
            found = true;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) > 0) {
            // Events are only drained so the next poll blocks again; the loop rereads the file
            // whatever event came.
            char events[4096];
            (void)!::read(watch, events, sizeof events);
        }
    }
    ::close(watch);
    return found;
}

} // namespace updater_test
