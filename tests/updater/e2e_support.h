// Runs the real MorlixaUpdater binary, copied into a temporary client folder, the way a client's scripts would. The
// standard output and error of the updater and of every client it starts go to two pipes; they reach their end
// only when the updater and all those clients have ended, which is what finish() waits for (within a bound).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "updater/fake_client_support.h"
#include "updater/updater_test_support.h"

namespace updater_test {

struct RunResult
{
    bool finished = false; // false: the bound passed first (the updater was killed)
    std::optional<int> exitCode;
    std::optional<int> signal;
    std::string output; // the updater's and the clients' standard output (the fake clients' reports)
    std::string errors;
};

class UpdaterProcess
{
public:
    // Starts `binary` with `arguments`, the test's environment less the variables a client would leave, plus `extra`
    // ("NAME=value" entries).
    UpdaterProcess(const fs::path& binary, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& extra = {});
    ~UpdaterProcess();
    UpdaterProcess(const UpdaterProcess&) = delete;
    UpdaterProcess& operator=(const UpdaterProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The next whole line of standard output, or nullopt when none comes within `timeout`.
    [[nodiscard]] std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Reads both pipes to their end and reaps the updater.
    [[nodiscard]] RunResult finish(std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    bool pump(std::chrono::steady_clock::time_point deadline, bool untilLine);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outBuffer;
    size_t m_outRead = 0;
    std::string m_errBuffer;
};

// A temporary client folder holding a copy of the updater, so the updater takes it as its client folder.
class ClientFolderTest : public testing::Test
{
protected:
    ClientFolderTest();

    fs::path client() const { return m_temp.path() / "client"; }
    fs::path state() const { return client() / ".morlixa-update"; }
    fs::path updater() const { return client() / "MorlixaUpdater"; }

    // Runs the updater to its end (and the end of every client it started).
    [[nodiscard]] RunResult run(const std::vector<std::string>& arguments = {"--silent"},
                                const std::vector<std::string>& extra = {});
    [[nodiscard]] std::vector<std::string> log() const { return logMessages(state() / "update.log"); }
    [[nodiscard]] json readJson(const std::string& name) const;

    TempDir m_temp;
};

// The "started <tag> ..." reports in a run's output, reduced to "<tag> boot=<release or ->".
[[nodiscard]] std::vector<std::string> clientStarts(const std::string& output);

} // namespace updater_test
