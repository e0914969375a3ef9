// A stand-in for the client program in the updater's tests. Its behaviour travels in its own file: the tests append
// "\n@@fake-client@@ <tag> <mode>\n" to each copy, so the old and the new client of a release act differently.
// On start it reports "started <tag> pid=<pid> boot=<MORLIXA_UPDATE_BOOT or -> cwd=<dir>" on one line, to the file
// named by FAKE_CLIENT_LOG or else to standard output. Modes:
//   exit                  end without confirming the boot
//   confirm               write ".morlixa-update/boot-ok.json" for its pid and the boot release, then end
//   malformed             write a confirmation whose "pid" is a text, then end
//   deep                  write a confirmation whose "pid" is an array nested 70000 levels deep, then end
//   hold                  wait (at most 60 s) for SIGUSR1, which confirms, or SIGTERM, which ends
//   variant               start "renderizadores/opengl/MorlixA.exe" and end without confirming
//   confirm-when-watched  wait (at most 30 s) until the updater's journal names its pid, then confirm
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

extern char** environ;

namespace {

const char* bootRelease()
{
    return std::getenv("MORLIXA_UPDATE_BOOT");
}

std::string readWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void report(const std::string& tag)
{
    char cwd[4096] = "?";
    if (!::getcwd(cwd, sizeof cwd))
        std::strcpy(cwd, "?");
    const char* boot = bootRelease();
    const std::string line = "started " + tag + " pid=" + std::to_string(::getpid()) +
                             " boot=" + (boot ? boot : "-") + " cwd=" + cwd + "\n";
    if (const char* log = std::getenv("FAKE_CLIENT_LOG")) {
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, line.data(), line.size());
            ::close(fd);
        }
        return;
    }
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// Written whole and moved into place, as the real client must, so the updater never reads half a confirmation.
void writeConfirmation(const std::string& json)
{
    const std::string temporary = ".morlixa-update/boot-ok.json.fake-client";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << json;
    std::rename(temporary.c_str(), ".morlixa-update/boot-ok.json");
}

void confirm()
{
    if (const char* boot = bootRelease())
        writeConfirmation("{\"pid\":" + std::to_string(::getpid()) + ",\"release\":\"" + boot + "\"}");
}

void holdUntilSignalled()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGTERM);
    const timespec limit{60, 0};
    if (sigtimedwait(&signals, nullptr, &limit) == SIGUSR1)
        confirm();
}

void confirmWhenWatched()
{
    const std::string mark = "\"pid\":" + std::to_string(::getpid()) + ",";
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, ".morlixa-update", IN_MOVED_TO | IN_CLOSE_WRITE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readWhole(".morlixa-update/journal.json").find(mark) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) > 0) {
            char events[4096];
            (void)!::read(watch, events, sizeof events);
        }
    }
    confirm();
}

void startVariant()
{
    char program[] = "renderizadores/opengl/MorlixA.exe";
    char* const arguments[] = {program, nullptr};
    pid_t child = 0;
    ::posix_spawn(&child, program, nullptr, nullptr, arguments, environ);
}

} // namespace

int main()
{
    // Block the signals "hold" waits for before anyone can learn our pid from the report.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);

    const std::string self = readWhole("/proc/self/exe");
    const size_t marker = self.rfind("@@fake-client@@ ");
    std::istringstream trailer(marker == std::string::npos ? std::string() : self.substr(marker + 16));
    std::string tag = "bare";
    std::string mode = "exit";
    trailer >> tag >> mode;
    report(tag);

    if (mode == "confirm")
        confirm();
    else if (mode == "malformed")
        writeConfirmation("{\"pid\":\"" + std::to_string(::getpid()) + "\",\"release\":\"x\"}");
    else if (mode == "deep")
        writeConfirmation("{\"pid\":" + std::string(70000, '[') + std::string(70000, ']') +
                          ",\"release\":\"x\"}");
    else if (mode == "hold")
        holdUntilSignalled();
    else if (mode == "variant")
        startVariant();
    else if (mode == "confirm-when-watched")
        confirmWhenWatched();
    return 0;
}
