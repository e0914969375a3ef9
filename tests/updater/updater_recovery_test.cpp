/*
 * Tests how updater::recoverInterruptedUpdate handles the journal left by an applied release. With
 * no usable journal, the run goes on. With a journal whose client never confirmed, or whose
 * confirmation is malformed, it rolls back to release 1. With a matching confirmation, it keeps
 * release 2. With a live client pid, it returns false and changes nothing. The Recovery fixture
 * applies release 2 over release 1 through the real updater and keeps digests of both trees, so
 * each test compares the resulting tree against one of them.
 */
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/release_transaction.h"
#include "updater/update_error.h"
#include "updater/updater_main.h"
#include "updater/updater_test_support.h"

namespace {

using namespace updater_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;

// A client folder where release 2 has been applied over release 1 and waits for its confirmation.
class Recovery : public UpdaterFolderTest
{
protected:
    // Release 1's files and marker are written and digested first. Release 2 is then staged and
    // applied, so the journal written by applyPendingRelease is every test's starting state.
    Recovery()
    {
        writeFile(client() / "init.lua", "old init");
        writeFile(client() / "updater-release.txt", releaseId(1));
        m_old = treeDigests(client());
        StagedRelease(state(), releaseId(2)).file("init.lua", "new init").file("mods/new.lua", "new").write();
        // Throwing here fails the test before its body runs, so no test works on a tree where the
        // release did not apply.
        if (!updater::applyPendingRelease())
            throw std::runtime_error("the release was not applied");
        m_new = treeDigests(client());
        // The apply step's log lines are dropped so log() returns only what recovery itself wrote.
        fs::remove(state() / "update.log");
    }

    // Only the pid is rewritten; the journal's other fields stay as applyPendingRelease wrote
    // them.
    void setJournalPid(uint32_t pid)
    {
        json journal = updater::readControlFile(state() / "journal.json");
        journal["pid"] = pid;
        writeFile(state() / "journal.json", journal.dump());
    }
    // Empty when recovery wrote no log, since logMessages returns nothing for a missing file.
    std::vector<std::string> log() const { return logMessages(state() / "update.log"); }

    std::map<std::string, std::string> m_old;
    std::map<std::string, std::string> m_new;
};

// Both a missing journal and one holding an empty JSON array count as no journal: true is
// returned, release 2 stays and nothing is logged.
TEST_F(Recovery, WithoutAJournalTheRunGoesOn)
{
    fs::remove(state() / "journal.json");
    EXPECT_TRUE(updater::recoverInterruptedUpdate());
    writeFile(state() / "journal.json", "[]");
    EXPECT_TRUE(updater::recoverInterruptedUpdate());
    EXPECT_EQ(treeDigests(client()), m_new);
    EXPECT_THAT(log(), IsEmpty());
}

// With the journal as applied and no confirmation file, recovery restores release 1's tree,
// deletes the journal and logs a single line.
TEST_F(Recovery, AJournalWhoseClientNeverStartedIsRolledBack)
{
    EXPECT_TRUE(updater::recoverInterruptedUpdate());
    EXPECT_EQ(treeDigests(client()), m_old);
    EXPECT_FALSE(fs::exists(state() / "journal.json"));
    EXPECT_THAT(log(), ElementsAre("Atualizacao desfeita; versao anterior restaurada."));
}

// A confirmation whose pid and release match the journal of an ended process keeps release 2 and
// records it in last-good.json.
TEST_F(Recovery, AConfirmationWrittenWhileNobodyWatchedIsKept)
{
    setJournalPid(999999999); // ended long ago
    writeFile(state() / "boot-ok.json", json{{"pid", 999999999}, {"release", releaseId(2)}}.dump());
    EXPECT_TRUE(updater::recoverInterruptedUpdate());
    EXPECT_EQ(treeDigests(client()), m_new);
    EXPECT_EQ(updater::readControlFile(state() / "last-good.json"), json({{"release", releaseId(2)}}));
    EXPECT_THAT(log(), ElementsAre("Abertura confirmada; atualizacao concluida: " + releaseId(2)));
}

// The test's own pid makes the journal's client look alive, so recovery leaves the tree and the
// journal for a later run.
TEST_F(Recovery, AJournalWhoseClientStillRunsStopsTheRun)
{
    setJournalPid(static_cast<uint32_t>(::getpid()));
    EXPECT_FALSE(updater::recoverInterruptedUpdate());
    EXPECT_EQ(treeDigests(client()), m_new);
    EXPECT_TRUE(fs::exists(state() / "journal.json"));
    EXPECT_THAT(log(), ElementsAre("Cliente ainda aberto; nenhuma alteracao aplicada."));
}

// The pid is a string and the release a number, so the confirmation is ignored with a warning
// logged before the rollback line.
TEST_F(Recovery, AMalformedConfirmationDoesNotBlockTheRollback)
{
    setJournalPid(999999999);
    writeFile(state() / "boot-ok.json", R"({"pid":"999999999","release":7})");
    EXPECT_TRUE(updater::recoverInterruptedUpdate());
    EXPECT_EQ(treeDigests(client()), m_old);
    EXPECT_THAT(log(), ElementsAre(HasSubstr("Confirmacao de abertura malformada ignorada"),
                                   "Atualizacao desfeita; versao anterior restaurada."));
}

// Each variant gives one journal field a wrong type or range, or replaces the file with a
// non-object. Every one must throw the same UpdateError and leave the tree and the journal's bytes
// untouched.
TEST_F(Recovery, AMalformedJournalIsTheUpdatersOwnError)
{
    const json applied = updater::readControlFile(state() / "journal.json");
    const auto with = [&applied](const char* key, json value) {
        json journal = applied;
        journal[key] = std::move(value);
        return journal.dump();
    };
    for (const std::string& text : {with("pid", -1), with("pid", 4242.5), with("pid", 1e300), with("pid", "7"),
                                    with("release", 7), with("previousRelease", 7), std::string("[1]"),
                                    std::string("\"journal\"")}) {
        SCOPED_TRACE(text);
        writeFile(state() / "journal.json", text);
        EXPECT_THAT([] { (void)updater::recoverInterruptedUpdate(); },
                    ThrowsMessage<updater::UpdateError>("Registro de recuperacao invalido."));
        EXPECT_EQ(treeDigests(client()), m_new);
        EXPECT_EQ(readFile(state() / "journal.json"), text);
    }
}

// Without the backup folder the rollback cannot complete; two runs check that the failure repeats
// and that release 2 stays in place.
TEST_F(Recovery, AJournalThatCannotBeRolledBackFailsEveryTime)
{
    fs::remove_all(state() / "backup");
    for (int run = 0; run < 2; ++run)
        EXPECT_THROW((void)updater::recoverInterruptedUpdate(), std::runtime_error);
    EXPECT_EQ(treeDigests(client()), m_new);
}

} // namespace
