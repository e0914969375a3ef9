// The file cache's decoders play what a stream of the same file plays, sample for sample, also for a file
// whose last page declares fewer frames than it holds.
#include <ogg/ogg.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/work_dir_fixture.h"
#include "sound/pcm_sound_file.h"
#include "sound/sound_file_cache.h"
#include "sound/sound_test_fixture.h"

namespace {

std::vector<char> readAll(SoundFile& file)
{
    std::vector<char> samples;
    char chunk[4096];
    for (int got; (got = file.read(chunk, sizeof chunk)) > 0;)
        samples.insert(samples.end(), chunk, chunk + got);
    return samples;
}

// The bytes of an Ogg file with the granule position of its last page set to `frames`. The decoder takes
// that position for the file's length, though the pages before it carry more audio.
std::string withLastGranule(const std::string& bytes, int64_t frames)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    std::string out;
    ogg_page page;
    bool changed = false;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (ogg_page_eos(&page)) {
            // Bytes 6 to 13 of the header: the granule position, little-endian.
            for (int i = 0; i < 8; ++i)
                page.header[6 + i] = static_cast<unsigned char>(static_cast<uint64_t>(frames) >> (8 * i));
            ogg_page_checksum_set(&page);
            changed = true;
        }
        out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }
    ogg_sync_clear(&sync);
    EXPECT_TRUE(changed) << "the file has no last page";
    return out;
}

} // namespace

class SoundFileCacheTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        WorkDirTest::SetUp();
        ASSERT_TRUE(g_resources.addSearchPath(dir.path().string(), false));
    }

    // A tone copied into the work directory with its last page declaring `frames` frames.
    std::string understatedTone(const ToneSpec& spec, int64_t frames)
    {
        ToneLibrary::instance().make(spec);
        std::ifstream in(ToneLibrary::instance().folder() / spec.fileName(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string name = "understated_" + spec.fileName();
        std::ofstream(dir.path() / name, std::ios::binary) << withLastGranule(bytes.str(), frames);
        return "/" + name;
    }
};

TEST_F(SoundFileCacheTest, AFileLongerThanItsLastPageSaysDecodesWholeAsAStreamPlaysIt)
{
    // Mono 16-bit: 40,000 frames are 80,000 bytes; the last page claims 1,000 frames (2,000 bytes).
    const std::string path = understatedTone({.frames = 40000}, 1000);
    const SoundFilePtr streamed = openSoundFile(path);
    ASSERT_NE(streamed, nullptr);
    ASSERT_EQ(streamed->getSize(), 2000) << "the decoder takes the last page's position for the length";
    const std::vector<char> streamedSamples = readAll(*streamed);
    ASSERT_GT(streamedSamples.size(), 70000u) << "a stream plays on past the declared length";

    SoundFileCache cache;
    const SoundFilePtr cached = cache.open(path);
    ASSERT_NE(dynamic_cast<PcmSoundFile*>(cached.get()), nullptr) << "decoded whole";
    EXPECT_EQ(cached->getSize(), static_cast<int64_t>(streamedSamples.size()));
    const std::vector<char> cachedSamples = readAll(*cached);
    ASSERT_EQ(cachedSamples.size(), streamedSamples.size());
    EXPECT_TRUE(cachedSamples == streamedSamples) << "the samples differ";

    // A second play shares the decoded samples and reads them from the start.
    const SoundFilePtr again = cache.open(path);
    EXPECT_TRUE(readAll(*again) == streamedSamples);
}

TEST_F(SoundFileCacheTest, AFileThatDecodesPastTheLimitIsStreamedWhole)
{
    // 560,000 mono frames decode to 1,120,000 bytes, past the limit; the last page claims 1,000 frames.
    static_assert(560000 * 2 > SoundFileCache::MaxDecodedWhole);
    const std::string path = understatedTone({.frames = 560000}, 1000);
    const SoundFilePtr streamed = openSoundFile(path);
    ASSERT_NE(streamed, nullptr);
    const std::vector<char> streamedSamples = readAll(*streamed);
    ASSERT_GT(static_cast<int64_t>(streamedSamples.size()), SoundFileCache::MaxDecodedWhole);

    SoundFileCache cache;
    const SoundFilePtr cached = cache.open(path);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(dynamic_cast<PcmSoundFile*>(cached.get()), nullptr) << "not held in memory";
    const std::vector<char> cachedSamples = readAll(*cached);
    ASSERT_EQ(cachedSamples.size(), streamedSamples.size());
    EXPECT_TRUE(cachedSamples == streamedSamples) << "the samples differ";
}

// The decoding itself stops at the first frame past its limit, whatever the file still holds.
TEST_F(SoundFileCacheTest, DecodingWholeStopsPastTheLimit)
{
    const std::string path = understatedTone({.frames = 40000}, 1000);
    const SoundFilePtr file = openSoundFile(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(PcmSoundFile::decodeWhole(*file, 50000), nullptr);
    // Mono frames are 2 bytes: the first past 50,000 ends at 50,002.
    EXPECT_EQ(readAll(*file).size() + 50002, readAll(*openSoundFile(path)).size()) << "read only past the limit";

    const SoundFilePtr whole = openSoundFile(path);
    const DecodedSoundPtr sound = PcmSoundFile::decodeWhole(*whole, 80000);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->samples.size(), readAll(*openSoundFile(path)).size());
    EXPECT_EQ(sound->channels, 1);
    EXPECT_EQ(sound->rate, 22050);
}
