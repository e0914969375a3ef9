// Chained Ogg Vorbis files: complete tones made with libvorbis, one after the other, each link with a serial
// number of its own as the format asks of a chain. And what a file plays when it loops, pass after pass, or
// read in pieces of any length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "sound/damaged_ogg.h"

// The Ogg bytes with every page carrying `serial`.
inline std::string withSerial(const std::string& bytes, uint32_t serial)
{
    std::string out;
    forEachOggPage(bytes, [&](ogg_page& page) {
        // Bytes 14 to 17 of the header: the serial number, little-endian.
        for (int i = 0; i < 4; ++i)
            page.header[14 + i] = static_cast<unsigned char>(serial >> (8 * i));
        ogg_page_checksum_set(&page);
        out += oggPageBytes(page);
    });
    return out;
}

// The tone's bytes as encoded, or paged again with `packetsPerPage` audio packets a page when that is not 0.
inline std::string linkBytes(const ToneSpec& spec, int packetsPerPage)
{
    const std::string bytes = toneBytes(spec);
    if (packetsPerPage == 0)
        return bytes;
    std::string paged;
    for (const std::string& page : oggVorbisPagedAgain(bytes, packetsPerPage))
        paged += page;
    return paged;
}

// The links chained in order into `folder` as `name`; returns its resource path.
inline std::string chainedTones(const std::filesystem::path& folder, const std::string& name,
                                const std::vector<ToneSpec>& links, int packetsPerPage)
{
    std::string bytes;
    for (size_t i = 0; i < links.size(); ++i)
        bytes += withSerial(linkBytes(links[i], packetsPerPage), static_cast<uint32_t>(1000 + i));
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return "/" + name;
}

// What a stream of the link alone plays.
inline std::vector<char> linkSamples(const ToneSpec& spec, int packetsPerPage)
{
    auto bytes = std::make_shared<SoundBytes>();
    bytes->name = spec.fileName();
    const std::string data = linkBytes(spec, packetsPerPage);
    bytes->data.assign(data.begin(), data.end());
    const SoundFilePtr file = openSoundBytes(bytes);
    EXPECT_NE(file, nullptr) << spec.fileName();
    return file ? streamedSamples(file) : std::vector<char>{};
}

// The first `bytes` a looping stream of the file plays (fewer when the stream ends).
inline std::vector<char> loopedSamples(const SoundFilePtr& file, size_t bytes)
{
    StreamFeed feed(file, true);
    std::vector<char> samples;
    while (samples.size() < bytes) {
        const std::optional<StreamFill> fill = feed.take();
        if (!fill)
            break;
        samples.insert(samples.end(), fill->data.data(), fill->data.data() + fill->bytes);
        if (fill->exhausted)
            break;
    }
    samples.resize(std::min(samples.size(), bytes));
    return samples;
}

// The samples `times` over, as the passes of a loop play them.
inline std::vector<char> repeated(const std::vector<char>& samples, int times)
{
    std::vector<char> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

// Reads the file to its end in pieces of the given lengths, over and over.
inline std::vector<char> readInPieces(SoundFile& file, std::initializer_list<int> lengths)
{
    std::vector<char> samples;
    std::vector<char> piece;
    for (;;) {
        for (const int length : lengths) {
            piece.assign(static_cast<size_t>(length), 0);
            const int got = file.read(piece.data(), length);
            EXPECT_GE(got, 0);
            samples.insert(samples.end(), piece.begin(), piece.begin() + std::max(got, 0));
            if (got < length)
                return samples;
        }
    }
}
