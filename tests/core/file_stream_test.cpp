/*
 * Runs FileStream through the resource system in two modes, reading or writing the file directly
 * or through an in-memory cache, and most tests run once in each mode. The fixture creates a write
 * directory in the temporary tree. Its helpers open or create a stream in the chosen mode, and
 * when closing a cached writer they flush it first. Tests check little-endian round trips, empty
 * and short reads, string length limits, and error messages, where file mode appends the PhysicsFS
 * error. They also cover a full device, and the positioning, overwriting and closing of a cached
 * stream.
 */
#include <fstream>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/exception.h"
#include "core/file_stream.h"
#include "core/vfs_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

enum class Mode { File, Cached };

std::string modeName(const ::testing::TestParamInfo<Mode>& info)
{
    // Names the instances FileMode and CachedMode.
    return info.param == Mode::File ? "FileMode" : "CachedMode";
}

// The message a call raises, or "" when it does not raise.
template<typename Call>
std::string raised(Call&& call)
{
    // Only stdext::exception is caught; any other exception escapes and fails the test.
    try {
        call();
    } catch (const stdext::exception& e) {
        return e.what();
    }
    return {};
}

class FileStreamTest : public VfsTest, public ::testing::WithParamInterface<Mode>
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        std::filesystem::create_directories(temp / "write");
        // Files created and written by the tests below end up in temp/write.
        ASSERT_TRUE(resources.setWriteDir(host("write"), false));
    }

    bool cached() const { return GetParam() == Mode::Cached; }

    FileStreamPtr openForReading(const std::string& name)
    {
        FileStreamPtr stream = resources.openFile(name);
        // cache() is called right after opening, so every read in cached mode goes through memory.
        if (cached())
            stream->cache();
        return stream;
    }

    FileStreamPtr create(const std::string& name)
    {
        FileStreamPtr stream = resources.createFile(name);
        if (cached())
            stream->cache();
        return stream;
    }

    // Cached writers reach the file only through flush.
    void finish(const FileStreamPtr& stream)
    {
        // Without this flush, a cached writer's bytes would never reach the file.
        if (cached())
            stream->flush();
        stream->close();
    }

    // Writes bytes straight into the host write directory, bypassing FileStream, for the read
    // tests to open by name.
    void writeHost(const std::string& name, const std::string& bytes) { temp.write("write/" + name, bytes); }
};

} // namespace

TEST_P(FileStreamTest, EveryTypedValueRoundTrips)
{
    {
        FileStreamPtr out = create("values.bin");
        out->addU8(0xAB);
        out->addU16(0xBEEF);
        out->addU32(0xDEADBEEF);
        out->addU16(static_cast<uint16_t>(int16_t{-2}));
        out->addU32(static_cast<uint32_t>(int32_t{-100000}));
        out->addString("hello");
        out->addString("");
        out->write("raw", 3);
        // A string takes a 2-byte length plus its text, so "hello" is 7 bytes and "" is 2, for 25
        // bytes in all.
        EXPECT_EQ(out->tell(), 1u + 2 + 4 + 2 + 4 + 7 + 2 + 3);
        finish(out);
    }
    EXPECT_EQ(readHost(temp / "write/values.bin"),
              std::string("\xAB\xEF\xBE\xEF\xBE\xAD\xDE\xFE\xFF\x60\x79\xFE\xFF\x05\x00hello\x00\x00raw", 25));

    // The file is read back in both modes, whichever mode wrote it.
    for (const Mode readMode : {Mode::File, Mode::Cached}) {
        FileStreamPtr in = resources.openFile("values.bin");
        if (readMode == Mode::Cached)
            in->cache();
        EXPECT_EQ(in->size(), 25u);
        EXPECT_EQ(in->getU8(), 0xAB);
        EXPECT_EQ(in->getU16(), 0xBEEF);
        EXPECT_EQ(in->getU32(), 0xDEADBEEFu);
        // The same bytes written as unsigned values read back as their signed originals.
        EXPECT_EQ(in->get16(), -2);
        EXPECT_EQ(in->get32(), -100000);
        EXPECT_EQ(in->getString(), "hello");
        EXPECT_EQ(in->getString(), "");
        char raw[3];
        EXPECT_EQ(in->read(raw, 1, 3), 3u);
        EXPECT_EQ(std::string(raw, 3), "raw");
        EXPECT_EQ(in->tell(), 25u);
    }
}

TEST_P(FileStreamTest, SignedThirtyTwoBitReads)
{
    writeHost("s.bin", std::string("\x00\x80\x01\x00\xFF\xFF\xFF\xFF", 8));
    FileStreamPtr in = openForReading("s.bin");
    EXPECT_EQ(in->get32(), 98304);
    EXPECT_EQ(in->get32(), -1);
}

TEST_P(FileStreamTest, ReadingAnEmptyFileGivesNothing)
{
    writeHost("empty.bin", "");
    FileStreamPtr in = openForReading("empty.bin");
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // Nothing is read from an empty file, and the buffer keeps its 'x' bytes.
    EXPECT_EQ(in->read(buffer, 1, sizeof buffer), 0u);
    EXPECT_EQ(in->read(buffer, 2, 1), 0u);
    EXPECT_THAT(buffer, ElementsAre('x', 'x', 'x', 'x'));
    EXPECT_EQ(in->tell(), 0u);
}

TEST_P(FileStreamTest, ReadingPastTheEndRaisesReadFailed)
{
    writeHost("three.bin", "abc");
    FileStreamPtr in = openForReading("three.bin");
    // The first byte is the low one: 'a' then 'b' reads as 0x6261.
    EXPECT_EQ(in->getU16(), 0x6261);
    EXPECT_EQ(in->getU8(), 'c');

    const std::string prefix = "in file '/three.bin': read failed";
    for (const auto& [what, call] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"getU8", [&] { in->getU8(); }},
             {"getU16", [&] { in->getU16(); }},
             {"getU32", [&] { in->getU32(); }},
             {"get16", [&] { in->get16(); }},
             {"get32", [&] { in->get32(); }},
             {"getString", [&] { in->getString(); }},
         }) {
        // Every getter fails the same way once the data runs out.
        const std::string message = raised(call);
        if (cached())
            EXPECT_EQ(message, prefix) << what;
        else
            EXPECT_THAT(message, StartsWith(prefix + ": ")) << what << ": the PhysicsFS error is appended";
    }
}

TEST_P(FileStreamTest, StringLengthLimits)
{
    std::string data;
    data += std::string("\xFF\x1F", 2) + std::string(8191, 'a'); // 8191 bytes
    data += std::string("\x00\x00", 2);                          // empty
    data += std::string("\x00\x20", 2);                          // 8192: too big
    writeHost("strings.bin", data);

    FileStreamPtr in = openForReading("strings.bin");
    EXPECT_EQ(in->getString(), std::string(8191, 'a'));
    // The empty string follows the 8191-byte one.
    const uint32_t beforeEmpty = in->tell();
    EXPECT_EQ(in->getString(), "");
    EXPECT_EQ(in->tell(), beforeEmpty + 2) << "only the two length bytes are consumed";
    // 8192 is one past the largest length that is accepted.
    EXPECT_EQ(raised([&] { in->getString(); }),
              "in file '/strings.bin': [FileStream::getString] - Read failed because string is too big");
}

TEST_P(FileStreamTest, ShortStringIsNeverReturned)
{
    writeHost("short.bin", std::string("\x05\x00" "abc", 5));
    FileStreamPtr in = openForReading("short.bin");
    // The length claims five bytes but only three follow; either way the call raises rather than
    // returning "abc".
    const std::string message = raised([&] { in->getString(); });
    if (cached())
        EXPECT_EQ(message, "in file '/short.bin': [FileStream::getString] - Read failed");
    else
        EXPECT_THAT(message, StartsWith("in file '/short.bin': read failed: "));
}

TEST_P(FileStreamTest, FlushOfAReadStreamRaises)
{
    writeHost("r.bin", "x");
    FileStreamPtr in = openForReading("r.bin");
    EXPECT_EQ(raised([&] { in->flush(); }), "in file '/r.bin': filestream is not writeable");
}

TEST_P(FileStreamTest, AFullDeviceRaisesInsteadOfLosingData)
{
    // Writes to /dev/full fail, so the stream goes to the device through this link.
    std::filesystem::create_symlink("/dev/full", temp / "write/full.bin");
    FileStreamPtr out = create("full.bin");
    // A cached writer collects in memory; the device refuses the bytes when they are flushed.
    const std::string message = raised([&] {
        out->addU32(7);
        out->flush();
    });
    // File mode fails at the write itself; cached mode fails only when flush sends the bytes.
    EXPECT_THAT(message, StartsWith(cached() ? "in file 'full.bin': flush write failed: "
                                             : "in file 'full.bin': write failed: "));
}

INSTANTIATE_TEST_SUITE_P(BothModes, FileStreamTest, ::testing::Values(Mode::File, Mode::Cached), modeName);

TEST_F(VfsTest, CachedStreamKeepsThePositionAndBoundsEveryMove)
{
    temp.write("ten.bin", "0123456789");
    ASSERT_TRUE(resources.addSearchPath(host(), false));
    FileStreamPtr in = resources.openFile("/ten.bin");
    EXPECT_EQ(in->getU8(), '0');
    // Caching after a read keeps the position at 1.
    in->cache();
    EXPECT_EQ(in->tell(), 1u);
    EXPECT_EQ(in->size(), 10u);

    // Whole items only: 9 bytes left hold two 4-byte items.
    char items[12] = {};
    EXPECT_EQ(in->read(items, 4, 3), 2u);
    EXPECT_EQ(std::string(items, 8), "12345678");
    EXPECT_EQ(in->tell(), 9u);

    // Seeking to the very end is allowed.
    in->seek(10);
    // One past the end raises and leaves the position where it was.
    EXPECT_EQ(raised([&] { in->seek(11); }), "in file '/ten.bin': seek failed");
    EXPECT_EQ(in->tell(), 10u);
    in->seek(8);
    // A skip past the end raises; a skip to exactly the end succeeds.
    EXPECT_EQ(raised([&] { in->skip(3); }), "in file '/ten.bin': seek failed");
    in->skip(2);
    EXPECT_EQ(in->tell(), 10u);
    EXPECT_EQ(raised([&] { in->getU8(); }), "in file '/ten.bin': read failed");
    EXPECT_EQ(in->tell(), 10u);
}

TEST_F(VfsTest, CachedWriterOverwritesInPlaceAndFlushesOnce)
{
    std::filesystem::create_directories(temp / "write");
    ASSERT_TRUE(resources.setWriteDir(host("write"), false));
    FileStreamPtr out = resources.createFile("w.bin");
    out->cache();
    out->addU32(1);
    out->addU32(2);
    // Seeking back and writing overwrites the second value in place rather than growing the
    // stream.
    out->seek(4);
    out->addU32(3);
    EXPECT_EQ(out->size(), 8u);
    out->seek(0);
    out->addU8(9); // at the position, like write
    EXPECT_EQ(out->size(), 8u);
    out->flush();
    out->close();
    // The file holds the final contents, written by the single flush.
    EXPECT_EQ(readHost(temp / "write/w.bin"), std::string("\x09\x00\x00\x00\x03\x00\x00\x00", 8));
}

TEST_F(VfsTest, AddStringRefusesATextItsCountCannotHold)
{
    std::filesystem::create_directories(temp / "write");
    ASSERT_TRUE(resources.setWriteDir(host("write"), false));
    FileStreamPtr out = resources.createFile("big.bin");
    out->cache();
    // 65536 does not fit the 2-byte count, so nothing is written.
    EXPECT_THAT(raised([&] { out->addString(std::string(65536, 'x')); }), HasSubstr("string is too big"));
    EXPECT_EQ(out->size(), 0u);
    out->addString(std::string(65535, 'x'));
    // 65535 bytes of text plus the 2-byte count.
    EXPECT_EQ(out->size(), 65537u);
}

TEST_F(VfsTest, ClosedStreamRaisesInsteadOfTouchingAFreedHandle)
{
    temp.write("c.bin", "abcd");
    ASSERT_TRUE(resources.addSearchPath(host(), false));
    FileStreamPtr in = resources.openFile("/c.bin");
    in->close();
    // After close the read raises instead of reaching the closed handle.
    EXPECT_EQ(raised([&] { in->getU32(); }), "in file '/c.bin': read failed");
    // asFileStream gives back the same stream.
    EXPECT_EQ(in->asFileStream(), in);
}
