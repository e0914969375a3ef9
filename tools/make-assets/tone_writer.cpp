/*
 * Encodes a sine tone to an Ogg Vorbis file with libvorbis. VorbisEncoder owns the library state
 * and clears it on any exit, including a throw. writeTone checks the channel count, sets up a VBR
 * encoder, and writes the three header packets on pages of their own. It then feeds the tone in
 * blocks of ToneBlockFrames, draining finished blocks into packets and pages after each, and marks
 * the end with a zero-length write until the end-of-stream page has been written.
 */
#include "tone_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>

#include <vorbis/vorbisenc.h>

namespace {

// Frames handed to the encoder per analysis call.
constexpr uint32_t ToneBlockFrames = 1024;

// The encoder's state, cleared in the reverse order of its set-up whatever happens.
struct VorbisEncoder
{
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    bool analysing = false;

    // Info and comment are set up at construction so the destructor can always clear them.
    VorbisEncoder() { vorbis_info_init(&info); vorbis_comment_init(&comment); }
    ~VorbisEncoder()
    {
        // Set only once the analysis state, block and stream are all set up, so the destructor
        // clears those only then, in reverse order.
        if (analysing) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;
};

void writePage(std::ofstream& out, const ogg_page& page)
{
    out.write(reinterpret_cast<const char*>(page.header), page.header_len);
    out.write(reinterpret_cast<const char*>(page.body), page.body_len);
}

} // namespace

void writeTone(const ToneOptions& options)
{
    if (options.channels < 1 || options.channels > 8)
        throw std::runtime_error("a tone has 1 to 8 channels, not " + std::to_string(options.channels));
    VorbisEncoder encoder;
    // Variable bit rate at quality 0.4; a non-zero return means the rate and channel count are
    // refused, though the message names only the rate.
    if (vorbis_encode_init_vbr(&encoder.info, static_cast<long>(options.channels), static_cast<long>(options.rate),
                               0.4f) != 0)
        throw std::runtime_error("the Vorbis encoder refuses a rate of " + std::to_string(options.rate));
    vorbis_comment_add_tag(&encoder.comment, "ENCODER", "make-assets");
    vorbis_analysis_init(&encoder.dsp, &encoder.info);
    vorbis_block_init(&encoder.dsp, &encoder.block);
    ogg_stream_init(&encoder.stream, 1);
    encoder.analysing = true;

    std::ofstream out(options.out, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + options.out.string());

    ogg_packet header{};
    ogg_packet commentHeader{};
    ogg_packet codeHeader{};
    vorbis_analysis_headerout(&encoder.dsp, &encoder.comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&encoder.stream, &header);
    ogg_stream_packetin(&encoder.stream, &commentHeader);
    ogg_stream_packetin(&encoder.stream, &codeHeader);
    ogg_page page{};
    // Flushing puts the headers on their own pages before any audio page.
    while (ogg_stream_flush(&encoder.stream, &page) != 0)
        writePage(out, page);

    // Phase step per frame: 440 Hz at 22050 frames a second is about 0.1254 radians.
    const double step = 2.0 * std::numbers::pi * options.hz / options.rate;
    uint32_t written = 0;
    bool ended = false;
    while (!ended) {
        // Written never passes frames, so the subtraction cannot wrap; with frames 0 the first
        // pass already ends the stream.
        const uint32_t count = std::min(ToneBlockFrames, options.frames - written);
        if (count == 0) {
            // Zero frames mark the end: the last page's position then trims the decoded length to the total.
            vorbis_analysis_wrote(&encoder.dsp, 0);
        } else {
            float** channels = vorbis_analysis_buffer(&encoder.dsp, static_cast<int>(count));
            for (uint32_t i = 0; i < count; ++i) {
                // Computed from the absolute frame number, so the sine runs on smoothly across
                // block borders; every channel gets the same sample.
                const auto sample = static_cast<float>(options.amplitude * std::sin(step * (written + i)));
                for (uint32_t c = 0; c < options.channels; ++c)
                    channels[c][i] = sample;
            }
            vorbis_analysis_wrote(&encoder.dsp, static_cast<int>(count));
            written += count;
        }
        // Each finished block goes through analysis and bitrate management, and every packet ready
        // is put into the stream and paged out at once.
        while (vorbis_analysis_blockout(&encoder.dsp, &encoder.block) == 1) {
            vorbis_analysis(&encoder.block, nullptr);
            vorbis_bitrate_addblock(&encoder.block);
            ogg_packet packet{};
            while (vorbis_bitrate_flushpacket(&encoder.dsp, &packet) == 1) {
                ogg_stream_packetin(&encoder.stream, &packet);
                while (ogg_stream_pageout(&encoder.stream, &page) != 0) {
                    writePage(out, page);
                    // The loop ends only once the end-of-stream page is out, so every page reaches
                    // the file.
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
    }
    if (!out.flush())
        throw std::runtime_error("cannot write " + options.out.string());
}
