// Starting processes with posix_spawn: an argument vector, never a shell.
#include "app/platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/logger.h"
#include "core/thread_signal_stack.h"

extern char** environ;

namespace {

enum class PathSearch { ExactPath, SearchPath };

// Starts `program` with argv = {program, args...}. glibc's posix_spawn reports a failed exec as its result,
// so a false return means nothing runs. The child is reaped by a detached waiter so no zombie is left behind
// while the client keeps running.
bool spawn(const std::string& program, const std::vector<std::string>& args, PathSearch search)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The child must not keep the client's files and sockets open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // Nor the calling thread's blocked or ignored signals: a started client must still end on SIGINT/SIGTERM.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int rc = search == PathSearch::SearchPath
        ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
        : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        g_logger.error("Unable to start process '{}': {}", program, std::strerror(rc));
        return false;
    }

    startThread("process wait", [pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace

bool Platform::spawnProcess(std::string process, const std::vector<std::string>& args)
{
    return spawn(process, args, PathSearch::ExactPath);
}

bool Platform::openWithDesktop(const std::string& target)
{
    return spawn("xdg-open", {target}, PathSearch::SearchPath);
}

int Platform::getProcessId()
{
    return static_cast<int>(::getpid());
}
