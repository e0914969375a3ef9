/*
 * Starts fake client programs as children of the test and checks the updater's process helpers:
 * finding a running client by folder, file name and parent, telling whether a pid is alive, and
 * launching the client with the journal's release, refreshed older names and logged failures. The
 * fixture points FAKE_CLIENT_LOG at a log in the temporary folder before any client starts. start
 * waits until that log holds the new pid, while launchedReport waits for a launched client to end
 * and reads the whole log. The destructor sends SIGTERM to each pid in m_started and waits for it,
 * so a test that reaps a child itself clears m_started.
 */
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/client_process.h"
#include "updater/update_error.h"
#include "updater/fake_client_support.h"
#include "updater/updater_test_support.h"

namespace {

using namespace updater_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using testing::ThrowsMessage;

// Starts fake clients directly (as the test's children) and ends the ones still running at the end.
class ClientProcesses : public UpdaterFolderTest
{
protected:
    // Overwrite is 1 and this runs before any spawn, so every child started with environ inherits
    // the log path.
    ClientProcesses() { ::setenv("FAKE_CLIENT_LOG", clientLog().c_str(), 1); }
    ~ClientProcesses() override
    {
        // Waiting after SIGTERM reaps each child, so none outlives the test as a zombie; the
        // environment variables are removed so later tests do not inherit them.
        for (pid_t pid : m_started) {
            ::kill(pid, SIGTERM);
            (void)waitForChild(pid, std::chrono::seconds(30));
        }
        ::unsetenv("FAKE_CLIENT_LOG");
        ::unsetenv("MORLIXA_UPDATE_BOOT");
    }

    fs::path clientLog() const { return m_temp.path() / "clients.log"; }

    pid_t start(const fs::path& program)
    {
        const std::string tag = program.filename().native();
        // argv[0] is the program's file name and the array ends in nullptr as posix_spawn
        // requires; tag outlives the call, so the const_cast pointer stays valid.
        char* const arguments[] = {const_cast<char*>(tag.c_str()), nullptr};
        pid_t pid = 0;
        // posix_spawn returns an error number instead of setting errno, hence the test against 0;
        // passing environ hands the child this process's variables.
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0)
            throw std::runtime_error("cannot start " + program.native());
        // Recorded before waiting for the report, so the destructor still ends the child if the
        // wait below throws.
        m_started.push_back(pid);
        // Running once its report is written.
        if (!awaitFileContains(clientLog(), "pid=" + std::to_string(pid) + " ", std::chrono::seconds(30)))
            throw std::runtime_error("no report from " + program.native());
        return pid;
    }

    // The reports of clients started by launchClient, once the client has ended.
    std::string launchedReport(uint32_t pid)
    {
        // Waiting reaps the launched client, which is why its pid is not added to m_started.
        EXPECT_TRUE(waitForChild(static_cast<pid_t>(pid), std::chrono::seconds(30)).has_value());
        return readFile(clientLog());
    }

    std::vector<pid_t> m_started;
};

TEST_F(ClientProcesses, FindsOnlyClientsRunningFromThisFolderUnderTheirNames)
{
    installFakeClient(m_temp.path() / "elsewhere" / "Calvendra.exe", "elsewhere", "hold");
    installFakeClient(client() / "Other.exe", "other", "hold");
    installFakeClient(client() / "calvendra.exe", "lower", "hold"); // another file on this file system
    start(m_temp.path() / "elsewhere" / "Calvendra.exe");
    start(client() / "Other.exe");
    start(client() / "calvendra.exe");
    // A copy under the right name in another folder, another file name, and a lower-case name that
    // is a separate file here are all ignored, so 0 comes back; the argument 0 sets no parent.
    EXPECT_EQ(updater::findRunningClient(0), 0u);

    installFakeClient(client() / "Quendar.exe", "quendar", "hold");
    const pid_t quendar = start(client() / "Quendar.exe");
    // A second accepted file name in the client folder is found.
    EXPECT_EQ(updater::findRunningClient(0), static_cast<uint32_t>(quendar));
}

TEST_F(ClientProcesses, WithAParentFindsOnlyRendererVariantsItStarted)
{
    installFakeClient(client() / "Calvendra.exe", "top", "hold");
    installFakeClient(client() / "renderizadores" / "mesa" / "MorlixA.exe", "variant", "hold");
    const pid_t top = start(client() / "Calvendra.exe");
    const pid_t variant = start(client() / "renderizadores" / "mesa" / "MorlixA.exe");

    // Both are children of this test process: only the variant counts for a parent.
    EXPECT_EQ(updater::findRunningClient(static_cast<uint32_t>(::getpid())), static_cast<uint32_t>(variant));
    // top started nothing, so as a parent it yields no client.
    EXPECT_EQ(updater::findRunningClient(static_cast<uint32_t>(top)), 0u);
    const uint32_t any = updater::findRunningClient(0);
    // Without a parent either running client may be returned.
    EXPECT_TRUE(any == static_cast<uint32_t>(top) || any == static_cast<uint32_t>(variant));
}

TEST_F(ClientProcesses, ProcessesAreAliveUntilTheyEnd)
{
    EXPECT_FALSE(updater::isProcessAlive(0));
    EXPECT_TRUE(updater::isProcessAlive(static_cast<uint32_t>(::getpid())));
    EXPECT_TRUE(updater::isProcessAlive(1)); // another's process, or one we may not signal: running either way
    EXPECT_FALSE(updater::isProcessAlive(4294967295u));

    installFakeClient(client() / "Calvendra.exe", "child", "hold");
    const pid_t child = start(client() / "Calvendra.exe");
    EXPECT_TRUE(updater::isProcessAlive(static_cast<uint32_t>(child)));

    // Ended but not yet reaped (a zombie): not alive, and isProcessAlive reaps it.
    ::kill(child, SIGTERM);
    siginfo_t info{};
    // WNOWAIT waits until the child has exited but leaves it unreaped, so isProcessAlive sees a
    // zombie.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(updater::isProcessAlive(static_cast<uint32_t>(child)));
    // -1 shows isProcessAlive already reaped the child, and asking again about the reaped pid
    // still gives false.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_FALSE(updater::isProcessAlive(static_cast<uint32_t>(child)));
    // The child is reaped, so the destructor must not signal its pid.
    m_started.clear();
}

TEST_F(ClientProcesses, LaunchStartsThePrimaryInTheClientFolderWithTheJournalsRelease)
{
    installFakeClient(client() / "Calvendra.exe", "primary", "exit");
    // The journal names a release, and the report must show it as boot= with the client folder as
    // the working directory.
    writeFile(state() / "journal.json", json{{"release", releaseId(7)}, {"pid", 0u}}.dump());

    const uint32_t pid = updater::launchClient();

    EXPECT_THAT(launchedReport(pid), StartsWith("started primary pid=" + std::to_string(pid) + " boot=" +
                                                releaseId(7) + " cwd=" + client().native() + "\n"));
}

TEST_F(ClientProcesses, LaunchedClientLeadsItsOwnProcessGroup)
{
    installFakeClient(client() / "Calvendra.exe", "primary", "hold");
    const uint32_t pid = updater::launchClient();
    // Added so the destructor ends the held client.
    m_started.push_back(static_cast<pid_t>(pid));
    // A process group id equal to the pid means the client leads its own group.
    EXPECT_EQ(::getpgid(static_cast<pid_t>(pid)), static_cast<pid_t>(pid));
}

TEST_F(ClientProcesses, WithoutAJournalTheBootVariableIsRemovedEvenWhenInherited)
{
    installFakeClient(client() / "Calvendra.exe", "primary", "exit");
    ::setenv("MORLIXA_UPDATE_BOOT", releaseId(8).c_str(), 1);

    const uint32_t pid = updater::launchClient();

    EXPECT_THAT(launchedReport(pid), HasSubstr(" boot=- "));
    // The variable is removed from this process too, not only from the child; the report writes an
    // absent value as -.
    EXPECT_EQ(::getenv("MORLIXA_UPDATE_BOOT"), nullptr);
}

TEST_F(ClientProcesses, OlderNamesAreRefreshedFromThePrimaryOnlyWhenTheyDiffer)
{
    installFakeClient(client() / "Calvendra.exe", "primary", "exit");
    installFakeClient(client() / "MorlixA.exe", "primary", "exit"); // equal: left alone
    installFakeClient(client() / "Quendar.exe", "old", "exit");
    struct stat before{};
    ::stat((client() / "MorlixA.exe").c_str(), &before);

    const uint32_t pid = updater::launchClient();
    (void)launchedReport(pid);

    const std::string primary = readFile(client() / "Calvendra.exe");
    EXPECT_EQ(readFile(client() / "Quendar.exe"), primary);
    EXPECT_EQ(fs::status(client() / "Quendar.exe").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    struct stat after{};
    ::stat((client() / "MorlixA.exe").c_str(), &after);
    // An unchanged inode shows that the copy equal to the primary was not rewritten, while the
    // differing one took the primary's bytes and stays executable by its owner.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(ClientProcesses, WithoutThePrimaryAnOlderNameStartsAndNothingIsRefreshed)
{
    installFakeClient(client() / "MorlixA.exe", "morlixa", "exit");
    installFakeClient(client() / "Quendar.exe", "quendar", "exit");

    const uint32_t pid = updater::launchClient();

    EXPECT_THAT(launchedReport(pid), StartsWith("started morlixa "));
    EXPECT_FALSE(fs::exists(client() / "Calvendra.exe"));
    // Without the primary no copy is made: the older name keeps the bytes it was installed with.
    EXPECT_EQ(readFile(client() / "Quendar.exe"), fakeClientBytes("quendar", "exit"));
}

TEST_F(ClientProcesses, AStartTheSystemRefusesIsLoggedAndFails)
{
    // Mode 0644 has no execute bit, so the start fails with EACCES, whose number the log line
    // carries.
    writeFile(client() / "Calvendra.exe", "not a program", fs::perms(0644));

    EXPECT_THAT([] { (void)updater::launchClient(); },
                ThrowsMessage<updater::UpdateError>(
                    "Nao foi possivel abrir o motor. Consulte .morlixa-update/update.log."));
    EXPECT_THAT(logMessages(state() / "update.log"),
                ElementsAre("Falha ao abrir motor. WinError=" + std::to_string(EACCES)));
}

TEST_F(ClientProcesses, NoClientAtAllFailsToStart)
{
    // With no client program at all the start fails with ENOENT.
    EXPECT_THROW((void)updater::launchClient(), updater::UpdateError);
    EXPECT_THAT(logMessages(state() / "update.log"),
                ElementsAre("Falha ao abrir motor. WinError=" + std::to_string(ENOENT)));
}

} // namespace
