// Helpers of the updater's tests: temporary folders, file contents and digests, the process-wide folders of the
// updater pointed at a temporary client folder, and staged releases.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace updater_test {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

void writeFile(const fs::path& path, std::string_view bytes, fs::perms permissions = fs::perms(0644));
[[nodiscard]] std::string readFile(const fs::path& path);
[[nodiscard]] std::string sha256Hex(std::string_view bytes);
// Lines of a text file without their "\r\n" (or "\n") ends; the log's time stamps cut off.
[[nodiscard]] std::vector<std::string> logMessages(const fs::path& log);

// Relative path -> SHA-256 of every regular file below `root`, leaving out the state folder, the updater's own copy
// and the temporaries of interrupted writes ("*.update-<pid>", "*.tmp-<pid>").
[[nodiscard]] std::map<std::string, std::string> treeDigests(const fs::path& root);

// A release identifier made from a small number.
[[nodiscard]] std::string releaseId(int n);

// Files of a release: staged below stateDir/staging/<id> and listed in pending.json.
class StagedRelease
{
public:
    StagedRelease(fs::path stateDir, std::string id) : m_stateDir(std::move(stateDir)), m_id(std::move(id)) {}
    StagedRelease& file(const std::string& path, const std::string& bytes, fs::perms permissions = fs::perms(0644));
    StagedRelease& remove(const std::string& path);
    const std::string& id() const { return m_id; }
    // The manifest as it would be written.
    [[nodiscard]] json manifest() const;
    // Stages the files and writes pending.json (from `manifest` when given).
    void write(const std::optional<json>& manifest = std::nullopt) const;

private:
    fs::path m_stateDir;
    std::string m_id;
    std::vector<std::pair<std::string, std::string>> m_files;
    std::vector<fs::perms> m_permissions;
    std::vector<std::string> m_removed;
};

// Points updater::clientDir, stateDir and silent at a fresh client folder for one test, and puts them back after.
class UpdaterFolderTest : public testing::Test
{
protected:
    UpdaterFolderTest();
    ~UpdaterFolderTest() override;

    fs::path client() const;
    fs::path state() const;

    TempDir m_temp;

private:
    fs::path m_savedClient;
    fs::path m_savedState;
    bool m_savedSilent;
};

// Waits at most `timeout` for our child `pid` to end and reaps it: its wait status, or nullopt (it is then killed).
[[nodiscard]] std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds timeout);

// Reads `path` until `text` appears in it or `timeout` passes (watching the folder, not sleeping).
[[nodiscard]] bool awaitFileContains(const fs::path& path, const std::string& text, std::chrono::milliseconds timeout);

} // namespace updater_test
