/*
 * Tests of ResourceManager's checksum queries. They cover the CRC32 of one file, cached under the
 * exact path text it was asked for, and the SHA-256 of a file found through the virtual file
 * system, the downloads cache or the work directory. They also cover a map of CRCs over every
 * searched file, and the CRC of the running executable, compared with one computed separately by
 * Python's zlib.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/crypt.h"
#include "core/download_fixture.h"
#include "support/child_process.h"

using ::testing::ElementsAre;
using ::testing::Pair;

TEST_F(DownloadTest, FileChecksumIsCachedPerPathText)
{
    temp.write("work/data/a.txt", "first");
    const std::string first = Crypt::crc32("first", false);

    EXPECT_EQ(resources.fileChecksum("/data/a.txt"), first);
    temp.write("work/data/a.txt", "changed");
    // The cache key is the path text, so "data/a.txt" without the slash misses the cache and reads
    // the changed content.
    EXPECT_EQ(resources.fileChecksum("/data/a.txt"), first) << "kept until the program ends";
    EXPECT_EQ(resources.fileChecksum("data/a.txt"), Crypt::crc32("changed", false)) << "another path text reads again";

    // A missing file gives an empty string, and that miss is not cached, so once the file exists
    // it is read.
    EXPECT_EQ(resources.fileChecksum("/data/late.txt"), "");
    temp.write("work/data/late.txt", "now here");
    EXPECT_EQ(resources.fileChecksum("/data/late.txt"), Crypt::crc32("now here", false));
}

TEST_F(DownloadTest, Sha256OfFilesDownloadsAndWorkDirFiles)
{
    temp.write("work/data/a.txt", "abc");
    download("d.bin", "downloaded");
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

    EXPECT_EQ(resources.fileSha256("/data/a.txt"), abc);
    EXPECT_EQ(resources.fileSha256("/downloads/d.bin"), Crypt::sha256("downloaded"));
    EXPECT_EQ(resources.fileSha256("/data/missing.txt"), "");
    EXPECT_EQ(resources.fileSha256InWorkDir("data\\a.txt"), abc);
    // A path that climbs out of the work directory is refused with an empty result, as a missing
    // file is.
    EXPECT_EQ(resources.fileSha256InWorkDir("../outside.txt"), "");
    EXPECT_EQ(resources.fileSha256InWorkDir("data/missing.txt"), "");
}

TEST_F(DownloadTest, FilesChecksumsCoverTheWholeTree)
{
    temp.write("work/data/a.txt", "a");
    temp.write("write/settings.vtml", "s");
    // Entries are ordered by path, and files from both the work and the write folder appear. The
    // empty init.lua has CRC32 0, shown as "0" with no padding.
    EXPECT_THAT(resources.filesChecksums(),
                ElementsAre(Pair("/data/a.txt", Crypt::crc32("a", false)), Pair("/init.lua", "0"),
                            Pair("/settings.vtml", Crypt::crc32("s", false))));
}

TEST_F(DownloadTest, SelfChecksumIsTheExecutablesCrc)
{
    const ProgramResult python = runProgram(
        "/usr/bin/python3",
        {"-c", "import sys, zlib; print(format(zlib.crc32(open(sys.argv[1], 'rb').read()), 'x'), end='')",
         resources.getExecutablePath().string()},
        {});
    const std::string expected = python.out;
    ASSERT_EQ(python.status, 0) << python.err;
    EXPECT_EQ(resources.selfChecksum(), expected);
    // Asked a second time, it must return the same text.
    EXPECT_EQ(resources.selfChecksum(), expected);
}
