/*
 * Checks the updater's control-file helpers: compact JSON with sorted members, writes that replace
 * the target through a temporary file that is never left behind, reads that are bounded in size
 * and depth and give an empty object for missing or empty files, log lines with their time stamp,
 * release id validation, and atomic replacement of a client file. folderNames lists a folder in
 * sorted order so a test can assert that only the target remains.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/control_files.h"
#include "updater/update_error.h"
#include "updater/updater_paths.h"
#include "updater/updater_test_support.h"

namespace {

using namespace updater_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;

using ControlFiles = UpdaterFolderTest;

std::vector<std::string> folderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().native());
    // directory_iterator gives no set order, so names are sorted before being compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ControlFiles, WritesCompactJsonWithSortedMembersAndLeavesNoTemporary)
{
    // Members are given unsorted and in mixed case; the output orders them by byte, so Zeta comes
    // before nested, keeps the non-ASCII text unescaped and has no spaces.
    const json journal{{"release", "r"}, {"pid", 0u}, {"previousRelease", ""}, {"operations", json::array()},
                       {"Zeta", "não é ASCII"}, {"nested", {{"b", 1}, {"a", true}}}};
    updater::writeControlFile(state() / "journal.json", updater::compactJson(journal));

    // Created the missing state folder, and only the target is left in it.
    EXPECT_THAT(folderNames(state()), ElementsAre("journal.json"));
    EXPECT_EQ(readFile(state() / "journal.json"),
              R"({"Zeta":"não é ASCII","nested":{"a":true,"b":1},"operations":[],"pid":0,)"
              R"("previousRelease":"","release":"r"})");
}

TEST_F(ControlFiles, CompactFormIsWhatJqMakesOfIt)
{
    // std::system returns nonzero when the shell finds no jq, and the test is skipped.
    if (std::system("command -v jq >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "jq is not installed";
    const json document = json::parse(R"({"pid": 4242, "release": "x", "operations": [{"sha256": "", "path": "ação/b",
                                          "existed": false}], "a": {"z": null, "y": [1.5, -2]}})");
    const fs::path file = state() / "doc.json";
    updater::writeControlFile(file, updater::compactJson(document));
    const fs::path jqOut = m_temp.path() / "jq.json";
    // -c prints compact, -S sorts keys and -j drops the trailing newline, so equal bytes mean
    // compactJson matches jq even for null, 1.5, -2 and non-ASCII text.
    ASSERT_EQ(std::system(("jq -cSj . '" + file.native() + "' > '" + jqOut.native() + "'").c_str()), 0);
    EXPECT_EQ(readFile(file), readFile(jqOut));
}

TEST_F(ControlFiles, WriteReplacesTheWholeFileAndRefusesTextThatIsNotUtf8)
{
    updater::writeControlFile(state() / "rejected.json", std::string(10000, 'x'));
    updater::writeControlFile(state() / "rejected.json", "{}");
    // After a long write a short one leaves only the short text, so the target is replaced whole
    // and no tail of the old content remains.
    EXPECT_EQ(readFile(state() / "rejected.json"), "{}");

    // Bytes that are not valid UTF-8 make compactJson throw before anything could be written.
    EXPECT_THROW((void)updater::compactJson(json{{"reason", "\xff\xfe"}}), json::type_error);
}

TEST_F(ControlFiles, FailedMoveRemovesTheTemporary)
{
    // A folder in the target's place cannot be replaced by a file.
    fs::create_directories(state() / "journal.json" / "inside");
    EXPECT_THAT([&] { updater::writeControlFile(state() / "journal.json", "{}"); },
                ThrowsMessage<updater::UpdateError>("Falha ao confirmar arquivo de controle."));
    // The move fails because a non-empty folder holds the target's name, and afterwards that
    // folder is the only entry, so the temporary was removed.
    EXPECT_THAT(folderNames(state()), ElementsAre("journal.json"));
}

TEST_F(ControlFiles, ReadGivesAnEmptyObjectForMissingAndEmptyFilesOnly)
{
    // Only a missing or zero-length file reads as an empty object: whitespace alone and a trailing
    // comment are parse errors.
    EXPECT_EQ(updater::readControlFile(state() / "absent.json"), json::object());
    writeFile(state() / "empty.json", "");
    EXPECT_EQ(updater::readControlFile(state() / "empty.json"), json::object());
    writeFile(state() / "blank.json", " \r\n");
    EXPECT_THROW((void)updater::readControlFile(state() / "blank.json"), json::parse_error);
    writeFile(state() / "comment.json", "{} // no comments");
    EXPECT_THROW((void)updater::readControlFile(state() / "comment.json"), json::parse_error);
    writeFile(state() / "pending.json", R"({"release":"x"})");
    EXPECT_EQ(updater::readControlFile(state() / "pending.json"), json({{"release", "x"}}));
}

TEST_F(ControlFiles, ReadIsBoundedAtFourMebibytes)
{
    const fs::path file = state() / "big.json";
    // With limit L, this file is L bytes: L - 2 letters plus two quotes, and it is accepted. The
    // next one is L + 1 bytes and is refused.
    writeFile(file, "\"" + std::string(updater::kControlFileLimit - 2, 'a') + "\"");
    EXPECT_EQ(updater::readControlFile(file).get<std::string>().size(), updater::kControlFileLimit - 2);

    writeFile(file, "\"" + std::string(updater::kControlFileLimit - 1, 'a') + "\"");
    EXPECT_THAT([&] { (void)updater::readControlFile(file); },
                ThrowsMessage<updater::UpdateError>("Arquivo de controle excedeu o limite."));
}

TEST_F(ControlFiles, ReadStopsAtTheLimitWhenTheFileIsLargerThanItsSizeSaid)
{
    // /proc files report a size of 0 and then deliver their text: like a file that grew after the size check.
    EXPECT_THAT([] { (void)updater::readControlFileWithLimit("/proc/self/status", 100); },
                ThrowsMessage<updater::UpdateError>("Arquivo de controle excedeu o limite."));
    // With the full limit the whole text comes back as a string.
    EXPECT_THAT(updater::readControlFileWithLimit("/proc/self/status", updater::kControlFileLimit),
                HasSubstr("Name:"));
}

TEST_F(ControlFiles, ReadOfSomethingThatIsNotAFileNamesTheOperation)
{
    fs::create_directories(state() / "journal.json");
    // A folder fails at file_size, so the size is checked before the file is opened.
    EXPECT_THAT([&] { (void)updater::readControlFile(state() / "journal.json"); },
                ThrowsMessage<fs::filesystem_error>(HasSubstr("file_size")));
}

TEST_F(ControlFiles, ReadRefusesDocumentsNestedTooDeep)
{
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const int limit = updater::kMaxControlJsonDepth;
    // nested(n) is n arrays deep: exactly the limit parses and dumps back unchanged, one more is
    // refused.
    EXPECT_EQ(updater::parseControlJson(nested(limit)).dump(), nested(limit));
    EXPECT_THROW((void)updater::parseControlJson(nested(limit + 1)), json::parse_error);
    // Two objects plus limit - 1 arrays come to limit + 1 levels, so objects count toward the
    // depth like arrays.
    EXPECT_THROW((void)updater::parseControlJson(R"({"a":{"b":)" + nested(limit - 1) + "}}"), json::parse_error);

    writeFile(state() / "boot-ok.json", R"({"pid":)" + nested(70000) + "}");
    // readControlFile applies the same depth limit to a file.
    EXPECT_THROW((void)updater::readControlFile(state() / "boot-ok.json"), json::parse_error);
}

TEST(ControlFileLog, TimeStampHasNoLeadingZeros)
{
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 7;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    // tm_year counts from 1900 and tm_mon from 0, so month 2 prints as 3; no field is zero-padded.
    EXPECT_EQ(updater::formatLogTimestamp(time), "2026-3-7 9:5:7");
    time.tm_mon = 11;
    time.tm_mday = 31;
    time.tm_hour = 23;
    time.tm_min = 59;
    time.tm_sec = 0;
    EXPECT_EQ(updater::formatLogTimestamp(time), "2026-12-31 23:59:0");
}

TEST_F(ControlFiles, LogLinesAreAppendedWithCrLf)
{
    updater::appendUpdateLog("primeira");
    updater::appendUpdateLog("segunda linha");
    const std::string text = readFile(state() / "update.log");
    const std::string stamp = "[0-9]+-[0-9]+-[0-9]+ [0-9]+:[0-9]+:[0-9]+ ";
    // MatchesRegex must match the whole text, so each line is exactly a stamp, a space, the
    // message and CRLF, with nothing else between the two lines.
    EXPECT_THAT(text, testing::MatchesRegex(stamp + "primeira\r\n" + stamp + "segunda linha\r\n"));
}

TEST(ReleaseId, OnlyTheWholeFortySevenCharacterFormIsValid)
{
    // Fourteen digits, a hyphen and thirty-two lower-case hex digits: 14 + 1 + 32 = 47 characters.
    const std::string valid = "20260307090507-0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(updater::isValidReleaseId(valid));
    // Each invalid form breaks one rule: letter case, digit count, leading or trailing characters,
    // the separator, or length.
    for (const std::string& invalid : {
             std::string("20260307090507-0123456789ABCDEF0123456789abcdef"), // upper-case digits
             std::string("2026030709050-0123456789abcdef0123456789abcdef"),  // 13 digits
             std::string("202603070905070-0123456789abcdef0123456789abcdef"), // 15 digits
             " " + valid,
             valid + "\n",
             valid + "0",
             std::string("20260307090507_0123456789abcdef0123456789abcdef"),
             std::string(""),
         }) {
        EXPECT_FALSE(updater::isValidReleaseId(invalid)) << invalid;
    }
}

TEST_F(ControlFiles, ReplacementKeepsTheSourceAndItsModeAndLeavesNoTemporary)
{
    const fs::path source = m_temp.path() / "staged" / "Calvendra.exe";
    writeFile(source, "new program", fs::perms(0755));
    const fs::path destination = client() / "sub" / "dir" / "Calvendra.exe";

    // Source and destination are in different folders, and the destination's folders do not exist
    // yet.
    updater::replaceFileAtomically(source, destination);

    EXPECT_EQ(readFile(destination), "new program");
    EXPECT_EQ(readFile(source), "new program");
    EXPECT_EQ(fs::status(destination).permissions() & fs::perms::all, fs::perms(0755));
    // The source is still there afterwards, so it is copied rather than moved; mode 0755 is
    // carried over, and the destination folder holds only the file.
    EXPECT_THAT(folderNames(destination.parent_path()), ElementsAre("Calvendra.exe"));
}

TEST_F(ControlFiles, ReplacementWhoseMoveFailsLeavesTheDestinationAndRemovesTheTemporary)
{
    const fs::path source = m_temp.path() / "init.lua";
    writeFile(source, "new");
    const fs::path destination = client() / "init.lua";
    // A non-empty folder in the destination's place makes the final move fail, and it must survive
    // the failure.
    fs::create_directories(destination / "kept");

    EXPECT_THAT([&] { updater::replaceFileAtomically(source, destination); },
                ThrowsMessage<updater::UpdateError>(
                    "Windows recusou substituir um arquivo. A versao anterior sera preservada."));
    EXPECT_TRUE(fs::is_directory(destination / "kept"));
    EXPECT_THAT(folderNames(client()), ElementsAre("init.lua"));
}

TEST_F(ControlFiles, ReplacementFromAMissingSourceIsACopyError)
{
    EXPECT_THAT([&] { updater::replaceFileAtomically(m_temp.path() / "absent", client() / "init.lua"); },
                ThrowsMessage<fs::filesystem_error>(HasSubstr("copy_file")));
    // A missing source fails at copy_file, before anything appears at the destination.
    EXPECT_FALSE(fs::exists(client() / "init.lua"));
}

} // namespace
