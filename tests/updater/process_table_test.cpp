/*
 * Checks the process table readers against a fake client in hold mode that the test starts itself.
 * startHeld waits for its report before returning, so the process is running and has already
 * blocked SIGTERM and SIGUSR1 for its wait. The tests read its id, parent, group and executable,
 * and follow it through running, ended but unreaped, and reaped.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/fake_client_support.h"
#include "updater/process_table.h"
#include "updater/updater_test_support.h"

namespace {

using namespace updater_test;
using testing::Contains;
using updater::ProcessWait;

pid_t startHeld(const TempDir& temp)
{
    installFakeClient(temp.path() / "held", "held", "hold");
    // The environment holds only FAKE_CLIENT_LOG, so the report goes to held.log and not to the
    // test's output, and the wait below looks for it there.
    std::string log = "FAKE_CLIENT_LOG=" + (temp.path() / "held.log").native();
    char* const environment[] = {log.data(), nullptr};
    char program[] = "held";
    char* const arguments[] = {program, nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, (temp.path() / "held").c_str(), nullptr, nullptr, arguments, environment) != 0)
        throw std::runtime_error("cannot start the held program");
    if (!awaitFileContains(temp.path() / "held.log", "started held", std::chrono::seconds(30)))
        throw std::runtime_error("the held program did not start");
    return pid;
}

TEST(ProcessTable, ReadsParentGroupAndExecutableOfARunningProcess)
{
    TempDir temp;
    const pid_t held = startHeld(temp);

    std::error_code ec;
    EXPECT_THAT(updater::listProcessIds(ec), Contains(static_cast<uint32_t>(held)));
    EXPECT_FALSE(ec);
    const std::optional<updater::ProcessStat> stat = updater::readProcessStat(static_cast<uint32_t>(held));
    ASSERT_TRUE(stat.has_value());
    // The test spawned it directly, so its parent is this process; posix_spawn without attributes
    // leaves it in this process group.
    EXPECT_EQ(stat->parent, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(stat->group, static_cast<uint32_t>(::getpgrp()));
    EXPECT_EQ(updater::readProcessExecutable(static_cast<uint32_t>(held)), (temp.path() / "held").native());

    // An executable replaced while it runs is still known by its path.
    fs::remove(temp.path() / "held");
    EXPECT_EQ(updater::readProcessExecutable(static_cast<uint32_t>(held)), (temp.path() / "held").native());

    ::kill(held, SIGTERM);
    ASSERT_TRUE(waitForChild(held, std::chrono::seconds(30)).has_value());
    // Once reaped, no stat is read for the pid.
    EXPECT_EQ(updater::readProcessStat(static_cast<uint32_t>(held)), std::nullopt);
}

TEST(ProcessTable, WaitingEndsWithTheProcessOrTheTime)
{
    TempDir temp;
    const pid_t held = startHeld(temp);
    // The held program runs for a minute unless signalled: the short wait can only run out.
    EXPECT_EQ(updater::waitForProcessEnd(static_cast<uint32_t>(held), std::chrono::milliseconds(50)),
              ProcessWait::StillRunning);

    ::kill(held, SIGTERM);
    // SIGTERM ends the hold without confirming, so the process exits on its own.
    EXPECT_EQ(updater::waitForProcessEnd(static_cast<uint32_t>(held), std::chrono::seconds(30)), ProcessWait::Ended);
    // Ended but not reaped: still ended.
    EXPECT_EQ(updater::waitForProcessEnd(static_cast<uint32_t>(held), std::chrono::seconds(30)), ProcessWait::Ended);
    ASSERT_TRUE(waitForChild(held, std::chrono::seconds(1)).has_value());

    EXPECT_EQ(updater::waitForProcessEnd(static_cast<uint32_t>(held), std::chrono::seconds(30)),
              ProcessWait::NoSuchProcess);
    // 4294967295 is the largest uint32_t; the test expects no process with that id.
    EXPECT_EQ(updater::waitForProcessEnd(4294967295u, std::chrono::seconds(30)), ProcessWait::NoSuchProcess);
}

} // namespace
