/*
 * Tests of how ResourceManager unpacks downloaded zip archives. archiveEntryTarget turns an entry
 * name, an optional prefix and a strip flag into a relative destination path, or into an empty
 * string when the entry must be skipped. The DownloadTest cases then run real extractions into the
 * fixture's temporary work and write folders. They check stripping a top folder, dropping entries
 * that would leave the destination, logging failures, removing a file whose write failed, and
 * keeping peak memory small for a large entry. Archives are built with Python's zipfile so that
 * entry names keep exactly the text they were given.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "core/download_fixture.h"
#include "support/child_process.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Lt;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

namespace {

// One row: entry name, prefix, strip flag, and expected target, where an empty target means the
// entry is refused.
struct TargetCase
{
    const char* name;
    const char* prefix;
    bool strip;
    const char* target;
};

// Every regular file below a folder, as paths relative to it.
std::vector<std::string> filesBelow(const std::filesystem::path& dir)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        // Directories are skipped so that only files are compared. Paths use '/' on every
        // platform, thanks to generic_string.
        if (!entry.is_directory())
            files.push_back(std::filesystem::relative(entry.path(), dir).generic_string());
    }
    return files;
}

// A zip whose entries carry exactly the given names (trailing "/" for directories), made by Python's
// zipfile, which, unlike the zip tool, keeps names such as "../evil.txt" as they are.
std::string zipWithNames(const TempDir& temp, const std::vector<std::string>& names)
{
    const auto out = temp / "made.zip";
    // In the script, argv[1] is the output path and the rest are entry names. Each file gets the
    // text "content of" plus its name, so a test can tell which entry landed where.
    std::vector<std::string> args = {"-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name in sys.argv[2:]:
        z.writestr(name, '' if name.endswith('/') else 'content of ' + name)
)", out.string()};
    args.insert(args.end(), names.begin(), names.end());
    const ProgramResult result = runProgram("/usr/bin/python3", args, {});
    // EXPECT rather than ASSERT, because a fatal assertion cannot stop a test from inside a helper
    // that returns a value.
    EXPECT_EQ(result.status, 0) << result.err;
    return readHostFile(out);
}

long statusKilobytes(const std::string& field)
{
    // Each matching line has the form "Name:  value kB". stol skips the blanks and stops at " kB".
    // The function returns -1 when the field is absent.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

} // namespace

TEST(ArchiveEntryTarget, PlacesOrRefusesEntries)
{
    // Leading "./" and backslashes are normalised first. With a prefix, only whole path components
    // match ("myclient" does not). Text before the prefix is dropped, and strip also drops the
    // prefix itself. Without a prefix, strip drops the first component unless it is the only one.
    // Anything left empty, any "..", a leading "/" and a drive letter are all refused.
    const TargetCase cases[] = {
        {"top/a.txt", "", false, "top/a.txt"},
        {"top/a.txt", "", true, "a.txt"},
        {"top/sub/b.txt", "", true, "sub/b.txt"},
        {"plain.txt", "", true, "plain.txt"},
        {"", "", false, ""},
        {"./a.txt", "", false, "a.txt"},
        {"././a.txt", "", false, "a.txt"},
        {".\\dir\\a.txt", "", false, "dir/a.txt"},
        {"x/client/data/a.txt", "client", true, "data/a.txt"},
        {"x/client/data/a.txt", "client", false, "client/data/a.txt"},
        {"x/client/data/a.txt", "/client/", true, "data/a.txt"},
        {"x/client/data/a.txt", "\\client", true, "data/a.txt"},
        {"x/myclient/a.txt", "client", true, ""},
        {"client/a.txt", "client", true, "a.txt"},
        {"x/data/file.bin", "data/file.bin", false, "data/file.bin"},
        {"x/data/file.bin", "data/file.bin", true, ""},
        {"x/client", "client", true, ""},
        {"../evil.txt", "", false, ""},
        {"a/../../evil.txt", "", false, ""},
        {"a/..", "", false, ""},
        {"..", "", false, ""},
        {"/etc/evil.txt", "", false, ""},
        {"C:/evil.txt", "", false, ""},
        {"C:evil.txt", "", false, ""},
        {"x/../../evil.txt", "", true, ""},
        {"a/./b//c.txt", "", false, "a/b/c.txt"},
    };
    for (const TargetCase& c : cases) {
        EXPECT_EQ(ResourceManager::archiveEntryTarget(c.name, c.prefix, c.strip), c.target)
            << c.name << " with prefix '" << c.prefix << "' strip " << c.strip;
    }
}

TEST_F(DownloadTest, ExtractsAnArchiveStrippingItsTopFolder)
{
    download("pack.zip", zipWithNames(temp, {"top/", "top/a.txt", "top/sub/", "top/sub/b.txt"}));
    // The leading backslash in "\\dest" still lands under the write folder, and strip removes
    // "top".
    EXPECT_TRUE(resources.extractDownloadedArchive("/downloads/pack.zip", "\\dest", "", true));
    EXPECT_THAT(filesBelow(temp / "write/dest"), UnorderedElementsAre("a.txt", "sub/b.txt"));
    EXPECT_EQ(readHost(temp / "write/dest/sub/b.txt"), "content of top/sub/b.txt");

    // With the prefix "top/sub" stripped, only b.txt survives, at the root of the work folder.
    // Writing there must keep the work folder first in the search paths.
    EXPECT_TRUE(resources.extractDownloadedArchiveToWorkDir("pack.zip", "", "top/sub", true));
    EXPECT_EQ(readHost(temp / "work/b.txt"), "content of top/sub/b.txt");
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(workDir(), host("write")));
    EXPECT_THAT(loggedErrors(), IsEmpty());
}

TEST_F(DownloadTest, ArchiveEntriesNeverLeaveTheDestination)
{
    download("evil.zip", zipWithNames(temp, {"../evil.txt", "../../evil2.txt", "/abs.txt", "C:/drive.txt",
                                             "a/../../up.txt", "./ok.txt"}));
    EXPECT_TRUE(resources.extractDownloadedZip("evil.zip", "dest", "", false));
    // Besides dest/ok.txt, only files that existed before the extraction are present, so no
    // refused entry was written anywhere under the temporary folder.
    EXPECT_THAT(filesBelow(temp.path()), UnorderedElementsAre("work/init.lua", "write/dest/ok.txt", "made.zip"));
}

TEST_F(DownloadTest, ArchiveFailuresAreReported)
{
    download("empty.zip", "");
    download("garbage.zip", std::string(4096, 'g'));
    download("dirs.zip", zipWithNames(temp, {"only/", "only/dirs/"}));

    EXPECT_FALSE(resources.extractDownloadedArchive("missing.zip", "dest", "", false));
    EXPECT_FALSE(resources.extractDownloadedArchive("empty.zip", "dest", "", false));
    EXPECT_FALSE(resources.extractDownloadedArchive("garbage.zip", "dest", "", false));
    // An archive holding only directories counts as failure, but unlike the other three it logs no
    // error.
    EXPECT_FALSE(resources.extractDownloadedArchive("dirs.zip", "dest", "", false)) << "no file written";
    EXPECT_THAT(loggedErrors(), ElementsAre("Cannot find downloaded archive 'missing.zip'",
                                            "Downloaded archive 'empty.zip' is empty",
                                            StartsWith("Unable to open downloaded archive 'garbage.zip': ")));
}

TEST_F(DownloadTest, AnEntryThatCannotBeWrittenLeavesNoPartialFile)
{
    download("pack.zip", zipWithNames(temp, {"first.txt", "full.txt", "never.txt"}));
    std::filesystem::create_directories(temp / "write/dest");
    // Writing through a link to /dev/full fails for lack of space. Extraction stops at that entry,
    // so never.txt is never written.
    std::filesystem::create_symlink("/dev/full", temp / "write/dest/full.txt");

    EXPECT_FALSE(resources.extractDownloadedArchive("pack.zip", "dest", "", false));
    EXPECT_THAT(loggedErrors(), Contains(HasSubstr("Unable to write file 'dest/full.txt'")));
    // Files written before the failure stay; the one that failed is gone.
    EXPECT_THAT(filesBelow(temp / "write/dest"), ElementsAre("first.txt"));
}

TEST_F(DownloadTest, AHugeEntryIsStreamedInSmallPieces)
{
    // 200 MB of zeros: a sparse file for the zip tool, a small archive to extract.
    constexpr uintmax_t Size = 200u * 1000 * 1000;
    {
        // The stream closes at the end of this scope, before resize_file extends the file.
        // Extending it this way leaves a sparse file, and "-1" asks zip for its fastest
        // compression.
        std::ofstream(temp / "zeros.bin");
    }
    std::filesystem::resize_file(temp / "zeros.bin", Size);
    ChildProcess::Options inTemp;
    inTemp.workingDir = temp.path();
    const ProgramResult zip = runProgram("/usr/bin/zip", {"-q", "-1", "zeros.zip", "zeros.bin"}, inTemp,
                                         std::chrono::minutes(2));
    ASSERT_EQ(zip.status, 0) << zip.err;
    std::filesystem::remove(temp / "zeros.bin");
    download("zeros.zip", readHost(temp / "zeros.zip"));
    std::filesystem::remove(temp / "zeros.zip");

    // The peak is measured from here: writing "5" resets it to the present resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKilobytes("VmRSS");
    ASSERT_TRUE(resources.extractDownloadedArchive("zeros.zip", "out", "", false));
    const long peak = statusKilobytes("VmHWM");
    // VmHWM and VmRSS are in kB, so the limit is 32 MiB, far below the 200 MB entry, which
    // therefore was never held whole in memory.
    EXPECT_THAT(peak - before, Lt(32 * 1024)) << "peak grew by " << peak - before << " kB";

    const auto file = temp / "write/out/zeros.bin";
    ASSERT_EQ(std::filesystem::file_size(file), Size);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    bool allZero = true;
    // The gcount check also processes the last, partial chunk, for which read() reports failure.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        const auto count = static_cast<size_t>(in.gcount());
        allZero = allZero && std::all_of(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count),
                                         [](char c) { return c == 0; });
    }
    EXPECT_TRUE(allZero);
}
