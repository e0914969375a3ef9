/*
 * Covers the boot confirmation read from boot-ok.json, the journal fields it is matched against,
 * and the finalize and reject steps that close a release. isBootOk confirms only when the file's
 * pid and release equal the journal's and the journal pid is not 0. A confirmation that is absent
 * or unparsable gives false quietly, and one of the wrong shape gives false with one log line. A
 * journal of the wrong shape throws UpdateError instead. finalizeRelease and rejectRelease write
 * last-good.json and rejected.json in the state folder and append to update.log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/release_state.h"
#include "updater/update_error.h"
#include "updater/updater_test_support.h"

namespace {

using namespace updater_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;

class BootConfirmation : public UpdaterFolderTest
{
protected:
    const std::string m_release = releaseId(1);
    // pid is taken as json so tests can pass any type, including ones the reader must refuse.
    json journal(json pid) const { return {{"release", m_release}, {"pid", std::move(pid)}}; }
    void confirm(const std::string& text) { writeFile(state() / "boot-ok.json", text); }
    std::vector<std::string> log() const { return logMessages(state() / "update.log"); }
};

TEST_F(BootConfirmation, ConfirmsOnlyTheRecordedProcessAndRelease)
{
    struct Case
    {
        const char* name;
        std::string confirmation; // "" = no file
        json journalPid;
        bool confirmed;
    };
    const std::string release = "\"" + m_release + "\"";
    // None of these cases logs anything, which the check after the loop pins.
    const Case cases[] = {
        {"matching", R"({"pid":4242,"release":)" + release + "}", 4242u, true},
        {"other members are ignored", R"({"extra":[1],"pid":4242,"release":)" + release + "}", 4242u, true},
        {"another pid", R"({"pid":4243,"release":)" + release + "}", 4242u, false},
        {"another release", R"({"pid":4242,"release":")" + releaseId(2) + "\"}", 4242u, false},
        {"journal pid 0 never confirms", R"({"pid":0,"release":)" + release + "}", 0u, false},
        {"no journal pid", R"({"release":)" + release + "}", nullptr, false},
        {"no confirmation", "", 4242u, false},
        {"not JSON", "{\"pid\":4242,", 4242u, false},
        {"blank file", " ", 4242u, false},
        // Too deep to walk: unreadable, like any text that is not JSON.
        {"nested too deep", R"({"pid":)" + std::string(70000, '[') + std::string(70000, ']') + R"(,"release":)" +
                                release + "}",
         4242u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the file, so an empty confirmation tests the missing-file path.
        fs::remove(state() / "boot-ok.json");
        if (!c.confirmation.empty())
            confirm(c.confirmation);
        // A null journalPid builds a journal with no pid member at all.
        json recorded = c.journalPid.is_null() ? json{{"release", m_release}} : journal(c.journalPid);
        EXPECT_EQ(updater::isBootOk(recorded), c.confirmed);
    }
    EXPECT_THAT(log(), IsEmpty());
}

TEST_F(BootConfirmation, MalformedConfirmationIsNotConfirmedWithOneLogLine)
{
    const std::string release = "\"" + m_release + "\"";
    // Each text parses as JSON but has a wrong type or range. pid must be a non-negative integer
    // within 32 bits, and release must be a string.
    for (const std::string& malformed : {
             std::string("[4242]"),
             std::string("\"text\""),
             R"({"pid":"4242","release":)" + release + "}",
             R"({"pid":-4242,"release":)" + release + "}",
             R"({"pid":4242.0,"release":)" + release + "}",
             R"({"pid":4294967296,"release":)" + release + "}",
             std::string(R"({"pid":4242,"release":7})"),
             std::string(R"({"pid":4242,"release":null})"),
         }) {
        SCOPED_TRACE(malformed);
        // The log is cleared for each case so ElementsAre sees only this case's single line.
        fs::remove(state() / "update.log");
        confirm(malformed);
        // A bad confirmation never becomes an exception, unlike a bad journal below.
        EXPECT_NO_THROW(EXPECT_FALSE(updater::isBootOk(journal(4242u))));
        EXPECT_THAT(log(), ElementsAre(HasSubstr("Confirmacao de abertura malformada ignorada")));
    }
}

TEST_F(BootConfirmation, PollingLogsAMalformedConfirmationOnce)
{
    confirm(R"({"pid":"4242"})");
    // lastNote carries the last logged note between polls, so the same malformed file is not
    // logged again. Three polls yield one line.
    std::string lastNote;
    for (int poll = 0; poll < 3; ++poll)
        EXPECT_FALSE(updater::isBootOk(journal(4242u), &lastNote));
    EXPECT_THAT(log(), ElementsAre(HasSubstr("\"pid\" = \"4242\"")));
}

TEST_F(BootConfirmation, AJournalOfTheWrongShapeIsTheUpdatersOwnError)
{
    const auto invalid = ThrowsMessage<updater::UpdateError>("Registro de recuperacao invalido.");
    confirm(R"({"pid":4242,"release":"x"})");
    // Only an integer that fits 32 bits is a process id; the library would cast anything else unchecked.
    for (const json& pid : {json("4242"), json(nullptr), json(4242.5), json(4242.0), json(1e300), json(-1),
                            json(-4242), json(4294967296u)}) {
        SCOPED_TRACE(pid.dump());
        EXPECT_THAT([&] { (void)updater::isBootOk(journal(pid)); }, invalid);
        EXPECT_THAT([&] { (void)updater::journalPid(journal(pid)); }, invalid);
    }
    // 4294967295 is the largest value that fits 32 bits and is accepted. A signed json integer is
    // accepted too.
    EXPECT_EQ(updater::journalPid(journal(4294967295u)), 4294967295u);
    EXPECT_EQ(updater::journalPid(journal(json(4242))), 4242u);
    // A missing pid reads as 0 and a missing release as empty text, not as errors.
    EXPECT_EQ(updater::journalPid(json{{"release", m_release}}), 0u);
    EXPECT_EQ(updater::journalRelease(json{{"pid", 4242u}}), "");
    // A journal that is not an object fails in all three readers.
    for (const json& wrong : {json::array({1}), json("text"), json(7)}) {
        SCOPED_TRACE(wrong.dump());
        EXPECT_THAT([&] { (void)updater::isBootOk(wrong); }, invalid);
        EXPECT_THAT([&] { (void)updater::journalPid(wrong); }, invalid);
        EXPECT_THAT([&] { (void)updater::journalRelease(wrong); }, invalid);
    }
    // A confirmation of the journal's process reaches the journal's "release".
    EXPECT_THAT([&] { (void)updater::isBootOk(json{{"pid", 4242u}, {"release", 5}}); }, invalid);
}

using ReleaseDecisions = UpdaterFolderTest;

TEST_F(ReleaseDecisions, FinalizeKeepsTheReleaseAndRemovesJournalAndManifest)
{
    // last-good.json keeps only the release. pid and operations are not carried over.
    const json journal{{"release", releaseId(3)}, {"pid", 77u}, {"operations", json::array()}};
    writeFile(state() / "journal.json", journal.dump());
    writeFile(state() / "pending.json", "{}");

    updater::finalizeRelease(journal);

    EXPECT_EQ(readFile(state() / "last-good.json"), R"({"release":")" + releaseId(3) + "\"}");
    EXPECT_FALSE(fs::exists(state() / "journal.json"));
    EXPECT_FALSE(fs::exists(state() / "pending.json"));
    EXPECT_THAT(logMessages(state() / "update.log"),
                ElementsAre("Abertura confirmada; atualizacao concluida: " + releaseId(3)));

    // Again, with both files already gone.
    EXPECT_NO_THROW(updater::finalizeRelease(journal));
}

TEST_F(ReleaseDecisions, FinalizeWithoutAReleaseTextIsAnError)
{
    writeFile(state() / "journal.json", "{}");
    // A missing release, a non-text release and a non-object journal all throw before anything is
    // written. So journal.json survives and no last-good.json appears.
    for (const json& journal : {json{{"pid", 1u}}, json{{"pid", 1u}, {"release", 5}}, json::array()}) {
        SCOPED_TRACE(journal.dump());
        EXPECT_THAT([&] { updater::finalizeRelease(journal); },
                    ThrowsMessage<updater::UpdateError>("Registro de recuperacao invalido."));
    }
    EXPECT_FALSE(fs::exists(state() / "last-good.json"));
    EXPECT_TRUE(fs::exists(state() / "journal.json"));
}

TEST_F(ReleaseDecisions, RejectionRemembersOnlyTheLastWellFormedRelease)
{
    // Each call overwrites rejected.json. The malformed identifier is still logged but leaves the
    // file as it was.
    updater::rejectRelease(releaseId(4), "primeiro motivo");
    updater::rejectRelease(releaseId(5), "segundo motivo");
    updater::rejectRelease("malformed", "terceiro motivo");

    EXPECT_EQ(readFile(state() / "rejected.json"),
              R"({"reason":"segundo motivo","release":")" + releaseId(5) + "\"}");
    EXPECT_THAT(logMessages(state() / "update.log"),
                ElementsAre("primeiro motivo", "segundo motivo", "terceiro motivo"));
}

TEST_F(ReleaseDecisions, RejectionWithAReasonThatIsNotUtf8StillRemembersTheRelease)
{
    // The reason holds a byte that is not valid UTF-8, yet the release must still be recorded and
    // read back.
    updater::rejectRelease(releaseId(6), "copy_file: falhou [/tmp/cli\xe9nte/a.dll]");
    EXPECT_EQ(updater::readControlFile(state() / "rejected.json")["release"], releaseId(6));
}

} // namespace
