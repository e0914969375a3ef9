/*
 * Starts the updater as a child process with a filtered environment, collects its standard output
 * and error through two pipes, and reaps it. readLine() and finish() both go through pump(), which
 * polls the pipes into m_outBuffer and m_errBuffer until a deadline. readLine() only moves
 * m_outRead forward, so finish() still returns every byte of output, including lines already read.
 * After finish() the destructor only closes the pipes. ClientFolderTest runs its copy of the
 * updater to its end through this class.
 */
#include "updater/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>

extern char** environ;

namespace updater_test {

UpdaterProcess::UpdaterProcess(const fs::path& binary, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& extra)
{
    int out[2];
    int err[2];
    // O_CLOEXEC keeps the pipe ends themselves out of the child; only the copies made on
    // descriptors 1 and 2 survive the exec.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");

    // A client's variables are left out, and `extra` replaces what it names.
    std::vector<std::string> dropped{"MORLIXA_UPDATE_BOOT=", "FAKE_CLIENT_LOG=", "LD_PRELOAD="};
    // Each entry in `extra` drops the test's variable of the same name, so the given value wins.
    // Example: "HOME=/x" adds "HOME=" to dropped.
    for (const std::string& variable : extra)
        dropped.push_back(variable.substr(0, variable.find('=') + 1));
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        if (std::none_of(dropped.begin(), dropped.end(),
                         [&](const std::string& name) { return variable.starts_with(name); }))
            environment.emplace_back(variable);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    // envp and argv point into the strings of environment and argumentTexts, which must stay
    // unchanged until posix_spawn returns.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::vector<std::string> argumentTexts{binary.native()};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentTexts)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null so the child never waits on the test's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const int error = ::posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends are closed just above, so a read returns end of file once the
    // updater and every process holding its descriptors 1 and 2 have ended.
    m_out = out[0];
    m_err = err[0];
    // posix_spawn returns an error number instead of setting errno, so that number goes into the
    // message.
    if (error != 0)
        throw std::runtime_error("cannot start " + binary.native() + ": " + std::to_string(error));
}

UpdaterProcess::~UpdaterProcess()
{
    // Still positive only when finish() was not called; the child is killed and reaped so it does
    // not outlive the test.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        (void)waitForChild(m_pid, std::chrono::seconds(10));
    }
    ::close(m_out);
    ::close(m_err);
}

// Returns true once a whole unread line is buffered (untilLine), or once both pipes have ended
// (not untilLine). Returns false when the deadline passes first or, with untilLine, when both
// pipes end with no further line.
bool UpdaterProcess::pump(std::chrono::steady_clock::time_point deadline, bool untilLine)
{
    for (;;) {
        if (untilLine && m_outBuffer.find('\n', m_outRead) != std::string::npos)
            return true;
        std::vector<pollfd> watched;
        if (m_out >= 0)
            watched.push_back({m_out, POLLIN, 0});
        if (m_err >= 0)
            watched.push_back({m_err, POLLIN, 0});
        if (watched.empty())
            return !untilLine;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // A timeout or a failed poll goes round again, where the deadline check ends the loop.
        if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) <= 0)
            continue;
        for (const pollfd& ready : watched) {
            if (ready.revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(ready.fd, buffer, sizeof buffer);
            std::string& target = ready.fd == m_out ? m_outBuffer : m_errBuffer;
            // A read of 0 bytes or an error ends that pipe: it is closed and marked -1 so later
            // rounds stop watching it.
            if (got > 0) {
                target.append(buffer, static_cast<size_t>(got));
            } else {
                ::close(ready.fd);
                (ready.fd == m_out ? m_out : m_err) = -1;
            }
        }
    }
}

std::optional<std::string> UpdaterProcess::readLine(std::chrono::milliseconds timeout)
{
    if (!pump(std::chrono::steady_clock::now() + timeout, true))
        return std::nullopt;
    // end is found because pump returned true. Example: buffer "a\nb" with m_outRead 0 gives "a"
    // and moves m_outRead to 2; "b" waits for its newline.
    const size_t end = m_outBuffer.find('\n', m_outRead);
    std::string line = m_outBuffer.substr(m_outRead, end - m_outRead);
    m_outRead = end + 1;
    return line;
}

RunResult UpdaterProcess::finish(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    RunResult result;
    result.finished = pump(deadline, false);
    // The reaping gets at least one second even when pump used the whole timeout.
    const auto left = std::max(std::chrono::milliseconds(1000), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                   deadline - std::chrono::steady_clock::now()));
    const std::optional<int> status = waitForChild(m_pid, left);
    // Cleared so the destructor does not signal or wait for a pid that has already been reaped.
    m_pid = -1;
    if (!status) {
        result.finished = false;
    } else if (WIFEXITED(*status)) {
        result.exitCode = WEXITSTATUS(*status);
    } else if (WIFSIGNALED(*status)) {
        result.signal = WTERMSIG(*status);
    }
    result.output = m_outBuffer;
    result.errors = m_errBuffer;
    return result;
}

ClientFolderTest::ClientFolderTest()
{
    fs::create_directories(client());
    fs::copy_file(MORLIXA_UPDATER_BINARY, updater());
}

RunResult ClientFolderTest::run(const std::vector<std::string>& arguments, const std::vector<std::string>& extra)
{
    // process is destroyed after finish() has cleared its pid, so only its pipes are closed.
    UpdaterProcess process(updater(), arguments, extra);
    return process.finish();
}

json ClientFolderTest::readJson(const std::string& name) const
{
    return json::parse(readFile(state() / name));
}

std::vector<std::string> clientStarts(const std::string& output)
{
    // regex_match needs the whole line to match. Example: "started new pid=42 boot=7 cwd=/tmp/c"
    // yields "new boot=7"; a client without MORLIXA_UPDATE_BOOT reports boot=-.
    static const std::regex report(R"(started (\S+) pid=\d+ boot=(\S+) cwd=.*)");
    std::vector<std::string> starts;
    std::istringstream lines(output);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, report))
            starts.push_back(match[1].str() + " boot=" + match[2].str());
    }
    return starts;
}

} // namespace updater_test
