#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/e2e_support.h"

namespace {

using namespace updater_test;

// The updater killed with SIGKILL right before each of its file-system changes in turn (through a preloaded shim),
// then run again normally: the client folder must end at the old or the new release, never between them.
class InterruptedUpdate : public ClientFolderTest, public testing::WithParamInterface<const char*>
{
protected:
    // A client folder at release 1 with release 2 staged (a changed, an added and a deleted file); the new client
    // confirms or not (the parameter).
    void prepare()
    {
        fs::remove_all(client());
        fs::create_directories(client());
        fs::copy_file(MORLIXA_UPDATER_BINARY, updater());
        installFakeClient(client() / "Calvendra.exe", "old", "exit");
        installFakeClient(client() / "MorlixA.exe", "old", "exit");
        writeFile(client() / "modules/game/a.lua", "old a");
        writeFile(client() / "mods/obsolete.lua", "obsolete");
        writeFile(client() / "updater-release.txt", releaseId(1));
        m_old = treeDigests(client());
        StagedRelease(state(), releaseId(2))
            .file("Calvendra.exe", fakeClientBytes("new", GetParam()), fs::perms(0755))
            .file("modules/game/b.lua", "new b")
            .remove("mods/obsolete.lua")
            .write();

        m_new = m_old;
        const std::string program = sha256Hex(fakeClientBytes("new", GetParam()));
        m_new["Calvendra.exe"] = program;
        m_new["MorlixA.exe"] = program;
        m_new["modules/game/b.lua"] = sha256Hex("new b");
        m_new.erase("mods/obsolete.lua");
        m_new["updater-release.txt"] = sha256Hex(releaseId(2));
    }

    std::map<std::string, std::string> m_old;
    std::map<std::string, std::string> m_new;
};

TEST_P(InterruptedUpdate, AlwaysEndsAtTheOldOrTheNewRelease)
{
    const bool confirms = std::string(GetParam()) == "confirm";
    int interrupted = 0;
    int endedNew = 0;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed before change " + std::to_string(killAt));
        prepare();
        // In a sanitizer build the preloaded shim comes before the sanitizer's runtime, which it must allow.
        const RunResult killed = run({"--silent"}, {std::string("LD_PRELOAD=") + UPDATER_KILL_SHIM,
                                                    "UPDATER_KILL_AT=" + std::to_string(killAt),
                                                    "ASAN_OPTIONS=verify_asan_link_order=0"});
        ASSERT_TRUE(killed.finished);
        if (!killed.signal) {
            // Past the last change: the run was whole.
            EXPECT_EQ(killed.exitCode, 0);
            EXPECT_EQ(treeDigests(client()), confirms ? m_new : m_old);
            break;
        }
        ASSERT_EQ(killed.signal, SIGKILL);
        ++interrupted;

        const RunResult again = run();
        ASSERT_TRUE(again.finished);
        EXPECT_EQ(again.exitCode, 0);
        const auto tree = treeDigests(client());
        if (tree == m_new) {
            ++endedNew;
            EXPECT_TRUE(confirms);
            EXPECT_EQ(readJson("last-good.json"), json({{"release", releaseId(2)}}));
        } else {
            EXPECT_EQ(tree, m_old);
            EXPECT_EQ(readJson("rejected.json")["release"], releaseId(2));
        }
        EXPECT_FALSE(fs::exists(state() / "journal.json"));
    }
    // Every backup, the journal, each replacement and removal, and the settling are all points of interruption.
    EXPECT_GT(interrupted, 10);
    if (confirms) {
        EXPECT_GT(endedNew, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ClientConfirms, InterruptedUpdate, testing::Values("confirm"));
INSTANTIATE_TEST_SUITE_P(ClientEndsUnconfirmed, InterruptedUpdate, testing::Values("exit"));

} // namespace
