/*
 * Checks that sha256OfFile returns the same hex digest as the test's own sha256Hex over the
 * written bytes. It also checks that an absent path, a folder or a FIFO raises UpdateError at once
 * instead of being hashed or waited on.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/sha256_file.h"
#include "updater/update_error.h"
#include "updater/updater_test_support.h"

namespace {

using namespace updater_test;
using testing::ThrowsMessage;

TEST(Sha256OfFile, DigestsFilesAroundTheChunkSize)
{
    TempDir temp;
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The lengths 0, 3, 65536, 65537 and 3*65536+17 put the end of the file on a 65536-byte
    // boundary, just past one, and well beyond several.
    const Case cases[] = {
        {"empty", ""},
        {"abc", "abc"},
        {"one chunk", std::string(65536, '\x5a')},
        {"one byte more", std::string(65537, '\x5a')},
        {"several chunks", std::string(3 * 65536 + 17, '\x01')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(temp.path() / "file", c.bytes);
        EXPECT_EQ(updater::sha256OfFile(temp.path() / "file"), sha256Hex(c.bytes));
    }
    // A fixed digest for the empty file also checks sha256Hex itself, not only agreement between
    // the two.
    writeFile(temp.path() / "file", "");
    EXPECT_EQ(updater::sha256OfFile(temp.path() / "file"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256OfFile, MissingFilesFoldersAndFifosAreRefusedWithoutBlocking)
{
    TempDir temp;
    fs::create_directories(temp.path() / "folder");
    // With no writer, opening a FIFO for reading blocks, so hashing that opened it plainly would
    // hang the test.
    ASSERT_EQ(::mkfifo((temp.path() / "fifo").c_str(), 0644), 0);
    for (const char* name : {"absent", "folder", "fifo"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT([&] { (void)updater::sha256OfFile(temp.path() / name); },
                    ThrowsMessage<updater::UpdateError>("Arquivo da atualizacao ausente ou bloqueado."));
    }
}

} // namespace
