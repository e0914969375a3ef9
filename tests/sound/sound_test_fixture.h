// The sound manager `g_sounds` on a fresh work directory, opened on OpenAL Soft's default device (the null
// output under CTest), with sine tones written by make-assets in a search path shared by the program's tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/resource_manager.h"
#include "core/work_dir_fixture.h"
#include "sound/sound_manager.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

// One tone file: the make-assets options that write it.
struct ToneSpec
{
    double hz = 440.0;
    uint32_t frames = 22050;
    uint32_t rate = 22050;
    uint32_t channels = 1;
    double amplitude = 0.5;

    std::string fileName() const
    {
        return fmt::format("tone_{}_{}_{}_{}_{}.ogg", hz, frames, rate, channels, amplitude);
    }
};

// The folder of the program's tone files; each tone is written once, on first use.
class ToneLibrary
{
public:
    static ToneLibrary& instance()
    {
        static ToneLibrary library;
        return library;
    }

    const std::filesystem::path& folder() const { return m_dir.path(); }

    // The tone's virtual path ("/<file>") once the folder is a search path.
    std::string make(const ToneSpec& tone)
    {
        const std::string name = tone.fileName();
        const std::filesystem::path file = m_dir.path() / name;
        if (!std::filesystem::exists(file)) {
            ChildProcess writer(MAKE_ASSETS_BINARY,
                                {"--sound", file.string(), "--hz", fmt::format("{}", tone.hz), "--frames",
                                 std::to_string(tone.frames), "--rate", std::to_string(tone.rate), "--channels",
                                 std::to_string(tone.channels), "--amplitude", fmt::format("{}", tone.amplitude)},
                                {});
            const auto status = writer.wait(std::chrono::seconds(60));
            EXPECT_EQ(status, 0) << writer.err();
        }
        return "/" + name;
    }

private:
    TempDir m_dir;
};

// The pinned clock moves only forward, across the tests of the program too.
inline void advanceClock(int64_t millis) { g_clock.setMicros(g_clock.micros() + millis * 1000); }

// g_sounds opened on the default device with the tones as a search path; after the work directory is set up.
inline void startSoundsForTest(std::function<void()> collector)
{
    ASSERT_TRUE(g_resources.addSearchPath(ToneLibrary::instance().folder().string(), false));
    g_sounds.setAlcFunctions({});
    g_sounds.setGarbageCollector(std::move(collector));
    g_sounds.setAudioEnabled(true);
    // With no device open this names the default device and opens it.
    g_sounds.setAudioDevice("auto");
    advanceClock(SoundManager::PollIntervalMillis);
}

inline void stopSoundsForTest()
{
    g_sounds.terminate();
    g_sounds.setAlcFunctions({});
    g_sounds.setGarbageCollector({});
    g_resources.removeSearchPath(ToneLibrary::instance().folder().string());
}

class SoundTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        WorkDirTest::SetUp();
        startSoundsForTest([this] { ++collections; });
    }

    void TearDown() override
    {
        stopSoundsForTest();
        WorkDirTest::TearDown();
    }

    static std::string tone(const ToneSpec& spec = {}) { return ToneLibrary::instance().make(spec); }

    // A poll that does its work: the clock first moves a whole interval on. The decoding thread has made
    // what the streams want first, as it has on a machine that keeps up.
    static void workingPoll()
    {
        g_sounds.waitForStreamDecoding();
        advanceClock(SoundManager::PollIntervalMillis);
        g_sounds.poll();
    }

    // Polls (each a working one) until the condition holds; false after 30 s of real time.
    static bool pollUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            workingPoll();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    int collections = 0;
};

// The manager on an OpenAL loopback device: nothing plays until render() mixes the next samples, so the
// tests decide exactly how much audio passes between polls.
class LoopbackSoundTest : public SoundTest
{
protected:
    static constexpr int LoopbackRate = 48000;

    void SetUp() override
    {
        SoundTest::SetUp();
        g_sounds.terminate();
        g_sounds.setAudioEnabled(true);
        const auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        m_renderSamples =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        ASSERT_NE(openLoopback, nullptr);
        ASSERT_NE(m_renderSamples, nullptr);
        ALCdevice* device = openLoopback(nullptr);
        ASSERT_NE(device, nullptr);
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, LoopbackRate, 0};
        g_sounds.openDevice(device, attributes);
        ASSERT_TRUE(g_sounds.isAudioEnabled());
    }

    // Mixes the next frames (interleaved stereo) and appends them to `mixed`.
    void render(int frames)
    {
        const size_t start = mixed.size();
        mixed.resize(start + static_cast<size_t>(frames) * 2);
        m_renderSamples(g_sounds.getDevice(), mixed.data() + start, frames);
    }

    // Mixes `millis` of audio in 1,024-frame blocks with a working poll every 100 ms of audio.
    void playFor(int millis)
    {
        int framesLeft = LoopbackRate / 1000 * millis;
        while (framesLeft > 0) {
            const int block = std::min(1024, framesLeft);
            render(block);
            framesLeft -= block;
            m_framesSincePoll += block;
            if (m_framesSincePoll >= LoopbackRate / 10) {
                m_framesSincePoll -= LoopbackRate / 10;
                workingPoll();
            }
        }
    }

    // Root mean square of the left channel over [fromMillis, toMillis) of everything mixed so far.
    double rms(int fromMillis, int toMillis) const
    {
        const size_t first = static_cast<size_t>(fromMillis) * LoopbackRate / 1000;
        const size_t last = std::min(mixed.size() / 2, static_cast<size_t>(toMillis) * LoopbackRate / 1000);
        if (last <= first)
            return 0.0;
        double sum = 0.0;
        for (size_t i = first; i < last; ++i) {
            const double sample = mixed[i * 2] / 32768.0;
            sum += sample * sample;
        }
        return std::sqrt(sum / static_cast<double>(last - first));
    }

    int mixedMillis() const { return static_cast<int>(mixed.size() / 2 * 1000 / LoopbackRate); }

    // Plays the source alone and mixes `millis` of it.
    std::vector<int16_t> mixedPlay(const SoundSourcePtr& source, int millis)
    {
        mixed.clear();
        source->play();
        EXPECT_TRUE(source->isPlaying());
        render(LoopbackRate / 1000 * millis);
        source->stop();
        return mixed;
    }

    // The output is dithered, each sample by up to 1.5 steps either way: two mixes of the same samples differ
    // by no more than 2 steps anywhere.
    static int largestDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
    {
        EXPECT_EQ(a.size(), b.size());
        int largest = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            largest = std::max(largest, std::abs(a[i] - b[i]));
        return largest;
    }

    std::vector<int16_t> mixed;

private:
    LPALCRENDERSAMPLESSOFT m_renderSamples = nullptr;
    int m_framesSincePoll = 0;
};
