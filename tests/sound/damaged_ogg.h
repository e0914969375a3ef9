// Damaged Ogg Vorbis tones, built with libogg from generated ones: a last page that declares fewer frames than
// the pages hold (the decoder takes its granule position for the file's length, while it decodes on past it),
// a page left out or failing its checksum (the decoder reports a hole at the next page and goes on after it),
// and a file cut short. And what a stream of such a file plays, to hold the other ways of playing it to.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sound/sound_test_fixture.h"
#include "sound/stream_decoder.h"

// Calls `visit` with each page of the Ogg bytes, in order.
inline void forEachOggPage(const std::string& bytes, const std::function<void(ogg_page&)>& visit)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1)
        visit(page);
    ogg_sync_clear(&sync);
}

inline std::string oggPageBytes(const ogg_page& page)
{
    return std::string(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len)) +
           std::string(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

// The number of pages of the Ogg bytes.
inline size_t oggPageCount(const std::string& bytes)
{
    size_t pages = 0;
    forEachOggPage(bytes, [&](ogg_page&) { ++pages; });
    return pages;
}

// The Ogg bytes with page `index` replaced by what `edit` makes of it; the pages after it are kept unless
// `keepRest` is false.
inline std::string withPageEdited(const std::string& bytes, size_t index,
                                  const std::function<std::string(ogg_page&)>& edit, bool keepRest = true)
{
    std::string out;
    size_t page = 0;
    forEachOggPage(bytes, [&](ogg_page& visited) {
        if (page == index)
            out += edit(visited);
        else if (page < index || keepRest)
            out += oggPageBytes(visited);
        ++page;
    });
    EXPECT_GT(page, index) << "the file has no page " << index;
    return out;
}

// The Ogg bytes with one byte in the middle of the body of page `index` changed, its checksum left as it was:
// the decoder drops the page.
inline std::string withPageChanged(const std::string& bytes, size_t index)
{
    return withPageEdited(bytes, index, [](ogg_page& page) {
        if (page.body_len > 0)
            page.body[page.body_len / 2] ^= 0x5a;
        return oggPageBytes(page);
    });
}

// The Ogg bytes without page `index`.
inline std::string withPageLeftOut(const std::string& bytes, size_t index)
{
    return withPageEdited(bytes, index, [](ogg_page&) { return std::string(); });
}

// The Ogg bytes cut in the middle of page `index`.
inline std::string cutInPage(const std::string& bytes, size_t index)
{
    return withPageEdited(
        bytes, index,
        [](ogg_page& page) {
            const std::string whole = oggPageBytes(page);
            return whole.substr(0, whole.size() / 2);
        },
        false);
}

// The bytes of an Ogg file with the granule position of its last page set to `frames`. The decoder takes
// that position for the file's length, though the pages before it carry more audio.
inline std::string withLastGranule(const std::string& bytes, int64_t frames)
{
    std::string out;
    bool changed = false;
    forEachOggPage(bytes, [&](ogg_page& page) {
        if (ogg_page_eos(&page)) {
            // Bytes 6 to 13 of the header: the granule position, little-endian.
            for (int i = 0; i < 8; ++i)
                page.header[6 + i] = static_cast<unsigned char>(static_cast<uint64_t>(frames) >> (8 * i));
            ogg_page_checksum_set(&page);
            changed = true;
        }
        out += oggPageBytes(page);
    });
    EXPECT_TRUE(changed) << "the file has no last page";
    return out;
}

// The pages of an Ogg Vorbis file paged again with `packetsPerPage` audio packets a page (the encoder fills
// pages of about 4 KiB, a single one for a short tone).
inline std::vector<std::string> oggVorbisPagedAgain(const std::string& bytes, int packetsPerPage)
{
    struct Packet
    {
        std::vector<unsigned char> data;
        int64_t granule = -1;
        bool endOfStream = false;
    };
    std::vector<Packet> packets;
    int serial = 0;
    ogg_stream_state in;
    bool started = false;
    forEachOggPage(bytes, [&](ogg_page& page) {
        if (!started) {
            serial = ogg_page_serialno(&page);
            ogg_stream_init(&in, serial);
            started = true;
        }
        ogg_stream_pagein(&in, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&in, &packet) == 1)
            packets.push_back({{packet.packet, packet.packet + packet.bytes}, packet.granulepos, packet.e_o_s != 0});
    });
    if (started)
        ogg_stream_clear(&in);
    const auto asOggPacket = [&](size_t index) {
        Packet& packet = packets[index];
        ogg_packet out{};
        out.packet = packet.data.data();
        out.bytes = static_cast<long>(packet.data.size());
        out.b_o_s = index == 0;
        out.e_o_s = packet.endOfStream;
        out.granulepos = packet.granule;
        out.packetno = static_cast<ogg_int64_t>(index);
        return out;
    };

    // Only the last packet of each page carried a granule position: the others get theirs from the block
    // sizes, each packet completing half of the block before it and half of its own.
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    long previousBlock = 0;
    int64_t granule = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        ogg_packet packet = asOggPacket(i);
        if (i < 3) {
            packets[i].granule = 0;
            EXPECT_EQ(vorbis_synthesis_headerin(&info, &comment, &packet), 0) << "header packet " << i;
            continue;
        }
        const long block = vorbis_packet_blocksize(&info, &packet);
        if (previousBlock > 0)
            granule += (previousBlock + block) / 4;
        previousBlock = block;
        // The encoder's own positions stand (the last one cuts the final block).
        if (packets[i].granule < 0)
            packets[i].granule = granule;
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);

    // The identification header alone on the first page and the other two on the second, as the format asks.
    ogg_stream_state out;
    ogg_stream_init(&out, serial);
    std::vector<std::string> pages;
    for (size_t i = 0; i < packets.size(); ++i) {
        ogg_packet packet = asOggPacket(i);
        ogg_stream_packetin(&out, &packet);
        const bool pageEnds = i == 0 || i == 2 || (i > 2 && (i - 2) % packetsPerPage == 0) || i + 1 == packets.size();
        ogg_page page;
        while (pageEnds && ogg_stream_flush(&out, &page) != 0)
            pages.push_back(oggPageBytes(page));
    }
    ogg_stream_clear(&out);
    return pages;
}

// The bytes of an Ogg Vorbis file paged again with `packetsPerPage` audio packets a page, with its middle audio
// page left out.
inline std::string withMiddlePageLeftOut(const std::string& bytes, int packetsPerPage = 4)
{
    const std::vector<std::string> pages = oggVorbisPagedAgain(bytes, packetsPerPage);
    EXPECT_GE(pages.size(), 5u) << "too few audio pages to leave out a middle one";
    const size_t leftOut = 2 + (pages.size() - 2) / 2;
    std::string result;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i != leftOut)
            result += pages[i];
    }
    return result;
}

// The bytes of the tone's file, written first if need be.
inline std::string toneBytes(const ToneSpec& spec)
{
    ToneLibrary::instance().make(spec);
    std::ifstream in(ToneLibrary::instance().folder() / spec.fileName(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The tone's bytes changed by `damage`, written into `folder` as `name`; returns its resource path.
inline std::string damagedTone(const std::filesystem::path& folder, const ToneSpec& spec, const std::string& name,
                               const std::function<std::string(const std::string&)>& damage)
{
    std::ofstream(folder / name, std::ios::binary) << damage(toneBytes(spec));
    return "/" + name;
}

// A tone copied into `folder` with its last page declaring `frames` frames; returns its resource path.
inline std::string understatedTone(const std::filesystem::path& folder, const ToneSpec& spec, int64_t frames)
{
    return damagedTone(folder, spec, "understated_" + spec.fileName(),
                       [frames](const std::string& bytes) { return withLastGranule(bytes, frames); });
}

// A tone copied into `folder` with a middle page left out and, when `lastFrames` is given, its last page
// declaring that many frames; returns its resource path.
inline std::string toneWithHole(const std::filesystem::path& folder, const ToneSpec& spec,
                                std::optional<int64_t> lastFrames = std::nullopt)
{
    const std::string name = (lastFrames ? "understated_holed_" : "holed_") + spec.fileName();
    return damagedTone(folder, spec, name, [lastFrames](const std::string& bytes) {
        const std::string holed = withMiddlePageLeftOut(bytes);
        return lastFrames ? withLastGranule(holed, *lastFrames) : holed;
    });
}

// A damaged file the tests play every way, and what is wrong with it.
struct DamagedTone
{
    const char* damage;
    std::string path;
};

// The tone with a middle page left out, alone and with its last page declaring 1,000 frames.
inline std::vector<DamagedTone> tonesWithHoles(const std::filesystem::path& folder, const ToneSpec& spec)
{
    return {{"a page missing", toneWithHole(folder, spec)},
            {"a page missing and the last page claiming 1,000 frames", toneWithHole(folder, spec, 1000)}};
}

// What a stream of the file plays from where the file stands: the pieces a stream that does not loop
// takes, up to the one that ends the file.
inline std::vector<char> streamedSamples(const SoundFilePtr& file)
{
    StreamFeed feed(file, false);
    std::vector<char> samples;
    while (std::optional<StreamFill> fill = feed.take()) {
        samples.insert(samples.end(), fill->data.data(), fill->data.data() + fill->bytes);
        if (fill->endOfFile)
            break;
    }
    return samples;
}
