// An Ogg Vorbis tone whose last page declares fewer frames than its pages hold: the decoder takes that
// page's granule position for the file's length, while it decodes on past it.
#pragma once

#include <ogg/ogg.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sound/sound_test_fixture.h"

// The bytes of an Ogg file with the granule position of its last page set to `frames`. The decoder takes
// that position for the file's length, though the pages before it carry more audio.
inline std::string withLastGranule(const std::string& bytes, int64_t frames)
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

// A tone copied into `folder` with its last page declaring `frames` frames; returns its resource path.
inline std::string understatedTone(const std::filesystem::path& folder, const ToneSpec& spec, int64_t frames)
{
    ToneLibrary::instance().make(spec);
    std::ifstream in(ToneLibrary::instance().folder() / spec.fileName(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string name = "understated_" + spec.fileName();
    std::ofstream(folder / name, std::ios::binary) << withLastGranule(bytes.str(), frames);
    return "/" + name;
}

// Everything the file decodes to, read as a stream plays it.
inline std::vector<char> readAllSamples(SoundFile& file)
{
    std::vector<char> samples;
    char chunk[4096];
    for (int got; (got = file.read(chunk, sizeof chunk)) > 0;)
        samples.insert(samples.end(), chunk, chunk + got);
    return samples;
}
