/*
 * Exercises the Linux Platform layer against the real system: device and OS names, starting
 * programs without a shell and with a clean signal state, opening URLs and folders through an
 * xdg-open found on PATH, file queries, copies and removals, system figures, and finding or ending
 * processes by X11 window class. Started programs are observed through files they write
 * (recorderScript, then awaitLines), not through exit codes. The window tests need an X display
 * and skip without one. ForeignWindow sets _NET_WM_PID to chosen numbers to check which processes
 * killProcess will and will not signal.
 */
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "app/platform/platform.h"
#include "support/await_file.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

namespace {

// Reads the whole file as raw bytes so the comparison sees exactly what was copied.
std::string readHost(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A script that writes each of its arguments on a line of `record`, all at once.
std::filesystem::path recorderScript(const TempDir& dir, const std::string& name, const std::filesystem::path& record)
{
    // printf '%s\n' "$@" writes each argument on its own line, an empty one included. The lines go
    // to a .part file that mv then renames, so the record appears complete in one step and a
    // reader polling for it never sees half of it.
    const auto script = dir.write(name, "#!/bin/sh\n"
                                        "printf '%s\\n' \"$@\" > '" + record.string() + ".part'\n"
                                        "mv '" + record.string() + ".part' '" + record.string() + "'\n");
    // Replaces the permissions with owner read, write and execute, so the script can be run.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

} // namespace

TEST(Platform, InitKeepsTheArgumentsAndMakesALinuxDesktop)
{
    Platform platform;
    std::vector<std::string> args{"/opt/client", "--user-dir=é ü", "-x"};
    // Non-ASCII and option-like arguments must come back unchanged; with no setDevice, the device
    // is Desktop on Linux.
    platform.init(args);
    EXPECT_THAT(args, ElementsAre("/opt/client", "--user-dir=é ü", "-x"));
    EXPECT_EQ(platform.getDevice(), (Device{DeviceType::Desktop, OperatingSystem::Linux}));
    EXPECT_TRUE(platform.isDesktop());
    EXPECT_FALSE(platform.isMobile());

    platform.setDevice({DeviceType::Mobile, OperatingSystem::Android});
    EXPECT_TRUE(platform.isMobile());
    // After setDevice, passing Unknown names the current device and OS: "mobile" and "android"
    // here, where the next test gets "desktop" and "linux" from the default.
    EXPECT_EQ(platform.getDeviceShortName(DeviceType::Unknown), "mobile");
    EXPECT_EQ(platform.getOsShortName(OperatingSystem::Unknown), "android");
}

TEST(Platform, ShortNames)
{
    Platform platform;
    std::vector<std::string> args;
    platform.init(args);

    EXPECT_EQ(platform.getDeviceShortName(DeviceType::Unknown), "desktop");
    // Browser has an empty short name, and "browser" does not map back to it; lookups by name are
    // case-sensitive, so "Desktop" and "Windows" are not found.
    EXPECT_EQ(platform.getDeviceShortName(DeviceType::Browser), "");
    EXPECT_EQ(platform.getDeviceShortName(DeviceType::Console), "console");
    EXPECT_EQ(platform.getOsShortName(OperatingSystem::Unknown), "linux");
    EXPECT_EQ(platform.getOsShortName(OperatingSystem::MacOS), "macos");
    EXPECT_EQ(platform.getDeviceTypeByName("mobile"), DeviceType::Mobile);
    EXPECT_EQ(platform.getDeviceTypeByName("Desktop"), DeviceType::Unknown);
    EXPECT_EQ(platform.getDeviceTypeByName("browser"), DeviceType::Unknown);
    EXPECT_EQ(platform.getOsByName("ios"), OperatingSystem::IOS);
    EXPECT_EQ(platform.getOsByName("Windows"), OperatingSystem::Unknown);
}

TEST(Platform, TracebackNamesTheCallSite)
{
    EXPECT_EQ(Platform::traceback("Module::load"), "\nat:\n\t[C++]: Module::load");
}

TEST(PlatformProcess, ArgumentsArriveUnchangedWithoutAShell)
{
    TempDir dir;
    const auto record = dir / "args";
    const auto script = recorderScript(dir, "recorder", record);
    // Each argument would be split, unquoted, expanded or cut at the semicolon if a shell read it.
    // The recorder must receive all five verbatim, and no "pwned" file may appear.
    const std::vector<std::string> args{"a b", "\"quoted\"", "$(touch pwned)", "", "x;y"};

    ASSERT_TRUE(g_platform.spawnProcess(script.string(), args));
    EXPECT_THAT(awaitLines(record), ElementsAreArray(args));
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(PlatformProcess, AProgramThatCannotStartIsReportedAsFailed)
{
    TempDir dir;
    const auto notExecutable = dir.write("plain", "#!/bin/sh\n");
    const auto garbage = dir.write("garbage", "not a program");
    std::filesystem::permissions(garbage, std::filesystem::perms::owner_all);

    // Four ways exec can fail: no such file, a file without execute permission, an executable file
    // with no #! line and no known binary format, and a directory. Each must return false, so
    // spawnProcess reports whether the program really started, not only whether a child was
    // created.
    EXPECT_FALSE(g_platform.spawnProcess((dir / "missing").string(), {}));
    EXPECT_FALSE(g_platform.spawnProcess(notExecutable.string(), {}));
    EXPECT_FALSE(g_platform.spawnProcess(garbage.string(), {}));
    EXPECT_FALSE(g_platform.spawnProcess(dir.path().string(), {}));
}

TEST(PlatformProcess, StartedProgramsDoNotInheritBlockedOrIgnoredSignals)
{
    TempDir dir;
    const auto record = dir / "signals";
    // The shell reads its own status without starting a program: while it starts one, it blocks every
    // signal for a moment, which a reader running beside it could see.
    const auto script = dir.write("signals.sh", "#!/bin/sh\n"
                                                "while IFS= read -r line; do\n"
                                                "  case \"$line\" in SigBlk:*|SigIgn:*) echo \"$line\";; esac\n"
                                                "done < /proc/$$/status > '" + record.string() + ".part'\n"
                                                "mv '" + record.string() + ".part' '" + record.string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    // SIGTERM is blocked and SIGPIPE ignored only around the spawn, and both are restored straight
    // after, so the rest of the suite keeps its own signal state.
    sigset_t blocked;
    sigset_t previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    const auto previousPipe = std::signal(SIGPIPE, SIG_IGN);
    const bool started = g_platform.spawnProcess(script.string(), {});
    std::signal(SIGPIPE, previousPipe);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    ASSERT_TRUE(started);
    const std::vector<std::string> lines = awaitLines(record);
    ASSERT_THAT(lines, ElementsAre(StartsWith("SigBlk:\t"), StartsWith("SigIgn:\t")));
    // substr(8) skips "SigBlk:\t" (seven characters and a tab); the rest is a hex mask, which must
    // be zero, so nothing is blocked in the child.
    EXPECT_EQ(std::stoull(lines[0].substr(8), nullptr, 16), 0u);
    // Bit n-1 of the mask stands for signal n: SIGPIPE, signal 13, is bit 12, 0x1000. Only that
    // bit is checked, since the shell may ignore other signals of its own accord.
    EXPECT_EQ(std::stoull(lines[1].substr(8), nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(PlatformProcess, ProcessIdIsThisProcess)
{
    EXPECT_EQ(g_platform.getProcessId(), static_cast<int>(getpid()));
}

TEST(PlatformOpen, OnlyWebAddressesAreOpenedAsTheyAre)
{
    TempDir dir;
    const auto record = dir / "opened";
    // A recorder named xdg-open is put first on PATH, so the opener the platform runs writes down
    // the one argument it was given.
    recorderScript(dir, "xdg-open", record);
    const char* path = std::getenv("PATH");
    ScopedEnv fakeOpener("PATH", dir.path().string() + ":" + (path ? path : ""));

    const std::vector<std::pair<std::string, std::string>> cases{
        {"file:///x.sh#http://", "http://file:///x.sh#http://"},
        {"/usr/bin/xterm", "http:///usr/bin/xterm"},
        {"example.com/path?q=https://", "http://example.com/path?q=https://"},
        {"-e http://x", "http://-e http://x"},
        {"https://example.com/a b", "https://example.com/a b"},
        {"HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"},
        {"hTtPs://example.com", "hTtPs://example.com"},
        {"", "http://"},
    };
    for (const auto& [url, expected] : cases) {
        std::filesystem::remove(record);
        ASSERT_TRUE(g_platform.openUrl(url, true)) << url;
        EXPECT_THAT(awaitLines(record), ElementsAre(expected)) << url;
    }

    std::filesystem::remove(record);
    // A folder is passed on as it is, trailing slash and space included.
    ASSERT_TRUE(g_platform.openDir("/some folder/", true));
    EXPECT_THAT(awaitLines(record), ElementsAre("/some folder/"));
}

TEST(PlatformOpen, WithoutAnOpenerTheImmediateFormFailsAndTheDeferredFormReportsTrue)
{
    TempDir empty;
    ScopedEnv noOpener("PATH", empty.path().string());
    // With an empty PATH there is no opener. Passing true reports that failure; passing false
    // returns true regardless.
    EXPECT_FALSE(g_platform.openUrl("https://example.com", true));
    EXPECT_FALSE(g_platform.openDir("/tmp", true));
    EXPECT_TRUE(g_platform.openUrl("https://example.com", false));
    EXPECT_TRUE(g_platform.openDir("/tmp", false));
}

TEST(PlatformFiles, TestsCopiesAndRemovals)
{
    TempDir dir;
    const auto file = dir.write("a.txt", "one");
    const auto target = dir.write("b.txt", "old content");

    EXPECT_TRUE(g_platform.fileExists(file.string()));
    // A directory does not count as a file.
    EXPECT_FALSE(g_platform.fileExists(dir.path().string()));
    EXPECT_FALSE(g_platform.fileExists((dir / "none").string()));

    // Copying over an existing file replaces its contents ("old content" becomes "one").
    EXPECT_TRUE(g_platform.copyFile(file.string(), target.string()));
    EXPECT_EQ(readHost(target), "one");
    EXPECT_FALSE(g_platform.copyFile((dir / "none").string(), target.string()));

    EXPECT_TRUE(g_platform.removeFile(target.string()));
    EXPECT_FALSE(std::filesystem::exists(target));
    // Removing a file that is gone fails, and removeFile neither removes a directory nor reports
    // success for one.
    EXPECT_FALSE(g_platform.removeFile(target.string()));
    std::filesystem::create_directory(dir / "sub");
    EXPECT_FALSE(g_platform.removeFile((dir / "sub").string()));
    EXPECT_TRUE(std::filesystem::exists(dir / "sub"));
}

TEST(PlatformFiles, ModificationTimeCountsTenthsOfMicrosecondsSince1601)
{
    TempDir dir;
    const auto file = dir.write("t.txt", "");
    const timespec times[2] = {{1700000000, 0}, {1700000000, 123456700}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    // Worked: 1700000000 s since 1970, plus the 11644473600 s from 1601 to 1970, times 10^7 ticks
    // of 100 ns per second, plus 123456700 ns / 100 = 1234567 ticks. A missing file gives 0.
    EXPECT_EQ(g_platform.getFileModificationTime(file.string()), (1700000000LL + 11644473600LL) * 10000000LL + 1234567);
    EXPECT_EQ(g_platform.getFileModificationTime((dir / "none").string()), 0);
}

TEST(PlatformFiles, FoldersEndWithASlash)
{
    {
        // TMPDIR is used with a slash added; when it is empty the result falls back to "/tmp/".
        ScopedEnv tmp("TMPDIR", "/var/tmp");
        EXPECT_EQ(g_platform.getTempPath(), "/var/tmp/");
    }
    {
        ScopedEnv tmp("TMPDIR", "");
        EXPECT_EQ(g_platform.getTempPath(), "/tmp/");
    }

    TempDir dir;
    const auto previous = std::filesystem::current_path();
    // The working directory is changed and then restored before any expectation, so a failing
    // check cannot leave the process elsewhere. The directory is compared after canonical()
    // because the temp path may lead through symbolic links.
    std::filesystem::current_path(dir.path());
    const std::string current = g_platform.getCurrentDir();
    std::filesystem::current_path("/");
    const std::string root = g_platform.getCurrentDir();
    std::filesystem::current_path(previous);

    EXPECT_EQ(current, std::filesystem::canonical(dir.path()).string() + "/");
    // The root keeps a single slash rather than gaining a second one.
    EXPECT_EQ(root, "/");
}

TEST(PlatformSystemInfo, MemoryAndNames)
{
    const double total = g_platform.getTotalSystemMemory();
    const double used = g_platform.getMemoryUsage();
    EXPECT_GT(used, 0);
    EXPECT_GT(total, used);
    EXPECT_EQ(g_platform.getOSName(), "Linux");

    std::ifstream cpuinfo("/proc/cpuinfo");
    const std::string text{std::istreambuf_iterator<char>(cpuinfo), std::istreambuf_iterator<char>()};
    // Some machines have no "model name" line in /proc/cpuinfo; a CPU name is only required where
    // one is listed.
    if (text.find("model name") != std::string::npos) {
        EXPECT_THAT(g_platform.getCPUName(), Not(IsEmpty()));
    }
}

TEST(PlatformWindows, ProcessesAreFoundByTheirWindowClass)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "needs an X display (the suite runs under xvfb-run)";

    // The process id keeps the class unique, so a window left by another run cannot match.
    const std::string className = "MorlixaPlatformTest" + std::to_string(getpid());
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XClassHint hint{const_cast<char*>("probe"), const_cast<char*>(className.c_str())};
    XSetClassHint(display, window, &hint);
    XSync(display, False);

    EXPECT_TRUE(g_platform.isProcessRunning(className));
    // The window's instance name ("probe") matches as well as its class. A longer name does not,
    // so a query that merely contains a window's class is not treated as a match.
    EXPECT_TRUE(g_platform.isProcessRunning("probe"));
    EXPECT_FALSE(g_platform.isProcessRunning(className + "x"));
    // Without a process id on the window there is nothing to end.
    EXPECT_FALSE(g_platform.killProcess(className));
    EXPECT_FALSE(g_platform.killProcess(className + "x"));

    // The window names its owner: that process is ended.
    ChildProcess owner("/bin/sleep", {"60"}, {});
    const unsigned long pid = static_cast<unsigned long>(owner.pid());
    // A 32-bit X property is passed from an array of C longs, hence an unsigned long holding the
    // pid.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(display, False);
    EXPECT_TRUE(g_platform.killProcess(className));
    // killProcess ends the owner with SIGKILL; 128 plus the signal number is how wait reports a
    // child killed by a signal.
    EXPECT_EQ(owner.wait(10s), 128 + SIGKILL);

    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_FALSE(g_platform.isProcessRunning(className));
    XCloseDisplay(display);
}

namespace {

// A top-level window with a class hint whose _NET_WM_PID another client may set to anything.
class ForeignWindow
{
public:
    // Members are initialized in declaration order (display, class name, window), which matches
    // the initializer list, so the window is created before the constructor body sets its class
    // hint.
    explicit ForeignWindow(Display* display)
        : m_display(display), className("MorlixaForeignWindow" + std::to_string(getpid())),
          m_window(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0))
    {
        XClassHint hint{const_cast<char*>("foreign"), const_cast<char*>(className.c_str())};
        XSetClassHint(display, m_window, &hint);
        XSync(display, False);
    }
    ~ForeignWindow()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }

    // Replaces _NET_WM_PID with any number and syncs, so the next killProcess call reads the new
    // value.
    void claimProcessId(unsigned long value)
    {
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(m_display, False);
    }

private:
    Display* m_display;

public:
    const std::string className;

private:
    Window m_window;
};

// Polls every 2 ms and gives up with false after ten seconds.
bool waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

} // namespace

TEST(PlatformWindows, AnIdThatReadsAsNegativeSignalsNoProcessGroup)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "needs an X display (the suite runs under xvfb-run)";
    {
        ForeignWindow window(display);
        // The leader of a process group of its own: the group id is its process id.
        ChildProcess leader("/usr/bin/setsid", {"/bin/sleep", "60"}, {});
        ASSERT_TRUE(waitUntil([&] { return getpgid(leader.pid()) == leader.pid(); }));

        // 2^32 - pid is -pid as a 32-bit signed id: the whole group.
        window.claimProcessId((1ul << 32) - static_cast<unsigned long>(leader.pid()));
        EXPECT_FALSE(g_platform.killProcess(window.className));
        // (Never -1 nor 1 here: a broken check would signal every process of the user, or init.)
        for (const unsigned long absurd : {0x80000000ul, 0ul}) {
            window.claimProcessId(absurd);
            EXPECT_FALSE(g_platform.killProcess(window.className)) << absurd;
        }

        // Still alive: it ends by the signal sent now, not by an earlier one.
        leader.signal(SIGTERM);
        EXPECT_EQ(leader.wait(10s), 128 + SIGTERM);
    }
    XCloseDisplay(display);
}

TEST(PlatformWindows, AProcessOfAnotherUserIsNotSignalled)
{
    // Only root can start a process under another user id.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process as another user";
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "needs an X display (the suite runs under xvfb-run)";
    {
        ForeignWindow window(display);
        ChildProcess other("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sleep", "60"},
                           {});
        const std::string proc = "/proc/" + std::to_string(other.pid());
        // setpriv switches to the other user after it has started, so the test waits until /proc
        // shows the process owned by uid 65534.
        ASSERT_TRUE(waitUntil([&] {
            struct stat info {};
            return stat(proc.c_str(), &info) == 0 && info.st_uid == 65534;
        }));

        window.claimProcessId(static_cast<unsigned long>(other.pid()));
        // Even when run as root, killProcess must not signal a process that belongs to another
        // user.
        EXPECT_FALSE(g_platform.killProcess(window.className));

        other.signal(SIGTERM);
        EXPECT_EQ(other.wait(10s), 128 + SIGTERM);
    }
    XCloseDisplay(display);
}
