// A damaged Ogg file plays every sample libvorbisfile recovers from its first byte, holes stepped over, up to its
// end: alike streamed, from the file cache, preloaded, on every pass of a loop, after a reset and in reads of any
// length.
#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sound/chained_ogg.h"
#include "sound/pcm_sound_file.h"
#include "sound/sound_file_cache.h"
#include "sound/stream_sound_source.h"

namespace {

// Mono at the device's rate, so the mix does not resample it: 40,000 frames are 80,000 bytes, within the preload
// limit. Paged again with 8 audio packets a page, the tone has two pages of headers and six of audio.
constexpr ToneSpec Tone{.frames = 40000, .rate = 48000};
constexpr int PacketsPerPage = 8;

std::string pagedTone() { return linkBytes(Tone, PacketsPerPage); }

// A chain of two links of one layout, each paged again with 4 audio packets a page, with a byte changed in the
// second link's first audio page (after its two pages of headers).
std::string twoLinksWithTheSecondChanged()
{
    const std::string first = withSerial(linkBytes({.frames = 20000, .rate = 48000}, 4), 1000);
    const std::string second = withSerial(linkBytes({.hz = 660, .frames = 20000, .rate = 48000}, 4), 1001);
    return first + withPageChanged(second, 2);
}

struct DamagedFile
{
    const char* name;
    std::function<std::string()> bytes;
    // The decoder reports a hole in it: a page after the damage shows the gap.
    bool holes;
};

void PrintTo(const DamagedFile& file, std::ostream* out) { *out << file.name; }

std::vector<DamagedFile> damagedFiles()
{
    return {
        {"FirstAudioPageChanged", [] { return withPageChanged(pagedTone(), 2); }, true},
        {"LaterPageChanged", [] { return withPageChanged(pagedTone(), 4); }, true},
        {"LastPageChanged",
         [] {
             const std::string tone = pagedTone();
             return withPageChanged(tone, oggPageCount(tone) - 1);
         },
         false},
        {"PageMissing", [] { return withPageLeftOut(pagedTone(), 4); }, true},
        {"CutMidPage", [] { return cutInPage(pagedTone(), 4); }, false},
        {"SecondLinkChanged", twoLinksWithTheSecondChanged, true},
        // As encoded, the tone's audio is one page: without it the file declares no samples and is refused.
        {"OnlyAudioPageChanged", [] { return withPageChanged(toneBytes(Tone), 2); }, false},
    };
}

// What libvorbisfile itself decodes from the file's first byte, holes skipped, up to its end, a decoder error or
// the first link in another layout than the first.
struct Reference
{
    std::vector<char> samples;
    int holes = 0;
};

Reference referenceDecode(const std::filesystem::path& path)
{
    Reference reference;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return reference;
    const vorbis_info* first = ov_info(&file, 0);
    long endLink = 1;
    while (endLink < ov_streams(&file) && ov_info(&file, endLink)->channels == first->channels &&
           ov_info(&file, endLink)->rate == first->rate)
        ++endLink;
    EXPECT_EQ(ov_raw_seek(&file, 0), 0);
    char buffer[4096];
    for (;;) {
        int link = -1;
        const long got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link);
        // Bounded, should the decoder ever report holes without end.
        if (got == OV_HOLE && ++reference.holes < 100)
            continue;
        if (got <= 0 || link >= endLink)
            break;
        reference.samples.insert(reference.samples.end(), buffer, buffer + got);
    }
    ov_clear(&file);
    return reference;
}

} // namespace

class DamagedOggTest : public LoopbackSoundTest, public testing::WithParamInterface<DamagedFile>
{
};

INSTANTIATE_TEST_SUITE_P(DamagedFiles, DamagedOggTest, testing::ValuesIn(damagedFiles()),
                         [](const testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

TEST_P(DamagedOggTest, EveryWayOfPlayingItGivesWhatTheDecoderRecovers)
{
    const DamagedFile& damaged = GetParam();
    const std::string name = std::string(damaged.name) + ".ogg";
    std::ofstream(dir.path() / name, std::ios::binary) << damaged.bytes();
    const std::string path = "/" + name;
    const Reference reference = referenceDecode(dir.path() / name);
    ASSERT_EQ(reference.holes > 0, damaged.holes) << reference.holes << " holes";
    const std::vector<char>& expected = reference.samples;

    SoundFileCache cache;
    // Nothing to play: every way refuses the file.
    if (expected.empty()) {
        EXPECT_EQ(openSoundFile(path), nullptr);
        EXPECT_EQ(cache.open(path), nullptr);
        g_sounds.preload(path);
        EXPECT_FALSE(g_sounds.isCached(path));
        return;
    }

    const SoundFilePtr file = openSoundFile(path);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(streamedSamples(file) == expected) << "streamed";
    ASSERT_EQ(file->reset(), 0);
    EXPECT_TRUE(readInPieces(*file, {1, 3, 2, 4093, 7, 5, 40000}) == expected) << "after a reset, in odd lengths";
    EXPECT_TRUE(loopedSamples(openSoundFile(path), expected.size() * 2) == repeated(expected, 2))
        << "two passes of a looping stream";

    const SoundFilePtr cached = cache.open(path);
    ASSERT_NE(dynamic_cast<PcmSoundFile*>(cached.get()), nullptr) << "decoded whole";
    EXPECT_TRUE(streamedSamples(cached) == expected) << "from the cache";

    g_sounds.preload(path);
    ASSERT_TRUE(g_sounds.isCached(path));
    const SoundSourcePtr preloaded = g_sounds.createSoundSource(path);
    ASSERT_NE(preloaded, nullptr);
    ALint buffer = 0;
    alGetSourcei(preloaded->getSourceId(), AL_BUFFER, &buffer);
    ALint bytes = 0;
    alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &bytes);
    // A decode shorter than the declared size is padded with silence to it.
    EXPECT_EQ(bytes, static_cast<ALint>(std::max<int64_t>(static_cast<int64_t>(expected.size()), file->getSize())))
        << "preloaded";
    auto stream = std::make_shared<StreamSoundSource>();
    stream->setSoundFile(openSoundFile(path));
    // Past the tone's 40,000 frames at 48 kHz.
    const std::vector<int16_t> streamed = mixedPlay(stream, 1000);
    EXPECT_LE(largestDifference(mixedPlay(preloaded, 1000), streamed), 2) << "the preload sounds as the stream";
}
