// Writes a sine tone as an Ogg Vorbis file: the sounds the sound tests and benchmarks play.
#pragma once

#include <cstdint>
#include <filesystem>

struct ToneOptions
{
    std::filesystem::path out;
    double hz = 440.0;
    // Sample frames of the decoded file (each frame one sample per channel).
    uint32_t frames = 0;
    uint32_t rate = 22050;
    uint32_t channels = 1; // 1 to 8, each the same tone
    double amplitude = 0.5;
};

// The decoded file holds exactly options.frames frames. Throws std::runtime_error when the encoder refuses
// the options or the file cannot be written.
void writeTone(const ToneOptions& options);
