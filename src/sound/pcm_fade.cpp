/*
 * Turns a fade length into a frame count and scales decoded 8- or 16-bit PCM in place along a
 * linear ramp. applyFadeInRamp takes the ramp position of the buffer's first frame from its
 * caller, so a ramp spread over several buffers goes on where the last one stopped, adding each
 * returned frame count to firstFrame.
 */
#include "sound/pcm_fade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Channels and bytes per sample of one frame; all zero for a format the fade cannot scale.
struct PcmLayout
{
    int channels = 0;
    int bytesPerSample = 0;
};

PcmLayout pcmLayoutOf(ALenum format)
{
    switch (format) {
        case AL_FORMAT_MONO8: return {1, 1};
        case AL_FORMAT_MONO16: return {1, 2};
        case AL_FORMAT_STEREO8: return {2, 1};
        case AL_FORMAT_STEREO16: return {2, 2};
        // Any other format, float or multichannel, gives {0, 0}, which applyFadeInRamp treats as
        // no frames.
        default: return {};
    }
}

// 8-bit PCM is unsigned around 128; 16-bit is signed, read through memcpy as the bytes need not be aligned.
void scaleSample(char* sample, int bytesPerSample, double level)
{
    if (bytesPerSample == 1) {
        // A level of 0 turns any 8-bit sample into 128, the silent midpoint.
        const int centred = static_cast<int>(static_cast<unsigned char>(*sample)) - 128;
        *sample = static_cast<char>(static_cast<unsigned char>(128 + std::lround(centred * level)));
        return;
    }
    int16_t value = 0;
    std::memcpy(&value, sample, sizeof value);
    // The level stays below 1 in a ramp, so the product never leaves the int16 range.
    value = static_cast<int16_t>(std::lround(value * level));
    std::memcpy(sample, &value, sizeof value);
}

} // namespace

uint64_t fadeRampFrames(float seconds, int rate)
{
    // A day of samples is far past any fade, and keeps the product clear of overflow.
    constexpr double LongestRampSeconds = 86400.0;
    // Written as !(seconds > 0) so a NaN also gives 0.
    if (!(seconds > 0.0f) || rate <= 0)
        return 0;
    // For example 0.5 seconds at 44100 gives 22050 frames; the cap keeps even INT_MAX frames a
    // second within a uint64_t.
    const double frames = std::min(static_cast<double>(seconds), LongestRampSeconds) * rate;
    return static_cast<uint64_t>(std::llround(frames));
}

uint64_t applyFadeInRamp(char* data, int bytes, ALenum format, uint64_t firstFrame, uint64_t rampFrames)
{
    const PcmLayout layout = pcmLayoutOf(format);
    if (layout.channels == 0 || bytes <= 0)
        return 0;
    const int frameBytes = layout.channels * layout.bytesPerSample;
    // A trailing partial frame is dropped: 10 bytes of 16-bit stereo give 2 frames and leave 2
    // bytes unscaled.
    const uint64_t frames = static_cast<uint64_t>(bytes / frameBytes);
    // The whole buffer lies past the ramp, so it plays at full level.
    if (firstFrame >= rampFrames)
        return frames;
    // For example rampFrames 100, firstFrame 40 and 80 frames: 60 frames are scaled, at levels
    // 0.40 to 0.99, the last 20 are left, and 80 is returned.
    const uint64_t ramped = std::min(frames, rampFrames - firstFrame);
    for (uint64_t frame = 0; frame < ramped; ++frame) {
        const double level = static_cast<double>(firstFrame + frame) / static_cast<double>(rampFrames);
        char* samples = data + frame * static_cast<uint64_t>(frameBytes);
        for (int channel = 0; channel < layout.channels; ++channel)
            scaleSample(samples + channel * layout.bytesPerSample, layout.bytesPerSample, level);
    }
    return frames;
}
