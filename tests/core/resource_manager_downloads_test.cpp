/*
 * Tests of ResourceManager's downloads cache. They cover finding a download under several path
 * spellings, serving /downloads from memory, and writing a download into the write or work folder,
 * either as-is or after xz/LZMA decoding. They also cover decompressLzma's 256 MiB output limit
 * and its dictionary memory cap, updateFiles, and updateExecutable with its name and SHA-256
 * checks. Three helpers build the compressed input: xzOfZeros encodes huge outputs with liblzma,
 * compressWithXz runs the xz tool, and withDictionary rewrites the dictionary size a stream's
 * header declares.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include <lzma.h>
#include <sys/stat.h>

#include "core/crypt.h"
#include "core/download_fixture.h"
#include "core/exception.h"
#include "support/child_process.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

namespace {

// `size` zero bytes as an .xz stream, encoded piece by piece.
std::string xzOfZeros(size_t size)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_easy_encoder(&stream, 0, LZMA_CHECK_CRC32), LZMA_OK);
    // One 1 MiB buffer of zeros is fed in again and again, so a 256 MiB output needs no 256 MiB of
    // input.
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    size_t left = size;
    lzma_ret ret = LZMA_OK;
    while (ret != LZMA_STREAM_END) {
        // A new piece is handed over only after the encoder has used up the previous one.
        if (stream.avail_in == 0 && left > 0) {
            const size_t piece = std::min(left, zeros.size());
            stream.next_in = reinterpret_cast<const uint8_t*>(zeros.data());
            stream.avail_in = piece;
            left -= piece;
        }
        stream.next_out = reinterpret_cast<uint8_t*>(buffer);
        stream.avail_out = sizeof(buffer);
        // LZMA_FINISH is passed once all input has been handed over. The encoder keeps returning
        // LZMA_OK until it has flushed everything, then returns LZMA_STREAM_END, which ends the
        // loop.
        ret = lzma_code(&stream, left == 0 ? LZMA_FINISH : LZMA_RUN);
        EXPECT_TRUE(ret == LZMA_OK || ret == LZMA_STREAM_END) << ret;
        // Appends only what this round produced: the buffer size minus the space left unused.
        out.append(buffer, sizeof(buffer) - stream.avail_out);
    }
    lzma_end(&stream);
    return out;
}

// The file compressed by the xz tool in the given format ("xz" or "lzma").
std::string compressWithXz(const TempDir& temp, const std::string& content, const std::string& format)
{
    const auto file = temp.write("plain.bin", content);
    // "-c" sends the compressed data to stdout, which runProgram captures, and "-k" keeps the
    // input file.
    const ProgramResult result = runProgram("/usr/bin/xz", {"--format=" + format, "-c", "-k", file.string()}, {});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

// A stream of the xz tool with the dictionary size its header asks the decoder for replaced: a decoder only
// needs at least the encoder's dictionary, so the data still decodes.
std::string withDictionary(std::string stream, const std::string& format, uint32_t dictionaryBytes)
{
    if (format == "lzma") {
        // Properties byte, then the dictionary size, little-endian.
        for (int i = 0; i < 4; ++i)
            stream[1 + i] = static_cast<char>(dictionaryBytes >> (8 * i));
        return stream;
    }
    // .xz: the first block header (after the 12-byte stream header) holds the LZMA2 filter, whose one
    // property byte encodes the size; the header's CRC32 follows it.
    const size_t header = 12;
    // The first header byte stores the real size divided by four, minus one: a byte of 2 means a
    // 12-byte header.
    const size_t headerSize = (static_cast<uint8_t>(stream[header]) + 1) * 4;
    const uint8_t flags = static_cast<uint8_t>(stream[header + 1]);
    size_t pos = header + 2;
    // Flag 0x40 marks a compressed size and 0x80 an uncompressed size. Each is a variable-length
    // integer whose bytes with the top bit set continue it, and both are skipped to reach the
    // filter flags.
    for (const uint8_t sizeFlag : {uint8_t{0x40}, uint8_t{0x80}}) {
        if (flags & sizeFlag) {
            while (static_cast<uint8_t>(stream[pos++]) & 0x80) {
            }
        }
    }
    EXPECT_EQ(stream.substr(pos, 2), std::string("\x21\x01", 2)) << "not an LZMA2 filter";
    uint8_t code = 0;
    if (dictionaryBytes == UINT32_MAX)
        code = 40;
    else
        while ((static_cast<uint64_t>(2 | (code & 1)) << (code / 2 + 11)) < dictionaryBytes)
            ++code;
    stream[pos + 2] = static_cast<char>(code);
    // The header's CRC32, over all but its last four bytes, is recomputed and stored
    // little-endian, so the edited header still passes its check.
    const uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(stream.data() + header), headerSize - 4, 0);
    for (int i = 0; i < 4; ++i)
        stream[header + headerSize - 4 + i] = static_cast<char>(crc >> (8 * i));
    return stream;
}

} // namespace

TEST_F(DownloadTest, DownloadsAreFoundUnderEveryAcceptedSpelling)
{
    download("/a.zip", "zip bytes");
    // A leading slash, a leading "downloads/", no folder at all and backslashes all find the same
    // entry, while "other/a.zip" does not.
    for (const char* path : {"/downloads/a.zip", "downloads/a.zip", "a.zip", "/a.zip", "\\downloads\\a.zip"}) {
        const auto found = resources.findDownload(path);
        ASSERT_TRUE(found) << path;
        EXPECT_EQ(found->response, "zip bytes");
    }
    EXPECT_FALSE(resources.findDownload("/downloads/b.zip"));
    EXPECT_FALSE(resources.findDownload("other/a.zip"));
}

TEST_F(DownloadTest, TheDownloadsFolderIsServedFromTheCache)
{
    download("a.zip", "zip bytes");
    temp.write("work/downloads/on-disk.txt", "disk");
    temp.write("work/x/downloads/a.zip", "nested");

    EXPECT_TRUE(resources.fileExists("/downloads/a.zip"));
    // For fileExists, the cache alone answers under /downloads, yet readFileContents below falls
    // back to disk for a file the cache lacks.
    EXPECT_FALSE(resources.fileExists("/downloads/on-disk.txt")) << "the cache alone answers for /downloads";
    EXPECT_FALSE(resources.fileExists("/downloads"));
    EXPECT_TRUE(resources.fileExists("/x/downloads/a.zip")) << "an ordinary path";
    EXPECT_TRUE(resources.directoryExists("/downloads"));
    // With a trailing slash the check goes to the file system, where the work folder's downloads
    // directory exists.
    EXPECT_TRUE(resources.directoryExists("/downloads/")) << "asks the file system, which has the folder";

    EXPECT_EQ(resources.readFileContents("/downloads/a.zip"), "zip bytes");
    EXPECT_EQ(resources.readFileContents("downloads/a.zip"), "zip bytes") << "resolved against the root";
    EXPECT_EQ(resources.readFileContents("/downloads/on-disk.txt"), "disk") << "not downloaded: read from disk";
    EXPECT_THROW(resources.readFileContents("/downloads/missing.zip"), stdext::exception);

    // A manager with nothing downloaded finds no file under /downloads, but the folder still
    // exists.
    ResourceManager withoutCache;
    EXPECT_FALSE(withoutCache.fileExists("/downloads/a.zip"));
    EXPECT_TRUE(withoutCache.directoryExists("/downloads"));
}

TEST_F(DownloadTest, WriteDownloadedFileWritesPlainOrDecodedData)
{
    const std::string content = "sprite sheet data\n" + std::string(20000, 'x');
    download("plain.bin", content);
    download("sheet.xz", compressWithXz(temp, content, "xz"));
    download("sheet.lzma", compressWithXz(temp, content, "lzma"));

    // Backslash separators are accepted, and the missing out/deep folders are created under the
    // write folder.
    EXPECT_TRUE(resources.writeDownloadedFile("/downloads/plain.bin", "\\out\\deep\\plain.bin", false));
    EXPECT_EQ(readHost(temp / "write/out/deep/plain.bin"), content);
    EXPECT_TRUE(resources.writeDownloadedFile("sheet.xz", "out/from-xz.bin", true));
    EXPECT_EQ(readHost(temp / "write/out/from-xz.bin"), content);
    EXPECT_TRUE(resources.writeDownloadedFile("sheet.lzma", "out/from-lzma.bin", true));
    EXPECT_EQ(readHost(temp / "write/out/from-lzma.bin"), content);
    EXPECT_THAT(loggedErrors(), IsEmpty());

    // Plain data with decoding asked for fails and writes no file. Only this failure and the
    // missing download are logged.
    EXPECT_FALSE(resources.writeDownloadedFile("plain.bin", "out/not-lzma.bin", true));
    EXPECT_FALSE(resources.writeDownloadedFile("missing.bin", "out/missing.bin", false));
    EXPECT_FALSE(std::filesystem::exists(temp / "write/out/not-lzma.bin"));
    EXPECT_THAT(loggedErrors(), ElementsAre(StartsWith("LZMA decompression failed: "),
                                            "Cannot find downloaded file 'missing.bin'"));
}

TEST_F(DownloadTest, LzmaOutputIsLimitedTo256MiB)
{
    std::string output;
    // Output of exactly LzmaOutputLimit bytes (268,435,456) is accepted, and one byte more fails.
    EXPECT_TRUE(ResourceManager::decompressLzma(xzOfZeros(ResourceManager::LzmaOutputLimit), output));
    EXPECT_EQ(output.size(), ResourceManager::LzmaOutputLimit);

    EXPECT_FALSE(ResourceManager::decompressLzma(xzOfZeros(ResourceManager::LzmaOutputLimit + 1), output));
    EXPECT_THAT(loggedErrors(), ElementsAre("LZMA decompression output exceeded limit (268435456 bytes)"));

    // A stream cut short is an error, not a short success.
    const std::string whole = xzOfZeros(100000);
    EXPECT_FALSE(ResourceManager::decompressLzma(std::string_view(whole).substr(0, whole.size() / 2), output));
}

TEST_F(DownloadTest, LzmaDecoderMemoryCoversTheLargestUsefulDictionaryOnly)
{
    // A dictionary larger than the whole output is never needed: a tiny download must not make the decoder
    // reserve gigabytes.
    const std::string content = "small sprite sheet";
    for (const std::string format : {"lzma", "xz"}) {
        SCOPED_TRACE(format);
        // The mark limits mark.texts to messages logged after it, so each format's expectations
        // see only their own errors.
        const LogMark mark;
        const std::string small = temp.write("plain.bin", content).string();
        const ProgramResult packed = runProgram(
            "/usr/bin/xz", {"--format=" + format, "--lzma" + std::string(format == "xz" ? "2" : "1") + "=dict=4KiB",
                            "-c", "-k", small},
            {});
        ASSERT_EQ(packed.status, 0) << packed.err;

        std::string output;
        // Whether the header declares the true 4 KiB dictionary or one as large as the output
        // limit, decoding succeeds. A declared UINT32_MAX fails with an error.
        EXPECT_TRUE(ResourceManager::decompressLzma(withDictionary(packed.out, format, 4096), output));
        EXPECT_EQ(output, content);
        EXPECT_TRUE(ResourceManager::decompressLzma(
            withDictionary(packed.out, format, ResourceManager::LzmaOutputLimit), output));
        EXPECT_EQ(output, content);
        EXPECT_THAT(mark.texts(Fw::LogError), IsEmpty());

        EXPECT_FALSE(ResourceManager::decompressLzma(withDictionary(packed.out, format, UINT32_MAX), output));
        EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(StartsWith("LZMA decompression failed: ")));
    }
}

TEST_F(DownloadTest, WritesToTheWorkDirKeepItMountedFirst)
{
    download("file.txt", "new content");
    // Writing into the work folder keeps the write folder and the search order as they were.
    EXPECT_TRUE(resources.writeDownloadedFileToWorkDir("file.txt", "data/file.txt", false));
    EXPECT_EQ(readHost(temp / "work/data/file.txt"), "new content");
    EXPECT_EQ(resources.getWriteDir(), host("write"));
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(workDir(), host("write")));
}

TEST_F(DownloadTest, UpdateFilesWritesWhatWasDownloaded)
{
    download("b/c.txt", "fresh");
    // The empty name is skipped without an error. "/a.txt" was not downloaded and is logged
    // without its slash, while b/c.txt is written into the work folder and is readable through the
    // search paths.
    resources.updateFiles({"/a.txt", "b/c.txt", ""});

    EXPECT_EQ(readHost(temp / "work/b/c.txt"), "fresh");
    EXPECT_FALSE(std::filesystem::exists(temp / "work/a.txt"));
    EXPECT_THAT(loggedErrors(), ElementsAre("Cannot find file: a.txt in downloads"));
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(workDir(), host("write")));
    EXPECT_EQ(resources.readFileContents("/b/c.txt"), "fresh");
}

TEST_F(DownloadTest, UpdateExecutableChecksTheNameAndTheHash)
{
    const std::string build = "#!/bin/sh\necho new build\n";
    download("/client.bin", build);
    const auto filesInWork = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp / "work"))
            names.push_back(entry.path().filename().string());
        return names;
    };

    // Three rejected calls: a bad name, a missing download and a wrong hash. None of them writes
    // anything into the work folder.
    EXPECT_FALSE(resources.updateExecutable("ab"));
    EXPECT_FALSE(resources.updateExecutable("/missing.bin"));
    EXPECT_FALSE(resources.updateExecutable("client.bin", std::string(64, '0')));
    EXPECT_THAT(filesInWork(), ElementsAre("init.lua"));
    EXPECT_THAT(loggedErrors(), ElementsAre("Invalid executable name", "Cannot find executable: missing.bin in downloads",
                                            HasSubstr("does not have the expected SHA-256")));

    // The expected hash is given in uppercase, so the hash comparison must ignore case.
    std::string upperHash = Crypt::sha256(build);
    for (char& c : upperHash)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(resources.updateExecutable("/client.bin", upperHash));

    // Named after the running program with the update time, as the next start looks for it.
    const std::string stem = resources.getExecutablePath().stem().string();
    const auto names = filesInWork();
    ASSERT_THAT(names, SizeIs(2));
    const std::string written = names[0] == "init.lua" ? names[1] : names[0];
    // The new file's name is the running program's stem, a hyphen and digits.
    EXPECT_TRUE(std::regex_match(written, std::regex(stem + "-[0-9]+"))) << written;
    EXPECT_EQ(readHost(temp / "work" / written), build);
    struct stat status {};
    ASSERT_EQ(::stat((temp / "work" / written).c_str(), &status), 0);
    // All three execute bits must be set so that the new build can be started.
    EXPECT_EQ(status.st_mode & 0111, 0111u);

    // The new build runs, and this run still reads its work directory.
    const ProgramResult run = runProgram((temp / "work" / written).string(), {}, {});
    EXPECT_EQ(run.out, "new build\n");
    EXPECT_TRUE(resources.fileExists("/init.lua"));
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(workDir(), host("write")));
}

TEST_F(DownloadTest, AFailedWriteLeavesNoPartialFile)
{
    download("big.bin", std::string(1 << 16, 'x'));
    std::filesystem::create_symlink("/dev/full", temp / "write/big.bin");

    EXPECT_FALSE(resources.writeDownloadedFile("big.bin", "big.bin", false));
    EXPECT_THAT(loggedErrors(), Contains(HasSubstr("Unable to write file 'big.bin'")));
    // symlink_status looks at the link itself, so this checks that the link to /dev/full was
    // removed as well.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp / "write/big.bin")));
}
