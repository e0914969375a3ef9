/*
 * Exercises the resource manager's file access through its virtual file system: whole-file and
 * stream reads, existence checks, directory listings, file-name helpers, work-directory reads and
 * writes, and writes into a write directory. Each test first builds files in the fixture's
 * temporary folder with temp.write. It then mounts that folder through addSearchPath, setWriteDir
 * or discoverWorkDir, and checks the returned values, thrown messages and logged errors.
 * inDirectory switches the process's current folder because work-directory discovery tries the
 * current folder first. VfsWriteTest adds a mounted "write" folder before each of its tests.
 */
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/exception.h"
#include "core/file_stream.h"
#include "core/vfs_fixture.h"
#include "core/work_dir_candidates.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

namespace {

// Runs `body` with the given folder as the current directory.
template<typename Body>
void inDirectory(const std::filesystem::path& dir, Body&& body)
{
    // The previous folder is kept so it can be restored afterwards. An ASSERT failing inside body
    // only returns from the lambda, so the restore below still runs.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    body();
    std::filesystem::current_path(previous);
}

class VfsWriteTest : public VfsTest
{
protected:
    // The folder is created before setWriteDir, because setting a write directory that does not
    // exist fails and keeps the previous one.
    void SetUp() override
    {
        VfsTest::SetUp();
        std::filesystem::create_directories(temp / "write");
        ASSERT_TRUE(resources.setWriteDir(host("write"), false));
    }
};

} // namespace

TEST_F(VfsTest, ReadFileContentsAndItsErrors)
{
    // The length argument keeps the embedded NUL; a plain literal would stop at it and give "a".
    temp.write("dir/text.txt", std::string("a\0b", 3));
    temp.write("empty.txt", "");
    ASSERT_TRUE(resources.addSearchPath(host(), false));

    // The content comes back byte for byte, NUL included, and a path with no leading slash
    // resolves from the root.
    EXPECT_EQ(resources.readFileContents("dir/text.txt"), std::string("a\0b", 3));
    EXPECT_EQ(resources.readFileContents("/empty.txt"), "");
    try {
        resources.readFileContents("dir/missing.txt");
        FAIL() << "a missing file must raise";
    } catch (const stdext::exception& e) {
        // The message quotes the resolved path with its leading slash, not the relative name that
        // was passed in.
        EXPECT_THAT(e.what(), StartsWith("unable to open file '/dir/missing.txt': "));
    }
}

TEST_F(VfsTest, ReadFileStreamFillsTheStreamOrLeavesItAtEnd)
{
    temp.write("full.txt", "line one\nline two");
    temp.write("empty.txt", "");
    ASSERT_TRUE(resources.addSearchPath(host(), false));

    std::stringstream full;
    resources.readFileStream("/full.txt", full);
    std::string first;
    std::getline(full, first);
    EXPECT_EQ(first, "line one");

    std::stringstream empty;
    resources.readFileStream("/empty.txt", empty);
    // An empty file writes nothing, and the stream is left at end-of-file rather than in a good
    // state.
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.str(), "");
}

TEST_F(VfsTest, ExistenceTests)
{
    temp.write("dir/file.txt", "x");
    ASSERT_TRUE(resources.addSearchPath(host(), false));

    EXPECT_TRUE(resources.fileExists("/dir/file.txt"));
    // A folder is not a file, and directoryExists below accepts both a relative path and a
    // trailing slash.
    EXPECT_FALSE(resources.fileExists("/dir"));
    EXPECT_FALSE(resources.fileExists("/dir/none"));
    EXPECT_TRUE(resources.directoryExists("/dir"));
    EXPECT_TRUE(resources.directoryExists("dir/"));
    EXPECT_FALSE(resources.directoryExists("/dir/file.txt"));
}

TEST_F(VfsTest, ListDirectoryFiles)
{
    temp.write("a/y", "");
    temp.write("a/x", "");
    temp.write("b", "");
    ASSERT_TRUE(resources.addSearchPath(host(), false));

    // Results come back sorted (x before y, even though y was written first). With full paths and
    // the last flag set, files in subfolders are listed but the folders themselves are not.
    // Without that flag, only the top-level entries are listed, folders included.
    EXPECT_THAT(resources.listDirectoryFiles("/", true, false, true), ElementsAre("/a/x", "/a/y", "/b"));
    EXPECT_THAT(resources.listDirectoryFiles("/", false, false, false), ElementsAre("a", "b"));
    EXPECT_THAT(resources.listDirectoryFiles("a", true, false, false), ElementsAre("/a/x", "/a/y"));
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_THAT(resources.listDirectoryFiles("/none", true, false, true), IsEmpty());
}

TEST_F(VfsTest, ListingNeverGoesRoundInsideItself)
{
    using namespace std::string_literals;
    temp.write("a/x", "");
    temp.write("a/a/y", "");
    temp.write("a/b/z", "");
    ASSERT_TRUE(resources.addSearchPath(host(), false));
    // Errors logged after this mark are the ones that texts() returns below.
    const LogMark mark;

    // The file system reads "/a\0/x" as "/a", and each entry as "/a" again.
    EXPECT_THAT(resources.listDirectoryFiles("/a\0/x"s, true, false, true), IsEmpty());
    // The log shows the NUL byte written as backslash-zero text, so the line stays readable.
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre("Unable to list directory '/a\\0/x': the path holds a NUL byte"));

    // Bare nested names resolve from the root: "a" inside "/a" is "/a" itself, which is not listed again
    // ("b" names no folder there, so it stays a name).
    EXPECT_THAT(resources.listDirectoryFiles("/a", false, false, true), ElementsAre("b", "x"));
    // With full paths the nested folder named a is descended into, so its file /a/a/y appears
    // among the sorted results.
    EXPECT_THAT(resources.listDirectoryFiles("/a", true, false, true), ElementsAre("/a/a/y", "/a/b/z", "/a/x"));
}

TEST_F(VfsTest, GetDirectoryFilesListsTheHostAndMountsWhatItVisits)
{
    temp.write("top/f", "");
    temp.write("top/d/g", "");
    const std::string top = host("top");

    // getDirectoryFiles works on host paths. With the first flag set it gives the bare names of
    // the top level, folders included. With the last flag set it gives full host paths of files in
    // every subfolder.
    EXPECT_THAT(resources.getDirectoryFiles(top, true, false), UnorderedElementsAre("f", "d"));
    EXPECT_THAT(resources.getDirectoryFiles(top, false, true), UnorderedElementsAre(top + "/f", top + "/d/g"));
    // Visiting d during the recursive listing leaves top/d mounted at the front of the search
    // paths, so its file g becomes visible as /g.
    EXPECT_EQ(resources.getSearchPaths().front(), top + "/d");
    EXPECT_TRUE(resources.fileExists("/g"));
    EXPECT_THAT(resources.getDirectoryFiles(host("missing"), true, true), IsEmpty());
}

TEST(ResourceManagerNames, FileNamesAndTypes)
{
    EXPECT_EQ(ResourceManager::getFileName("/a/b/c.png"), "c.png");
    // Both slash kinds count as separators. A path that ends in a separator has an empty file
    // name.
    EXPECT_EQ(ResourceManager::getFileName("a\\b\\c.png"), "c.png");
    EXPECT_EQ(ResourceManager::getFileName("c.png"), "c.png");
    EXPECT_EQ(ResourceManager::getFileName("/a/b/"), "");

    EXPECT_EQ(ResourceManager::guessFilePath("image", "png"), "image.png");
    // guessFilePath appends the extension only when it is missing. isFileType is case-sensitive
    // and needs the dot before the extension.
    EXPECT_EQ(ResourceManager::guessFilePath("image.png", "png"), "image.png");
    EXPECT_FALSE(ResourceManager::isFileType("image.PNG", "png"));
    EXPECT_FALSE(ResourceManager::isFileType("imagepng", "png"));
}

TEST(ResourceManagerWorkDirPaths, SanitizeRefusesWhatLeavesTheWorkDir)
{
    // Each case is rejected: empty paths, the root, parent escapes, drive prefixes, and paths that
    // normalise to nothing, such as "./" and "a/..".
    for (const std::string path : {"", "/", "..", "../x", "a/../../x", "C:/x", "c:x", "C:\\x", "./", "a/.."})
        EXPECT_TRUE(ResourceManager::sanitizeWorkDirPath(path).empty()) << "path '" << path << "'";

    // Accepted paths lose their leading separators and turn backslashes into slashes. Inner ".."
    // segments are resolved, so a/b/../c becomes a/c.
    const std::vector<std::pair<std::string, std::string>> accepted{
        {"/a/./b", "a/b"},
        {"a\\b", "a/b"},
        {"\\\\server\\share\\f", "server/share/f"},
        {"a/b/../c", "a/c"},
    };
    for (const auto& [path, expected] : accepted)
        EXPECT_EQ(ResourceManager::sanitizeWorkDirPath(path).generic_string(), expected) << "path '" << path << "'";
}

TEST_F(VfsTest, WorkDirFilesAreReadFromTheHostInsideTheWorkDir)
{
    temp.write("work/init.lua", "-- init");
    temp.write("work/mods/a.txt", "a");
    temp.write("secret.txt", "outside");
    // This link sits inside the work directory but points to a file outside it, and it must not
    // count as a work-directory file.
    std::filesystem::create_symlink(temp / "secret.txt", temp / "work/link.txt");
    // discoverWorkDir tries the current folder first, so running it from work makes that folder
    // the work directory.
    inDirectory(temp / "work", [&] { ASSERT_TRUE(resources.discoverWorkDir("init.lua")); });

    // Work-directory reads go straight to the host folder, and a leading backslash with backslash
    // separators still reaches mods/a.txt.
    EXPECT_EQ(resources.readFileContentsFromWorkDir("\\mods\\a.txt"), "a");
    EXPECT_TRUE(resources.fileExistsInWorkDir("mods/a.txt"));
    EXPECT_FALSE(resources.fileExistsInWorkDir("mods"));
    EXPECT_FALSE(resources.fileExistsInWorkDir("link.txt"));
    EXPECT_FALSE(resources.fileExistsInWorkDir("../secret.txt"));

    try {
        resources.readFileContentsFromWorkDir("mods/../../secret.txt");
        FAIL() << "a path leaving the work directory must raise";
    } catch (const stdext::exception& e) {
        // The escape is refused before the host is touched, and the message quotes the path
        // exactly as given.
        EXPECT_STREQ(e.what(), "invalid workdir file path 'mods/../../secret.txt'");
    }
    try {
        resources.readFileContentsFromWorkDir("mods");
        FAIL() << "a directory must raise";
    } catch (const stdext::exception& e) {
        // A folder is rejected only after the host path is built, so the message names the full
        // host path under the work directory.
        EXPECT_THAT(e.what(), HasSubstr("workdir file '" + (temp / "work/mods").string() + "'"));
    }
}

TEST(WorkDirCandidates, CurrentFolderFirstThenAroundTheExecutable)
{
    // The order is: current folder, executable folder, its game_data subfolder, its parent, then
    // share/<name> under the parent. The doubled slash appears because the executable folder keeps
    // its trailing slash and "/game_data/" is appended unchanged.
    EXPECT_THAT(workDirCandidates("/home/u/", "/opt/app/bin/", "vantor"),
                ElementsAre("/home/u/", "/opt/app/bin/", "/opt/app/bin//game_data/", "/opt/app/bin/../",
                            "/opt/app/bin/../share/vantor/"));
}

TEST_F(VfsTest, WorkDirIsTheFirstCandidateHoldingTheProbe)
{
    temp.write("work/init.lua", "");
    std::filesystem::create_directories(temp / "elsewhere");

    bool found = true;
    // Each candidate is mounted to look for the probe file and unmounted when the file is absent,
    // so a failed search leaves nothing mounted.
    inDirectory(temp / "elsewhere", [&] { found = resources.discoverWorkDir("init.lua"); });
    EXPECT_FALSE(found);
    EXPECT_THAT(mounted(), IsEmpty()) << "a candidate without the probe is unmounted again";
    EXPECT_EQ(resources.getWorkDir(), "");

    inDirectory(temp / "work", [&] { found = resources.discoverWorkDir("init.lua"); });
    EXPECT_TRUE(found);
    // The work directory is stored with a trailing slash.
    EXPECT_EQ(resources.getWorkDir(), host("work") + "/");
    EXPECT_THAT(mounted(), ElementsAre(host("work") + "/"));
    EXPECT_THAT(resources.getSearchPaths(), IsEmpty()) << "the work directory's mount is not recorded";

    // removeSearchPath still unmounts the work directory even though getSearchPaths does not list
    // it.
    EXPECT_TRUE(resources.removeSearchPath(host("work") + "/"));
    EXPECT_THAT(mounted(), IsEmpty());
}

TEST_F(VfsWriteTest, WritesGoIntoTheWriteDirectory)
{
    // A leading slash addresses the root of the write directory.
    EXPECT_TRUE(resources.writeFileContents("/top.txt", "top"));
    EXPECT_EQ(readHost(temp / "write/top.txt"), "top");

    // Without creation of directories a missing folder fails; makeDir makes it.
    EXPECT_FALSE(resources.writeFileContents("\\dir\\file.txt", "x"));
    // The failed write logs exactly one non-empty error.
    EXPECT_THAT(loggedErrors(), ElementsAre(Not(IsEmpty())));
    ASSERT_TRUE(resources.makeDir("dir"));
    EXPECT_TRUE(resources.writeFileContents("\\dir\\file.txt", "x"));
    EXPECT_EQ(readHost(temp / "write/dir/file.txt"), "x");

    const std::string bytes("\x01\x00\x02", 3);
    // The last argument creates the missing deep/er folders before writing. The bytes include a
    // zero, so the length is passed explicitly.
    EXPECT_TRUE(resources.writeFileBytes("deep/er/bytes.bin", reinterpret_cast<const uint8_t*>(bytes.data()), 3, true));
    EXPECT_EQ(readHost(temp / "write/deep/er/bytes.bin"), bytes);

    EXPECT_TRUE(resources.fileExists("/dir/file.txt")) << "the write directory is searchable";
    // deleteFile accepts a path without a leading slash, and the file is removed from the host
    // folder.
    EXPECT_TRUE(resources.deleteFile("dir/file.txt"));
    EXPECT_FALSE(std::filesystem::exists(temp / "write/dir/file.txt"));
}

TEST_F(VfsWriteTest, MakeDirectoriesRefusesAFileInTheWay)
{
    temp.write("write/plain", "");
    // A regular file named plain blocks the folder that the path needs. The error names that path
    // segment, and the zero-byte payload is never written.
    EXPECT_FALSE(resources.writeFileBytes("plain/x.txt", nullptr, 0, true));
    EXPECT_THAT(loggedErrors(), ElementsAre("Unable to create directory 'plain': path is a file"));
}

TEST_F(VfsWriteTest, AWriteThatCannotCompleteIsNeverReportedSaved)
{
    // /dev/full accepts writes only to fail them for lack of space, so the write through this link
    // cannot complete.
    std::filesystem::create_symlink("/dev/full", temp / "write/settings.vtml");

    EXPECT_FALSE(resources.writeFileContents("settings.vtml", std::string(4096, 'x')));
    EXPECT_THAT(loggedErrors(), ElementsAre(HasSubstr("Unable to write file 'settings.vtml'")));
}

TEST_F(VfsWriteTest, WritesToTheWorkDirCreateFoldersAndRestoreTheWriteDir)
{
    temp.write("work/init.lua", "");
    temp.write("work/shadowed.txt", "from work");
    temp.write("write/shadowed.txt", "from write");
    inDirectory(temp / "work", [&] { ASSERT_TRUE(resources.discoverWorkDir("init.lua")); });
    const std::string work = host("work") + "/";

    // Missing folders along the work-directory path are created. Backslashes and a leading
    // separator are accepted here as well.
    EXPECT_TRUE(resources.writeFileContentsToWorkDir("\\new\\dir\\f.txt", "data"));
    EXPECT_EQ(readHost(temp / "work/new/dir/f.txt"), "data");

    // After the work-directory write the previous write directory is back in force. The search
    // paths now list the work directory ahead of the write directory, unlike after discovery
    // alone.
    EXPECT_EQ(resources.getWriteDir(), host("write"));
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(work, host("write")));
    EXPECT_EQ(resources.readFileContents("/shadowed.txt"), "from work") << "the work directory is searched first";
    EXPECT_TRUE(resources.writeFileContents("after.txt", "w"));
    EXPECT_EQ(readHost(temp / "write/after.txt"), "w");
}

TEST_F(VfsTest, WorkDirWriteWithoutAWriteDirLeavesNone)
{
    temp.write("work/init.lua", "");
    inDirectory(temp / "work", [&] { ASSERT_TRUE(resources.discoverWorkDir("init.lua")); });

    EXPECT_TRUE(resources.writeFileContentsToWorkDir("f.txt", "data"));
    EXPECT_EQ(readHost(temp / "work/f.txt"), "data");
    // With no write directory set beforehand, none remains after the work-directory write, so
    // ordinary writes then fail.
    EXPECT_EQ(resources.getWriteDir(), "");
    EXPECT_FALSE(resources.writeFileContents("g.txt", "x")) << "no write directory is left in force";
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(host("work") + "/"));
}

TEST_F(VfsWriteTest, CreateFileRefusesPathsOutsideTheWriteDirectory)
{
    try {
        resources.createFile("../escape.txt");
        FAIL() << "PhysicsFS refuses '..'";
    } catch (const stdext::exception& e) {
        // The message starts with the path quoted as given, followed by the file system's reason.
        EXPECT_THAT(e.what(), StartsWith("failed to create file '../escape.txt': "));
    }
}
