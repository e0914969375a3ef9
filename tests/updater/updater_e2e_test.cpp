/*
 * Runs the built updater as a child process on a temporary client folder at release 1 with release
 * 2 staged. Each run is judged by its exit code, the client starts it printed, the digest of every
 * file in the folder, the control files left in the state folder, and the log lines. The fake
 * client's mode decides whether the new release is confirmed, ended unconfirmed, handed over or
 * held running. Tests that spoil a control file, a path or an option expect the folder to stay
 * equal to m_old and the failure to be reported.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/e2e_support.h"
#include "updater/folder_lock.h"

// Declared for posix_spawn, which passes the test's own environment to /bin/true.
extern char** environ;

namespace {

using namespace updater_test;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// A client folder at release 1 (its client and an older-name copy, some data), with release 2 staged: a new client
// that behaves as the test says, one file changed, one added and one deleted.
class MorlixaUpdater : public ClientFolderTest
{
protected:
    MorlixaUpdater()
    {
        installFakeClient(client() / "Calvendra.exe", "old", "exit");
        installFakeClient(client() / "MorlixA.exe", "old", "exit");
        writeFile(client() / "init.lua", "old init");
        writeFile(client() / "modules/game/a.lua", "old a");
        writeFile(client() / "mods/obsolete.lua", "obsolete");
        writeFile(client() / "updater-release.txt", releaseId(1));
        // Taken after every file is written, so it is the baseline each test compares against to
        // show the folder did not change.
        m_old = treeDigests(client());
    }

    // Returned unwritten so a test can add a file, edit the manifest or pick the client's
    // permissions before calling write().
    StagedRelease stageNext(const std::string& mode, fs::perms clientPermissions = fs::perms(0755))
    {
        StagedRelease next(state(), releaseId(2));
        next.file("Calvendra.exe", fakeClientBytes("new", mode), clientPermissions)
            .file("init.lua", "new init")
            .file("modules/game/b.lua", "new b")
            .remove("mods/obsolete.lua");
        return next;
    }

    // The folder at release 2, the older name refreshed from the new client.
    std::map<std::string, std::string> newTree(const std::string& mode) const
    {
        auto tree = m_old;
        const std::string program = sha256Hex(fakeClientBytes("new", mode));
        tree["Calvendra.exe"] = program;
        // The older name is not staged, yet it is expected to hold the new client's bytes.
        tree["MorlixA.exe"] = program;
        tree["init.lua"] = sha256Hex("new init");
        tree["modules/game/b.lua"] = sha256Hex("new b");
        tree.erase("mods/obsolete.lua");
        tree["updater-release.txt"] = sha256Hex(releaseId(2));
        return tree;
    }

    // What the fake client prints when started with release 2 as its boot value; a start without
    // the boot variable prints "boot=-" instead.
    const std::string m_boot2 = "boot=" + releaseId(2);
    std::map<std::string, std::string> m_old;
};

TEST_F(MorlixaUpdater, KeepsAReleaseWhoseClientConfirmsItsBoot)
{
    stageNext("confirm").write();

    const RunResult result = run({"--silent", "--apply", "--launch"});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    // A single start: the new client confirmed, so the updater neither rolled back nor started the
    // old client.
    EXPECT_THAT(clientStarts(result.output), ElementsAre("new " + m_boot2));
    EXPECT_EQ(treeDigests(client()), newTree("confirm"));
    EXPECT_EQ(readFile(state() / "last-good.json"), R"({"release":")" + releaseId(2) + "\"}");
    // Both the journal and the staged manifest are gone once the release is settled.
    EXPECT_FALSE(fs::exists(state() / "journal.json"));
    EXPECT_FALSE(fs::exists(state() / "pending.json"));
    EXPECT_THAT(log(), ElementsAre("Pacote aplicado; aguardando abertura: " + releaseId(2),
                                   "Abertura confirmada; atualizacao concluida: " + releaseId(2)));
    // In silent mode a successful run writes nothing to the error stream.
    EXPECT_EQ(result.errors, "");

    // The next run has nothing to do but start the client, without the boot variable.
    const RunResult next = run();
    EXPECT_EQ(next.exitCode, 0);
    // With nothing pending, the client starts as a plain launch.
    EXPECT_THAT(clientStarts(next.output), ElementsAre("new boot=-"));
}

TEST_F(MorlixaUpdater, RollsBackAReleaseWhoseClientEndsWithoutConfirming)
{
    stageNext("exit").write();

    const RunResult result = run();

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    // Two starts: the new client ended unconfirmed, so release 1 was restored and its client
    // started without the boot value.
    EXPECT_THAT(clientStarts(result.output), ElementsAre("new " + m_boot2, "old boot=-"));
    EXPECT_EQ(treeDigests(client()), m_old);
    // rejected.json names the release and the reason, and no last-good.json is written for it.
    EXPECT_EQ(readJson("rejected.json"),
              json({{"reason", "Atualizacao desfeita; versao anterior restaurada."}, {"release", releaseId(2)}}));
    EXPECT_FALSE(fs::exists(state() / "journal.json"));
    EXPECT_FALSE(fs::exists(state() / "last-good.json"));
    EXPECT_THAT(log(), ElementsAre("Pacote aplicado; aguardando abertura: " + releaseId(2),
                                   "Atualizacao desfeita; versao anterior restaurada."));

    // Staged again, the rejected release is skipped.
    stageNext("exit").write();
    const RunResult again = run();
    // The record in rejected.json makes the updater skip the restaged release, start the old
    // client and log the skip as its last line.
    EXPECT_THAT(clientStarts(again.output), ElementsAre("old boot=-"));
    EXPECT_EQ(log().back(), "Release reprovado nao sera repetido: " + releaseId(2));
    EXPECT_EQ(treeDigests(client()), m_old);
}

TEST_F(MorlixaUpdater, AMalformedConfirmationIsLoggedOnceAndRolledBack)
{
    stageNext("malformed").write();

    const RunResult result = run();

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(clientStarts(result.output), ElementsAre("new " + m_boot2, "old boot=-"));
    EXPECT_EQ(treeDigests(client()), m_old);
    // The malformed confirmation gets its own log line between the apply and the rollback.
    EXPECT_THAT(log(), ElementsAre(HasSubstr("Pacote aplicado"), HasSubstr("Confirmacao de abertura malformada"),
                                   "Atualizacao desfeita; versao anterior restaurada."));

    // The confirmation stays; later runs still start the client.
    ASSERT_TRUE(fs::exists(state() / "boot-ok.json"));
    // boot-ok.json is left in place, yet the next run still just starts the restored client.
    const RunResult next = run();
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_THAT(clientStarts(next.output), ElementsAre("old boot=-"));
}

TEST_F(MorlixaUpdater, AConfirmationNestedTooDeepIsNotConfirmedAndRolledBack)
{
    stageNext("deep").write();

    const RunResult result = run();

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(clientStarts(result.output), ElementsAre("new " + m_boot2, "old boot=-"));
    EXPECT_EQ(treeDigests(client()), m_old);
    // Unlike the malformed case, a confirmation nested too deep adds no log line of its own and
    // counts only as no confirmation.
    EXPECT_THAT(log(), ElementsAre(HasSubstr("Pacote aplicado"), "Atualizacao desfeita; versao anterior restaurada."));

    // The confirmation stays; later runs still start the client.
    ASSERT_TRUE(fs::exists(state() / "boot-ok.json"));
    const RunResult next = run();
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_THAT(clientStarts(next.output), ElementsAre("old boot=-"));
}

TEST_F(MorlixaUpdater, AFifoInTheStateFolderFailsAtOnceAndFreesTheFolder)
{
    // A FIFO where the backup of init.lua goes: the apply fails with the copy's error instead of waiting for a
    // reader while it holds the folder lock.
    stageNext("confirm").write();
    // Backups go under state/backup/<release>/, so the FIFO is met when init.lua is backed up.
    const fs::path backup = state() / "backup" / releaseId(2) / "init.lua";
    fs::create_directories(backup.parent_path());
    ASSERT_EQ(::mkfifo(backup.c_str(), 0644), 0);

    const RunResult result = run();

    // An unfinished run would mean the updater was still blocked opening the FIFO.
    ASSERT_TRUE(result.finished) << "the updater waited on the FIFO";
    EXPECT_EQ(result.exitCode, 0);
    // The failed apply still ends with exit 0, and the old client starts.
    EXPECT_THAT(clientStarts(result.output), ElementsAre("old boot=-"));
    EXPECT_EQ(treeDigests(client()), m_old);
    // The log holds only the copy error naming the FIFO's path; there is no "Pacote aplicado"
    // line, since the apply never completed.
    EXPECT_THAT(log(), ElementsAre(AllOf(HasSubstr("copy_file"), HasSubstr(backup.native()))));

    // A FIFO in place of the log: the lines are dropped, the run goes on, the lock is free for the next one.
    fs::remove(state() / "update.log");
    ASSERT_EQ(::mkfifo((state() / "update.log").c_str(), 0644), 0);
    const RunResult next = run();
    // The run finishing shows the FIFO log was not waited on, and the old client starting shows
    // the folder lock was free.
    ASSERT_TRUE(next.finished) << "the updater waited on the FIFO";
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_THAT(clientStarts(next.output), ElementsAre("old boot=-"));
}

TEST_F(MorlixaUpdater, AStateFolderLinkedOutsideIsRefusedWithoutWritingThere)
{
    const fs::path outside = m_temp.path() / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, state());

    // Run without --silent, so the failure message reaches the error stream.
    const RunResult result = run({});

    ASSERT_TRUE(result.finished);
    // The refusal is a failure: exit 1, no client start, and nothing written in the folder the
    // link points to.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.errors, HasSubstr("Nao foi possivel concluir a atualizacao."));
    EXPECT_THAT(clientStarts(result.output), IsEmpty());
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(MorlixaUpdater, FollowsARendererVariantThatTheClientHandsOverTo)
{
    // The new client is staged in "variant" mode next to a renderer variant staged in
    // confirm-when-watched mode.
    stageNext("variant")
        .file("renderizadores/opengl/MorlixA.exe", fakeClientBytes("variant", "confirm-when-watched"),
              fs::perms(0755))
        .write();

    const RunResult result = run();

    EXPECT_EQ(result.exitCode, 0);
    // Both starts carry the boot value, and the variant's confirmation is what settles release 2
    // as last good.
    EXPECT_THAT(clientStarts(result.output), ElementsAre("new " + m_boot2, "variant " + m_boot2));
    EXPECT_EQ(readFile(state() / "last-good.json"), R"({"release":")" + releaseId(2) + "\"}");
    EXPECT_THAT(log(), Contains("Abertura confirmada; atualizacao concluida: " + releaseId(2)));
}

TEST_F(MorlixaUpdater, AFailedFirstStartIsRolledBackAndThePreviousClientStarted)
{
    // Mode 0644 leaves the new client without execute permission, so starting it fails.
    stageNext("confirm", fs::perms(0644)).write(); // not executable

    const RunResult result = run();

    EXPECT_EQ(result.exitCode, 0);
    // Only the old client appears, since the new one never started; the start error is logged
    // between the apply and the rollback.
    EXPECT_THAT(clientStarts(result.output), ElementsAre("old boot=-"));
    EXPECT_EQ(treeDigests(client()), m_old);
    EXPECT_THAT(log(), ElementsAre(HasSubstr("Pacote aplicado"), "Falha ao abrir motor. WinError=13",
                                   "Atualizacao desfeita; versao anterior restaurada."));
}

TEST_F(MorlixaUpdater, WithNothingStagedStartsTheClientWithoutTheBootVariable)
{
    // A boot value inherited from the updater's own environment is not passed on: the client still
    // reports boot=-.
    const RunResult result = run({}, {"MORLIXA_UPDATE_BOOT=" + releaseId(9)});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(clientStarts(result.output), ElementsAre("old boot=-"));
    EXPECT_EQ(treeDigests(client()), m_old);
    // With nothing staged, the run logs nothing.
    EXPECT_THAT(log(), IsEmpty());
}

TEST_F(MorlixaUpdater, ARefusedReleaseLeavesTheFolderUnchanged)
{
    StagedRelease next = stageNext("confirm");
    json manifest = next.manifest();
    // The edited manifest is written in place of the generated one; the release is refused before
    // any file changes, the old client starts, and rejected.json holds the refusal reason.
    manifest["files"][1]["size"] = 104857601u;
    next.write(manifest);

    const RunResult result = run();

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(clientStarts(result.output), ElementsAre("old boot=-"));
    EXPECT_EQ(treeDigests(client()), m_old);
    EXPECT_EQ(readJson("rejected.json"),
              json({{"reason", "Arquivo ou metadado de atualizacao recusado."}, {"release", releaseId(2)}}));
}

TEST_F(MorlixaUpdater, BadOptionsEndInTheFailureReport)
{
    const std::string box = "MorlixA: Nao foi possivel concluir a atualizacao.";
    struct Case
    {
        std::vector<std::string> arguments;
        std::string logged;
        bool shown;
    };
    // Whether the failure box reaches the error stream depends on whether --silent was read before
    // the bad option. In the first case it was; in the second it comes after the bad value, so the
    // box is shown.
    const Case cases[] = {
        {{"--silent", "--wait-pid"}, "Parametro do atualizador invalido.", false},
        {{"--wait-pid", "x", "--silent"}, "invalid stoul argument", true},
        {{"--wait-pid", "4294967296"}, "stoul argument out of range", true},
        {{"--launch", "--update"}, "Parametro do atualizador invalido.", true},
    };
    // The release stays staged through every case, and the final tree check shows that none of
    // them applied it.
    stageNext("confirm").write();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // Removing the log lets each case expect exactly its own single line.
        fs::remove(state() / "update.log");
        const RunResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(clientStarts(result.output), IsEmpty());
        EXPECT_THAT(log(), ElementsAre(c.logged));
        if (c.shown)
            EXPECT_THAT(result.errors, HasSubstr(box));
        else
            EXPECT_EQ(result.errors, "");
    }
    EXPECT_EQ(treeDigests(client()), m_old);
}

TEST_F(MorlixaUpdater, AMalformedJournalEndsInTheFailureReportWithTheUpdatersMessage)
{
    // A journal of release 2 over release 1 that no client confirmed, spoilt one way or another.
    const json journal{{"operations", json::array()}, {"pid", 0u}, {"previousRelease", releaseId(1)},
                       {"release", releaseId(2)}};
    // Copies the base journal with one key replaced and returns its serialized text.
    const auto with = [&journal](const char* key, json value) {
        json changed = journal;
        changed[key] = std::move(value);
        return changed.dump();
    };
    // Each text spoils one field's type or value, or the JSON itself, as a top-level array or a
    // cut-off object.
    for (const std::string& text : {with("release", "x"), with("pid", -1), with("pid", 0.5), with("release", 2),
                                    std::string("[1]"), std::string(R"({"release":)")}) {
        SCOPED_TRACE(text);
        writeFile(state() / "journal.json", text);
        fs::remove(state() / "update.log");
        const RunResult result = run({});
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(clientStarts(result.output), IsEmpty());
        EXPECT_THAT(log(), ElementsAre("Registro de recuperacao invalido."));
        EXPECT_THAT(result.errors, HasSubstr("MorlixA: Nao foi possivel concluir a atualizacao."));
        // The journal is left exactly as written, neither removed nor rewritten, and no client is
        // started.
        EXPECT_EQ(readFile(state() / "journal.json"), text);
    }
    EXPECT_EQ(treeDigests(client()), m_old);
}

TEST_F(MorlixaUpdater, WaitsForTheGivenClientOnlyWhileItRuns)
{
    stageNext("confirm").write();
    // An ended process that nobody reaped yet (a zombie) does not make the updater wait.
    pid_t ended = 0;
    char program[] = "/bin/true";
    char* const arguments[] = {program, nullptr};
    // Spawns /bin/true as a child of the test, not of the updater.
    ASSERT_EQ(::posix_spawn(&ended, program, nullptr, nullptr, arguments, environ), 0);
    siginfo_t info{};
    // WNOWAIT waits for the exit without reaping, so the child stays a zombie with its pid still
    // taken.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT), 0);

    // The updater must treat the zombie as ended, then apply the release and start the new client.
    const RunResult result = run({"--silent", "--wait-pid", std::to_string(ended)});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(clientStarts(result.output), ElementsAre("new " + m_boot2));
    // Reaping the child afterwards shows it was still an unreaped zombie while the updater ran.
    EXPECT_TRUE(waitForChild(ended, std::chrono::seconds(1)).has_value());
}

TEST_F(MorlixaUpdater, ARunningClientOfTheFolderStopsTheRunQuietly)
{
    // Hold mode keeps this client running; m_old is taken again because Calvendra.exe was
    // rewritten.
    installFakeClient(client() / "Calvendra.exe", "old", "hold");
    m_old = treeDigests(client());
    stageNext("confirm").write();
    const fs::path reports = m_temp.path() / "held.log";
    std::string logVariable = "FAKE_CLIENT_LOG=" + reports.native();
    // Only FAKE_CLIENT_LOG is set, so the held client reports its start to that file.
    char* const environment[] = {logVariable.data(), nullptr};
    const std::string program = (client() / "Calvendra.exe").native();
    char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t held = 0;
    ASSERT_EQ(::posix_spawn(&held, program.c_str(), nullptr, nullptr, arguments, environment), 0);
    // Waiting for "started old" makes sure the client is running before the updater starts.
    ASSERT_TRUE(awaitFileContains(reports, "started old", std::chrono::seconds(30)));

    const RunResult result = run();

    ::kill(held, SIGTERM);
    // The held client is stopped with SIGTERM after the run and reaped here.
    EXPECT_TRUE(waitForChild(held, std::chrono::seconds(30)).has_value());
    EXPECT_EQ(result.exitCode, 0);
    // With a client of this folder running, the updater exits 0 without starting a client,
    // changing a file or logging.
    EXPECT_THAT(clientStarts(result.output), IsEmpty());
    EXPECT_EQ(treeDigests(client()), m_old);
    EXPECT_THAT(log(), IsEmpty());
    // The staged manifest stays for a later run.
    EXPECT_TRUE(fs::exists(state() / "pending.json"));
}

TEST_F(MorlixaUpdater, AMalformedManifestOrRejectionRecordEndsInTheFailureReportWithTheUpdatersMessage)
{
    struct Case
    {
        const char* file;
        std::string text;
        const char* message;
    };
    // Cases cover a manifest of the wrong shape or with a numeric release, and rejection records
    // that are not an object with a string release or are cut off.
    const Case cases[] = {
        {"pending.json", "[1]", "Pacote de atualizacao invalido."},
        {"pending.json", R"({"release":2,"files":[]})", "Pacote de atualizacao invalido."},
        {"rejected.json", R"({"release":false})", "Registro de release reprovado invalido."},
        {"rejected.json", R"("x")", "Registro de release reprovado invalido."},
        {"rejected.json", R"({"release":)", "Registro de release reprovado invalido."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each pass stages the release again before overwriting one control file with the case's
        // text.
        stageNext("confirm").write();
        writeFile(state() / c.file, c.text);
        fs::remove(state() / "update.log");
        const RunResult result = run({});
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(log(), ElementsAre(c.message));
        EXPECT_THAT(result.errors, HasSubstr("MorlixA: Nao foi possivel concluir a atualizacao."));
        // rejected.json is removed so that a bad record does not carry into the next case.
        fs::remove(state() / "rejected.json");
    }
    EXPECT_EQ(treeDigests(client()), m_old);
}

TEST_F(MorlixaUpdater, AnotherUpdaterOnTheFolderMakesTheRunEndAtOnce)
{
    stageNext("confirm").write();
    {
        // Holding the lock named folderLockName(client()) in the state folder stands in for
        // another updater on the same folder.
        const updater::FolderLock held(state() / updater::folderLockName(client()));
        ASSERT_TRUE(held.held());
        const RunResult result = run();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_THAT(clientStarts(result.output), IsEmpty());
        EXPECT_EQ(treeDigests(client()), m_old);
        // The run ends with exit 0 and no start, change or log line, and the lock is released when
        // the block ends.
        EXPECT_THAT(log(), IsEmpty());
    }

    // Two real updaters: the second comes while the first waits for its client's confirmation.
    fs::remove_all(state() / "staging");
    // Hold mode keeps the first updater's client running until it is signalled.
    stageNext("hold").write();
    UpdaterProcess first(updater(), {"--silent"});
    const std::optional<std::string> started = first.readLine(std::chrono::seconds(30));
    ASSERT_TRUE(started.has_value());
    // The first output line carries the client's pid after "pid=", four characters long.
    const pid_t held = std::stoi(started->substr(started->find("pid=") + 4));
    // The first updater is in its confirmation loop once the journal names its client.
    ASSERT_TRUE(awaitFileContains(state() / "journal.json", "\"pid\":" + std::to_string(held) + ",",
                                  std::chrono::seconds(30)));
    // The journal and log are captured so the second run can be shown to change neither.
    const std::string journal = readFile(state() / "journal.json");
    const auto logBefore = log();

    const RunResult second = run();
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_THAT(clientStarts(second.output), IsEmpty());
    EXPECT_EQ(readFile(state() / "journal.json"), journal);
    EXPECT_EQ(log(), logBefore);

    ::kill(held, SIGUSR1); // confirm
    // finish waits for the first updater, which settles release 2 once its client has confirmed.
    const RunResult firstResult = first.finish();
    EXPECT_EQ(firstResult.exitCode, 0);
    EXPECT_EQ(treeDigests(client()), newTree("hold"));
    EXPECT_THAT(log(), Contains("Abertura confirmada; atualizacao concluida: " + releaseId(2)));
}

} // namespace
