#include <spawn.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/folder_lock.h"
#include "updater/fake_client_support.h"
#include "updater/updater_test_support.h"

namespace {

using namespace updater_test;
using Outcome = updater::FolderLock::Outcome;

TEST(FolderLockName, IsTheFnv1aHashOfTheUtf16PathWithAsciiLettersLowered)
{
    EXPECT_EQ(updater::folderLockName("/opt/Morlixa Client"), "MorlixaUpdate-6723479752753588371.lock");
    // Only A to Z fold: the same path in another ASCII case shares the name, an accented capital does not.
    EXPECT_EQ(updater::folderHash("/opt/morlixa client"), 6723479752753588371u);
    EXPECT_EQ(updater::folderHash("/home/josé/Jogo"), 6860957557731660327u);
    EXPECT_EQ(updater::folderHash("/home/JOSÉ/jogo"), 12504085906523595335u);
    EXPECT_EQ(updater::folderHash("/x/😀"), 13730041912310708234u); // a surrogate pair
    // Bytes that are not UTF-8 still give a name, and distinct ones distinct names.
    EXPECT_NE(updater::folderHash("/x/\xe9"), updater::folderHash("/x/\xe8"));
}

TEST(FolderLock, ASecondLockOnTheFolderIsRefusedUntilTheFirstEnds)
{
    TempDir temp;
    const fs::path file = temp.path() / updater::folderLockName(temp.path());
    {
        const updater::FolderLock first(file);
        ASSERT_EQ(first.outcome(), Outcome::Acquired);
        const updater::FolderLock second(file);
        EXPECT_EQ(second.outcome(), Outcome::HeldByAnother);
    }
    const updater::FolderLock third(file);
    EXPECT_EQ(third.outcome(), Outcome::Acquired);
}

TEST(FolderLock, AStartedProgramDoesNotKeepTheLock)
{
    TempDir temp;
    const fs::path file = temp.path() / "lock";
    installFakeClient(temp.path() / "client", "held", "hold");
    pid_t child = 0;
    {
        const updater::FolderLock lock(file);
        ASSERT_TRUE(lock.held());
        char program[] = "client";
        char* const arguments[] = {program, nullptr};
        std::string log = "FAKE_CLIENT_LOG=" + (temp.path() / "client.log").native();
        char* const environment[] = {log.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&child, (temp.path() / "client").c_str(), nullptr, nullptr, arguments, environment), 0);
    }
    // The child still runs; had it inherited the descriptor, the lock would still be held.
    const updater::FolderLock again(file);
    EXPECT_TRUE(again.held());
    ::kill(child, SIGTERM);
    EXPECT_TRUE(waitForChild(child, std::chrono::seconds(30)).has_value());
}

TEST(FolderLock, AFolderWithoutTheLockFileIsUnavailable)
{
    TempDir temp;
    const updater::FolderLock lock(temp.path() / "missing-folder" / "lock");
    EXPECT_EQ(lock.outcome(), Outcome::Unavailable);
}

} // namespace
