/*
 * Checks applyFadeInRamp and fadeRampFrames. applyFadeInRamp scales the whole frames of a PCM
 * buffer in place by their place in a fade-in ramp and returns how many whole frames it walked.
 * Its start-frame argument lets one ramp run on across several buffers. fadeRampFrames turns a
 * length in seconds and a sample rate into a frame count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <AL/alext.h>

#include "sound/pcm_fade.h"

namespace {

// Copies the samples' bytes as they lie in memory, so the buffer is in the host's byte order.
std::vector<char> pcm16(const std::vector<int16_t>& samples)
{
    std::vector<char> bytes(samples.size() * sizeof(int16_t));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Reads back only whole 16-bit samples; a trailing odd byte is dropped.
std::vector<int16_t> samples16(const std::vector<char>& bytes)
{
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

} // namespace

TEST(PcmFadeIn, EachFrameGetsTheLevelOfItsPlaceInTheRamp)
{
    // Stereo 16-bit, a ramp of four frames: both channels of a frame share its level; frames past the ramp
    // keep their samples.
    std::vector<char> stereo = pcm16({1000, -1000, 1000, -1000, 1000, -1000, 1000, -1000, 1000, -1000, 1000, -1000});
    // Frame i of the four-frame ramp gets level i/4: 0, 250, 500, 750. Frames 4 and 5 stay at
    // 1000. The return is 6 because every whole frame is counted, not only the four inside the
    // ramp.
    EXPECT_EQ(applyFadeInRamp(stereo.data(), static_cast<int>(stereo.size()), AL_FORMAT_STEREO16, 0, 4), 6u);
    EXPECT_EQ(samples16(stereo),
              (std::vector<int16_t>{0, 0, 250, -250, 500, -500, 750, -750, 1000, -1000, 1000, -1000}));

    // Mono 8-bit is unsigned around 128.
    std::vector<char> mono = {char(228), char(228), char(28), char(228)};
    // 228 lies 100 above the midpoint 128. Frame 0 at level 0 gives 128, and frame 1 at level 1/2
    // gives 178. Frames 2 and 3 lie past the two-frame ramp and keep 28 and 228.
    EXPECT_EQ(applyFadeInRamp(mono.data(), 4, AL_FORMAT_MONO8, 0, 2), 4u);
    EXPECT_EQ(mono, (std::vector<char>{char(128), char(178), char(28), char(228)}));
}

TEST(PcmFadeIn, ARampSplitOverFillsMatchesOneRampInOneFill)
{
    const std::vector<int16_t> tone = {3000, -3000, 2000, -2000, 1000, 32767, -32768, 500, 400, 300};
    std::vector<char> whole = pcm16(tone);
    // The reference is all ten samples in one call, so the last two lie past the eight-frame ramp.
    applyFadeInRamp(whole.data(), static_cast<int>(whole.size()), AL_FORMAT_MONO16, 0, 8);

    std::vector<char> first = pcm16({tone.begin(), tone.begin() + 3});
    std::vector<char> rest = pcm16({tone.begin() + 3, tone.end()});
    // The first call covers frames 0 to 2 and returns 3. Passing 3 as the start frame makes the
    // second call carry on the ramp instead of starting it again at level 0.
    const uint64_t written = applyFadeInRamp(first.data(), static_cast<int>(first.size()), AL_FORMAT_MONO16, 0, 8);
    applyFadeInRamp(rest.data(), static_cast<int>(rest.size()), AL_FORMAT_MONO16, written, 8);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(samples16(first), samples16(whole));
}

TEST(PcmFadeIn, OnlyWholeFramesOfAKnownFormatChange)
{
    // Five bytes of stereo 16-bit hold one whole frame; the odd byte stays.
    std::vector<char> partial = {10, 20, 30, 40, 50};
    // A stereo 16-bit frame is four bytes, so five bytes hold one frame. That frame is at level 0,
    // which zeroes its bytes.
    EXPECT_EQ(applyFadeInRamp(partial.data(), 5, AL_FORMAT_STEREO16, 0, 10), 1u);
    EXPECT_EQ(partial[4], 50);
    EXPECT_EQ(partial[0], 0);

    std::vector<char> unknown = {10, 20, 30, 40};
    // A float format is not one it handles: the bytes are left unchanged and zero frames are
    // reported.
    EXPECT_EQ(applyFadeInRamp(unknown.data(), 4, AL_FORMAT_MONO_FLOAT32, 0, 10), 0u);
    EXPECT_EQ(unknown, (std::vector<char>{10, 20, 30, 40}));
    // A negative length counts as no bytes at all.
    EXPECT_EQ(applyFadeInRamp(unknown.data(), -4, AL_FORMAT_MONO8, 0, 10), 0u);
}

TEST(PcmFadeIn, RampLengthsAreBoundedFrameCounts)
{
    struct Case
    {
        float seconds;
        int rate;
        uint64_t frames;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // 1 s at 48,000 Hz gives 48,000 frames and 0.5 s at 22,050 Hz gives 11,025. Zero, negative or
    // NaN seconds, and a zero rate, give 0. Infinite seconds are capped at one day of frames,
    // 86,400 × 48,000.
    for (const Case& c : {Case{1.0f, 48000, 48000}, Case{0.5f, 22050, 11025}, Case{0.0f, 48000, 0},
                          Case{-1.0f, 48000, 0}, Case{std::nanf(""), 48000, 0}, Case{1.0f, 0, 0},
                          Case{infinity, 48000, 86400ull * 48000}}) {
        EXPECT_EQ(fadeRampFrames(c.seconds, c.rate), c.frames) << c.seconds << " s at " << c.rate;
    }
}
