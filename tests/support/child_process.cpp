/*
 * Starts a program with posix_spawn, its standard output and error on pipes and its input on
 * /dev/null, and reads those pipes while waiting. pump is the one reader: it polls both pipe ends,
 * appends what arrives to m_out or m_err, and at end of file closes the end and marks it -1.
 * waitForOutput and wait loop on pump against deadlines stretched by scaledTestTime. wait records
 * the exit status once in m_status; the destructor kills and reaps the child only when no status
 * was recorded. runProgram starts a child, waits, and returns its status with both outputs.
 */
#include "support/child_process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_time.h"

// POSIX has programs declare environ themselves; it is the parent's environment, filtered below.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamps to 0 so poll never receives a negative timeout, which would mean waiting forever.
int remainingMillis(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, const Options& options)
{
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the child from inheriting the pipe ends; the dup2 copies onto
    // descriptors 1 and 2 do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!options.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());

    // The program path is also passed as argv[0].
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    // An inherited variable whose name is in extraEnv is dropped, so each name appears once: with
    // "A=1" inherited and extraEnv {A: "2"} the child sees only "A=2".
    for (char** entry = environ; *entry; ++entry) {
        const std::string item(*entry);
        if (!options.extraEnv.contains(item.substr(0, item.find('='))))
            envStrings.push_back(item);
    }
    for (const auto& [name, value] : options.extraEnv)
        envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& item : envStrings)
        envp.push_back(item.data());
    envp.push_back(nullptr);

    // posix_spawn returns the error number instead of setting errno, and takes the program as a
    // path with no PATH search.
    const int result = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends so the read ends reach end of file once the child's side is
    // closed.
    close(outPipe[1]);
    close(errPipe[1]);
    m_outFd = outPipe[0];
    m_errFd = errPipe[0];
    if (result != 0) {
        close(m_outFd);
        close(m_errFd);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(result));
    }
}

ChildProcess::~ChildProcess()
{
    if (!m_status) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_outFd >= 0)
        close(m_outFd);
    if (m_errFd >= 0)
        close(m_errFd);
}

bool ChildProcess::pump(std::chrono::milliseconds timeout)
{
    // poll ignores negative descriptors, so a closed pipe can stay in the array with revents 0.
    std::array<pollfd, 2> fds{{{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}}};
    if (m_outFd < 0 && m_errFd < 0)
        return false;
    // A timeout or a poll error both report that nothing came.
    if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0)
        return false;
    std::array<int*, 2> owners{&m_outFd, &m_errFd};
    std::array<std::string*, 2> sinks{&m_out, &m_err};
    for (size_t i = 0; i < fds.size(); ++i) {
        // POLLHUP is read too, so a hung-up pipe yields the 0-byte read that closes it.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[4096];
        const ssize_t count = read(fds[i].fd, buffer, sizeof(buffer));
        if (count > 0) {
            sinks[i]->append(buffer, static_cast<size_t>(count));
        } else {
            close(fds[i].fd);
            *owners[i] = -1;
        }
    }
    return true;
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout, size_t from)
{
    const auto deadline = Clock::now() + scaledTestTime(timeout);
    // `from` applies only to standard output; standard error is searched from its start.
    while (m_out.find(text, from) == std::string::npos && m_err.find(text) == std::string::npos) {
        // With both pipes closed no more text can arrive.
        if (Clock::now() >= deadline || (m_outFd < 0 && m_errFd < 0))
            return false;
        pump(std::chrono::milliseconds(remainingMillis(deadline)));
    }
    return true;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + scaledTestTime(timeout);
    while (!m_status) {
        int raw = 0;
        const pid_t done = waitpid(m_pid, &raw, WNOHANG);
        if (done == m_pid) {
            // A child killed by signal 9 gives 137.
            m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        // Reading the pipes also keeps a chatty child from blocking on a full pipe.
        if (m_outFd >= 0 || m_errFd >= 0)
            pump(std::chrono::milliseconds(std::min(remainingMillis(deadline), 20)));
        else
            usleep(1000);
    }
    // All the program wrote is in the pipes now: take it, however short the wait was (bounded, in case a
    // process it started keeps writing).
    const auto drainEnd = Clock::now() + std::chrono::seconds(1);
    // pump with a zero timeout returns false once nothing is immediately readable.
    while (Clock::now() < drainEnd && pump(std::chrono::milliseconds(0))) {
    }
    // A process it started may still hold the pipes open: wait for more only until the deadline.
    while ((m_outFd >= 0 || m_errFd >= 0) && Clock::now() < deadline)
        pump(std::chrono::milliseconds(std::min(remainingMillis(deadline), 100)));
    return m_status;
}

void ChildProcess::signal(int signalNumber) { ::kill(m_pid, signalNumber); }

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const ChildProcess::Options& options, std::chrono::milliseconds timeout)
{
    // If the wait times out, the throw unwinds child, whose destructor kills and reaps the
    // program.
    ChildProcess child(program, args, options);
    const auto status = child.wait(timeout);
    if (!status)
        throw std::runtime_error(program + " did not end in time");
    return {*status, child.out(), child.err()};
}
