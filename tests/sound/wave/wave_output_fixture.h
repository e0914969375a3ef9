// The sound manager on OpenAL Soft's wave writer: every mixed sample goes, in real time, to one scratch WAV
// file, complete once the device closes. The program points OpenAL at its own configuration before the
// library reads it (at static initialisation), so this fixture has a test program of its own.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "sound/sound_test_fixture.h"

// The scratch folder, the configuration and the WAV file of this process.
struct WaveOutputFiles
{
    std::filesystem::path folder;
    std::filesystem::path config;
    std::filesystem::path outputFolder;
    std::filesystem::path wav;

    static const WaveOutputFiles& instance();
};

// Mixed samples of the wave file, left channel as floats in -1..1.
struct WaveMix
{
    int rate = 0;
    int channels = 0;
    std::vector<float> left;

    double rms(size_t first, size_t count) const;
    // Power of one frequency over [first, first + count), by Goertzel's recurrence, normalised so that a full
    // sine of amplitude a gives about a * a / 4.
    double goertzel(double hz, size_t first, size_t count) const;
    // The first frame from which 10 ms windows carry sound (RMS above the threshold); npos when none.
    size_t onset(double threshold = 0.01) const;
    size_t frames(int millis) const { return static_cast<size_t>(rate) * static_cast<size_t>(millis) / 1000; }
};

class WaveOutputTest : public SoundTest
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(WaveOutputFiles::instance().outputFolder);
        SoundTest::SetUp();
    }

    // Polls with the real clock until the condition holds (false after 30 s).
    static bool pollRealTimeUntil(const std::function<bool()>& condition);
    // Polls with the real clock for this long.
    static void pollRealTimeFor(int millis);
    // Reads what the writer has written so far; the device stays open.
    static WaveMix readMixSoFar();
    // Closes the device, which completes the file, and reads it.
    WaveMix closeAndReadMix();
};
