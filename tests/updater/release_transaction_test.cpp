/*
 * Drives the whole apply and rollback cycle on a real client folder. applyPendingRelease reads
 * pending.json, checks the staged release, backs up what it will touch, writes journal.json and
 * installs. rollbackFromJournal later restores from those backups and rejects the release. The
 * fixture installs release 1 and describes release 2, and each test calls write() itself,
 * sometimes with an edited manifest, before applying. Results are compared as digests of the whole
 * client tree and as inode numbers, which reveal whether a file was rewritten.
 */
#include <sys/stat.h>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/release_manifest.h"
#include "updater/release_transaction.h"
#include "updater/update_error.h"
#include "updater/updater_test_support.h"

namespace {

using namespace updater_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;

// A client folder at release 1, and release 2 staged: one file changed, one added, one deleted, one deletion of a
// file that is not there.
class ReleaseTransaction : public UpdaterFolderTest
{
protected:
    ReleaseTransaction() : m_next(state(), releaseId(2))
    {
        writeFile(client() / "Calvendra.exe", "old program", fs::perms(0755));
        writeFile(client() / "init.lua", "old init");
        writeFile(client() / "modules/game/a.lua", "old a");
        writeFile(client() / "mods/obsolete.lua", "obsolete");
        // updater-release.txt names the installed release, which the apply copies into the journal
        // as previousRelease.
        writeFile(client() / "updater-release.txt", releaseId(1));
        m_next.file("init.lua", "new init").file("modules/game/b.lua", "new b");
        // absent.dll is not in the client folder, so its removal is journaled with existed false.
        m_next.remove("mods/obsolete.lua").remove("absent.dll");
        // Taken before anything is applied, this is the baseline every refusal and rollback must
        // return to.
        m_old = treeDigests(client());
    }

    std::vector<std::string> log() const { return logMessages(state() / "update.log"); }
    json journal() const { return updater::readControlFile(state() / "journal.json"); }
    // An unchanged inode shows the file was neither replaced nor recreated. The stat result is
    // ignored; on failure status stays zeroed and 0 is returned.
    ino_t inode(const fs::path& path) const
    {
        struct stat status{};
        ::stat(path.c_str(), &status);
        return status.st_ino;
    }

    StagedRelease m_next;
    std::map<std::string, std::string> m_old;
};

TEST_F(ReleaseTransaction, AppliesUnderAJournalWithVerifiedBackups)
{
    m_next.write();
    // A confirmation left from an earlier boot must not confirm the new release, so the apply
    // deletes it.
    writeFile(state() / "boot-ok.json", R"({"pid":1,"release":"stale"})");

    ASSERT_TRUE(updater::applyPendingRelease());

    EXPECT_EQ(readFile(client() / "init.lua"), "new init");
    EXPECT_EQ(readFile(client() / "modules/game/b.lua"), "new b");
    EXPECT_FALSE(fs::exists(client() / "mods/obsolete.lua"));
    EXPECT_EQ(readFile(client() / "updater-release.txt"), releaseId(2));
    EXPECT_FALSE(fs::exists(state() / "boot-ok.json"));
    // The dump is compared byte for byte. Keys follow the library's sorted order, and operations
    // follow manifest order, files first and then removals. existed and sha256 record the state
    // before the apply, and pid is still 0.
    EXPECT_EQ(readFile(state() / "journal.json"),
              R"({"operations":[)"
              R"({"existed":true,"path":"init.lua","sha256":")" + sha256Hex("old init") + R"("},)"
              R"({"existed":false,"path":"modules/game/b.lua","sha256":""},)"
              R"({"existed":true,"path":"mods/obsolete.lua","sha256":")" + sha256Hex("obsolete") + R"("},)"
              R"({"existed":false,"path":"absent.dll","sha256":""}],)"
              R"("pid":0,"previousRelease":")" + releaseId(1) + R"(","release":")" + releaseId(2) + R"("})");
    // Backups go under backup/<release> at each file's relative path.
    EXPECT_EQ(readFile(state() / "backup" / releaseId(2) / "init.lua"), "old init");
    EXPECT_EQ(readFile(state() / "backup" / releaseId(2) / "mods/obsolete.lua"), "obsolete");
    EXPECT_EQ(readFile(state() / "staging" / releaseId(2) / "init.lua"), "new init"); // staging is only read
    EXPECT_THAT(log(), ElementsAre("Pacote aplicado; aguardando abertura: " + releaseId(2)));
}

TEST_F(ReleaseTransaction, RollbackRestoresChangedFilesDeletesAddedOnesAndRejectsTheRelease)
{
    m_next.write();
    ASSERT_TRUE(updater::applyPendingRelease());
    // a.lua is not in the release, so its inode must survive the rollback; copying the whole tree
    // back would change it.
    const ino_t untouched = inode(client() / "modules/game/a.lua");

    updater::rollbackFromJournal(journal());

    EXPECT_EQ(treeDigests(client()), m_old);
    EXPECT_EQ(inode(client() / "modules/game/a.lua"), untouched);
    EXPECT_EQ(readFile(state() / "rejected.json"),
              R"({"reason":"Atualizacao desfeita; versao anterior restaurada.","release":")" + releaseId(2) + "\"}");
    EXPECT_FALSE(fs::exists(state() / "journal.json"));
    EXPECT_FALSE(fs::exists(state() / "pending.json"));
    EXPECT_THAT(log(), ElementsAre(HasSubstr("Pacote aplicado"), "Atualizacao desfeita; versao anterior restaurada."));

    // A rejected release is skipped while rejected.json names it.
    m_next.write();
    // The release named in rejected.json is skipped even though pending.json offers it again, and
    // no file is touched.
    EXPECT_FALSE(updater::applyPendingRelease());
    EXPECT_EQ(log().back(), "Release reprovado nao sera repetido: " + releaseId(2));
    EXPECT_EQ(treeDigests(client()), m_old);
}

TEST_F(ReleaseTransaction, NothingPendingChangesAndLogsNothing)
{
    // A missing pending.json, an empty object and an empty file all count as nothing to do and log
    // nothing.
    EXPECT_FALSE(updater::applyPendingRelease());
    writeFile(state() / "pending.json", "{}");
    EXPECT_FALSE(updater::applyPendingRelease());
    writeFile(state() / "pending.json", "");
    EXPECT_FALSE(updater::applyPendingRelease());
    EXPECT_THAT(log(), IsEmpty());
    EXPECT_EQ(treeDigests(client()), m_old);
}

TEST_F(ReleaseTransaction, AnUnreadableManifestIsLoggedAndLeftInPlace)
{
    // Truncated JSON is logged and pending.json is kept. A parsable manifest of the wrong shape
    // throws instead, as the next test shows.
    writeFile(state() / "pending.json", "{\"release\":");
    EXPECT_FALSE(updater::applyPendingRelease());
    EXPECT_THAT(log(), ElementsAre("Pacote incompleto ignorado: Pacote de atualizacao invalido."));
    EXPECT_TRUE(fs::exists(state() / "pending.json"));
}

TEST_F(ReleaseTransaction, AManifestWithoutReleaseMatchesTheEmptyRejectedRelease)
{
    writeFile(state() / "pending.json", R"({"files":[]})");
    EXPECT_FALSE(updater::applyPendingRelease());
    EXPECT_THAT(log(), ElementsAre("Release reprovado nao sera repetido: "));
}

TEST_F(ReleaseTransaction, ControlFilesOfTheWrongShapeReachTheCallerWithTheUpdatersOwnText)
{
    for (const std::string manifest : {R"(["x"])", R"({"release":5})", "7"}) {
        SCOPED_TRACE(manifest);
        writeFile(state() / "pending.json", manifest);
        EXPECT_THAT([] { (void)updater::applyPendingRelease(); },
                    ThrowsMessage<updater::UpdateError>(updater::kInvalidManifest));
    }

    m_next.write();
    // With a valid release staged, a rejected.json that has the wrong shape or is truncated throws
    // before any file changes, and nothing is logged.
    for (const std::string& rejected :
         std::vector<std::string>{R"({"release":5})", R"([")" + releaseId(2) + R"("])", R"({"release":)"}) {
        SCOPED_TRACE(rejected);
        writeFile(state() / "rejected.json", rejected);
        EXPECT_THAT([] { (void)updater::applyPendingRelease(); },
                    ThrowsMessage<updater::UpdateError>(updater::kInvalidRejectedRecord));
    }
    EXPECT_EQ(treeDigests(client()), m_old);
    EXPECT_THAT(log(), IsEmpty());
}

TEST_F(ReleaseTransaction, ARefusedReleaseLeavesTheClientFolderUnchangedAndIsRemembered)
{
    const std::string refused = "Arquivo ou metadado de atualizacao recusado.";
    struct Case
    {
        const char* name;
        std::function<void(json&)> change;
        std::string reason; // "" when the release identifier is malformed and so not remembered
        std::string logged;
    };
    // "too many files" adds 20000 copies to the two entries, 20002 in all. "digest form" uses
    // upper case, which is refused, while "staged digest differs" is well-formed lower case and so
    // reaches the hash comparison.
    const Case cases[] = {
        {"too many files", [](json& m) { json one = m["files"][0]; for (int i = 0; i < 20000; ++i) m["files"].push_back(one); }, "Pacote de atualizacao invalido.", ""},
        {"size over the limit", [](json& m) { m["files"][0]["size"] = 104857601u; }, refused, ""},
        {"negative size", [](json& m) { m["files"][0]["size"] = -8; }, refused, ""},
        {"refused path", [](json& m) { m["files"][1]["path"] = "config.ini"; }, refused, ""},
        {"digest form", [](json& m) { m["files"][1]["sha256"] = std::string(64, 'F'); }, refused, ""},
        {"repeated path", [](json& m) { m["files"][1]["path"] = "Init.lua"; }, refused, ""},
        {"staged digest differs", [](json& m) { m["files"][1]["sha256"] = std::string(64, 'f'); }, "Arquivo incompleto ou SHA-256 incorreto: modules/game/b.lua", ""},
        {"refused removal", [](json& m) { m["removed"].push_back("data/other.txt"); }, "Remocao de arquivo recusada.", ""},
        {"folder as a target", [](json& m) { m["removed"].push_back("modules/game"); }, "Arquivo da atualizacao ausente ou bloqueado.", ""},
        {"malformed release", [](json& m) { m["release"] = "2"; }, "", "Pacote de atualizacao invalido."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // State is wiped for each case, so the rejected.json from the previous case cannot make
        // the apply skip this release.
        fs::remove_all(state());
        json manifest = m_next.manifest();
        c.change(manifest);
        m_next.write(manifest);

        EXPECT_FALSE(updater::applyPendingRelease());

        EXPECT_EQ(treeDigests(client()), m_old);
        EXPECT_FALSE(fs::exists(state() / "journal.json"));
        if (c.reason.empty()) {
            EXPECT_FALSE(fs::exists(state() / "rejected.json"));
            // A malformed identifier cannot be remembered, so only the log shows the refusal.
            EXPECT_THAT(log(), ElementsAre(c.logged));
        } else {
            EXPECT_EQ(updater::readControlFile(state() / "rejected.json"),
                      json({{"reason", c.reason}, {"release", releaseId(2)}}));
            // The log holds the reason and no rollback line, so each refusal happens before any
            // client file is changed.
            EXPECT_THAT(log(), ElementsAre(c.reason));
        }
    }
}

TEST_F(ReleaseTransaction, AFailureMidwayRollsBackOnlyWhatChanged)
{
    // The second file cannot be installed: a file stands where its folder must be made.
    writeFile(client() / "modules/x", "a file, not a folder");
    // init.lua is installed first and then modules/x/a.lua fails. The third entry has the
    // installed content and is never reached.
    StagedRelease release(state(), releaseId(3));
    release.file("init.lua", "new init").file("modules/x/a.lua", "a").file("modules/game/a.lua", "old a");
    release.write();
    const auto before = treeDigests(client());
    const ino_t untouched = inode(client() / "modules/game/a.lua");

    EXPECT_FALSE(updater::applyPendingRelease());

    // Only init.lua had changed, so restoring it brings back the earlier digests. The failure also
    // rejects release 3 and removes the journal.
    EXPECT_EQ(treeDigests(client()), before);
    EXPECT_EQ(inode(client() / "modules/game/a.lua"), untouched);
    EXPECT_EQ(readFile(client() / "updater-release.txt"), releaseId(1));
    // The first line carries the filesystem error text, which names the failing create_directories
    // call.
    EXPECT_THAT(log(), ElementsAre(HasSubstr("create_directories"), "Atualizacao desfeita; versao anterior restaurada."));
    EXPECT_EQ(updater::readControlFile(state() / "rejected.json")["release"], releaseId(3));
    EXPECT_FALSE(fs::exists(state() / "journal.json"));
}

TEST_F(ReleaseTransaction, RollbackWithAMissingBackupChangesNothing)
{
    m_next.write();
    ASSERT_TRUE(updater::applyPendingRelease());
    const auto applied = treeDigests(client());
    // With one backup gone, the rollback stops before deleting anything and keeps the journal.
    fs::remove(state() / "backup" / releaseId(2) / "mods/obsolete.lua");

    EXPECT_THAT([&] { updater::rollbackFromJournal(journal()); },
                ThrowsMessage<updater::UpdateError>("Copia anterior incompleta; nenhuma exclusao sera feita."));
    EXPECT_EQ(treeDigests(client()), applied);
    EXPECT_TRUE(fs::exists(state() / "journal.json"));

    // A backup whose content no longer matches the journal's digest is refused the same way.
    writeFile(state() / "backup" / releaseId(2) / "mods/obsolete.lua", "damaged");
    EXPECT_THROW(updater::rollbackFromJournal(journal()), updater::UpdateError);
    EXPECT_EQ(treeDigests(client()), applied);
}

TEST_F(ReleaseTransaction, RollbackRefusesAJournalItCannotTrust)
{
    m_next.write();
    ASSERT_TRUE(updater::applyPendingRelease());
    const auto applied = treeDigests(client());
    struct Case
    {
        const char* name;
        std::function<void(json&)> change;
        std::string error;
    };
    const std::string invalid = "Registro de recuperacao invalido.";
    const std::string refused = "Caminho de recuperacao recusado.";
    // Path faults give the refused text and the other shape faults give the invalid text. Index 3
    // is the absent.dll removal and index 0 is init.lua.
    const Case cases[] = {
        {"malformed release", [](json& j) { j["release"] = "x"; }, invalid},
        {"no release", [](json& j) { j.erase("release"); }, invalid},
        {"release not a text", [](json& j) { j["release"] = 2; }, invalid},
        {"not an object", [](json& j) { j = json::array({j}); }, invalid},
        {"no operations", [](json& j) { j.erase("operations"); }, invalid},
        {"operations not an array", [](json& j) { j["operations"] = json::object(); }, invalid},
        {"previous release not a text", [](json& j) { j["previousRelease"] = 1; }, invalid},
        {"path refused", [](json& j) { j["operations"][3]["path"] = "../outside.dll"; }, refused},
        {"path not a text", [](json& j) { j["operations"][3]["path"] = 1; }, refused},
        {"operation not an object", [](json& j) { j["operations"][3] = "absent.dll"; }, refused},
        {"existed not a boolean", [](json& j) { j["operations"][3]["existed"] = 0; }, invalid},
        {"no existed", [](json& j) { j["operations"][0].erase("existed"); }, invalid},
        {"digest not a text", [](json& j) { j["operations"][0]["sha256"] = nullptr; }, invalid},
        {"no digest", [](json& j) { j["operations"][0].erase("sha256"); }, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a fresh copy of the recorded journal, and the client must stay as
        // applied after every refusal.
        json changed = journal();
        c.change(changed);
        // The updater's own message, never the JSON library's, whatever the journal holds.
        EXPECT_THAT([&] { updater::rollbackFromJournal(changed); }, ThrowsMessage<updater::UpdateError>(c.error));
        EXPECT_EQ(treeDigests(client()), applied);
    }
}

TEST_F(ReleaseTransaction, AReleaseWithoutFilesOnlyChangesTheInstalledRelease)
{
    StagedRelease empty(state(), releaseId(4));
    empty.write();
    ASSERT_TRUE(updater::applyPendingRelease());
    // An empty file list journals no operations; only updater-release.txt changes.
    EXPECT_EQ(journal()["operations"], json::array());
    auto expected = m_old;
    expected["updater-release.txt"] = sha256Hex(releaseId(4));
    EXPECT_EQ(treeDigests(client()), expected);
}

TEST_F(ReleaseTransaction, RollbackToAStateWithoutInstalledReleaseWritesAnEmptyFile)
{
    fs::remove(client() / "updater-release.txt");
    m_next.write();
    ASSERT_TRUE(updater::applyPendingRelease());
    // With no release file, previousRelease is empty, and the rollback writes an empty
    // updater-release.txt.
    EXPECT_EQ(journal()["previousRelease"], "");

    updater::rollbackFromJournal(journal());
    EXPECT_EQ(readFile(client() / "updater-release.txt"), "");
}

TEST_F(ReleaseTransaction, ARepeatedRollbackSkipsWhatIsAlreadyRestored)
{
    m_next.write();
    ASSERT_TRUE(updater::applyPendingRelease());
    const json recorded = journal();
    // The first rollback removes journal.json, so it is written back below to mimic the
    // interruption.
    updater::rollbackFromJournal(recorded);

    // As if the first rollback had been interrupted before removing the journal.
    writeFile(state() / "journal.json", recorded.dump());
    const ino_t restored = inode(client() / "init.lua");
    updater::rollbackFromJournal(recorded);
    // init.lua already matches its backup, so the second rollback leaves it in place instead of
    // copying it again.
    EXPECT_EQ(inode(client() / "init.lua"), restored);
    EXPECT_EQ(treeDigests(client()), m_old);
}

} // namespace
