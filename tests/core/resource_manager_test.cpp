/*
 * Tests how the resource manager resolves virtual paths, orders and mounts search paths, and picks
 * a write directory: set explicitly, from a user override, or under the per-user data folder. It
 * also tests how zip packages found in a folder are mounted. Most tests use the VfsTest fixture's
 * temporary folder, its host() path builder and its views of mounted paths and logged errors.
 * makeZip builds real archives with the system zip program.
 */
#include <cstdlib>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/vfs_fixture.h"
#include "support/child_process.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Packs `files` (name, content) into a zip made by the system's zip tool.
void makeZip(const std::filesystem::path& zipFile,
             const std::vector<std::pair<std::string, std::string>>& files)
{
    // Each file is written under a fresh temporary folder and its relative name is passed to zip,
    // so archive entries keep paths such as data/x.txt.
    TempDir content;
    std::vector<std::string> args{"-q", "-r", zipFile.string()};
    for (const auto& [name, text] : files) {
        content.write(name, text);
        args.push_back(name);
    }
    const auto result = runProgram("/usr/bin/zip", args, {content.path(), {}});
    // A non-zero exit fails the test and shows zip's error output.
    ASSERT_EQ(result.status, 0) << result.err;
}

} // namespace

TEST(ResourceManagerResolvePath, WithoutARunningScript)
{
    ResourceManager resources;
    // Relative and empty paths gain a leading slash. Doubled slashes are collapsed in pairs during
    // one scan, so "/a////b" gives "/a//b".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/a/b.lua", "/a/b.lua"},
        {"/a//b", "/a/b"},
        {"/a///b", "/a//b"},   // one pass: the inserted "/" is not scanned again
        {"/a////b", "/a//b"},
        {"b.lua", "/b.lua"},
        {"dir/b.lua", "/dir/b.lua"},
        {"", "/"},
        {"/", "/"},
        {"..", "/.."},         // left for PhysicsFS, which refuses ".." itself
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(resources.resolvePath(path), expected) << "path '" << path << "'";
}

TEST_F(VfsTest, SearchPathsKeepTheirOrderAndTheFirstHoldingAFileWins)
{
    temp.write("a/same.txt", "from a");
    temp.write("b/same.txt", "from b");
    temp.write("c/same.txt", "from c");

    ASSERT_TRUE(resources.addSearchPath(host("a"), false));
    ASSERT_TRUE(resources.addSearchPath(host("b"), false));
    // Paths added without the front flag go to the back, so a, added first, wins over b.
    EXPECT_EQ(resources.readFileContents("/same.txt"), "from a");

    // The true flag puts c in front of the existing entries, so its copy now shadows a's.
    ASSERT_TRUE(resources.addSearchPath(host("c"), true));
    EXPECT_EQ(resources.readFileContents("same.txt"), "from c");
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(host("c"), host("a"), host("b")));
    EXPECT_EQ(resources.getRealDir("/same.txt"), host("c"));
    // The real path is the mount string joined to the resolved virtual path, which gives the
    // doubled slash.
    EXPECT_EQ(resources.getRealPath("/same.txt"), host("c") + "//same.txt");

    ASSERT_TRUE(resources.removeSearchPath(host("c")));
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(host("a"), host("b")));
    EXPECT_EQ(resources.readFileContents("/same.txt"), "from a");
}

TEST_F(VfsTest, AddSearchPathJoinsANameToAnExistingSearchPath)
{
    temp.write("root/pack/file.txt", "inside");
    const std::string root = host("root") + "/";
    ASSERT_TRUE(resources.addSearchPath(root, false));

    // pack is not a host folder on its own, so it is mounted as root joined with pack and put
    // first because the flag is true.
    ASSERT_TRUE(resources.addSearchPath("pack", true));
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(root + "pack", root));
    EXPECT_EQ(resources.readFileContents("/file.txt"), "inside");
}

TEST_F(VfsTest, AddSearchPathThatCannotBeMountedRecordsNothing)
{
    // A path that cannot be mounted is neither recorded nor left mounted.
    EXPECT_FALSE(resources.addSearchPath(host("missing"), true));
    EXPECT_THAT(resources.getSearchPaths(), IsEmpty());
    EXPECT_THAT(mounted(), IsEmpty());
}

TEST_F(VfsTest, SettingTheSameWriteDirTwiceKeepsOneEntryAtTheBack)
{
    temp.write("other/x", "");
    std::filesystem::create_directories(temp / "write");
    ASSERT_TRUE(resources.addSearchPath(host("other"), false));

    ASSERT_TRUE(resources.setWriteDir(host("write"), false));
    // Setting the same write directory again keeps one entry, at the back of the search paths, and
    // one mount.
    ASSERT_TRUE(resources.setWriteDir(host("write"), false));
    EXPECT_EQ(resources.getWriteDir(), host("write"));
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(host("other"), host("write")));
    EXPECT_THAT(mounted(), ElementsAre(host("other"), host("write")));
}

TEST_F(VfsTest, FailedWriteDirKeepsThePreviousOne)
{
    std::filesystem::create_directories(temp / "write");
    ASSERT_TRUE(resources.setWriteDir(host("write"), false));

    // A failed change logs an error and leaves the earlier write directory both recorded and in
    // use.
    EXPECT_FALSE(resources.setWriteDir(host("missing"), false));
    EXPECT_EQ(resources.getWriteDir(), host("write"));
    EXPECT_THAT(loggedErrors(), ElementsAre(HasSubstr("Unable to set write directory '" + host("missing") + "'")));
    EXPECT_TRUE(resources.writeFileContents("still.txt", "ok"));
    EXPECT_EQ(readHost(temp / "write/still.txt"), "ok");
}

TEST_F(VfsTest, UserDirOverrideIsCreatedAndBecomesTheWriteDir)
{
    const std::string userDir = host("users/me");
    // The override is used whatever name setupUserWriteDir receives, and the folder is created,
    // since users/me did not exist before.
    resources.setUserDirOverride(userDir);

    ASSERT_TRUE(resources.setupUserWriteDir("ignored"));
    EXPECT_EQ(resources.getWriteDir(), userDir);
    EXPECT_TRUE(std::filesystem::is_directory(userDir));
    EXPECT_TRUE(resources.writeFileContents("settings.vtml", "a"));
    EXPECT_EQ(readHost(temp / "users/me/settings.vtml"), "a");
}

TEST_F(VfsTest, UserWriteDirIsMadeInsideThePerUserFolder)
{
    // The per-user folder follows XDG_DATA_HOME; keep it inside the test's folder.
    const char* previous = std::getenv("XDG_DATA_HOME");
    // getenv's pointer may be invalidated by the setenv below, so the old value is copied into a
    // string first.
    const std::string kept = previous ? previous : "";
    setenv("XDG_DATA_HOME", host("xdg").c_str(), 1);

    const std::string userDir = resources.getUserDir();
    const bool ok = resources.setupUserWriteDir("profile");
    const bool written = resources.writeFileContents("f.txt", "x");

    // The environment is restored before any ASSERT can return early, so a failure cannot leak the
    // changed variable into later tests.
    if (previous)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    // PhysicsFS leaves the organisation out of the folder on this system.
    EXPECT_EQ(userDir, host("xdg") + "/vantor/");
    ASSERT_TRUE(ok);
    // The user folder ends with a slash, so the profile name is appended directly.
    EXPECT_EQ(resources.getWriteDir(), userDir + "profile");
    EXPECT_TRUE(written);
    EXPECT_EQ(readHost(temp / "xdg/vantor/profile/f.txt"), "x");
}

TEST_F(VfsTest, PackagesAreMountedLaterNamesFirst)
{
    std::filesystem::create_directories(temp / "packages");
    makeZip(temp / "packages/a.zip", {{"data/x.txt", "from a"}, {"only-a.txt", "a"}});
    makeZip(temp / "packages/c.zip", {{"data/x.txt", "from c"}});
    temp.write("packages/b.txt", "not a package");
    temp.write("packages/broken.zip", "not a zip at all");
    ASSERT_TRUE(resources.addSearchPath(host(), false));

    // Only names ending in .zip are tried. Each package is mounted at the front, so c, taken after
    // a, ends up first. broken.zip fails to mount, is logged and skipped, and b.txt is ignored.
    resources.searchAndAddPackages("/packages", ".zip");

    EXPECT_THAT(resources.getSearchPaths(),
                ElementsAre(host() + "/packages/c.zip", host() + "/packages/a.zip", host()));
    EXPECT_EQ(resources.readFileContents("/data/x.txt"), "from c");
    // A file found only in a.zip is still reachable even though c.zip is searched first.
    EXPECT_EQ(resources.readFileContents("/only-a.txt"), "a");
    EXPECT_EQ(resources.getRealDir("/data/x.txt"), host() + "/packages/c.zip");
    EXPECT_THAT(loggedErrors(), ElementsAre(HasSubstr("Unable to read package '" + host() + "/packages/broken.zip'")));
}
