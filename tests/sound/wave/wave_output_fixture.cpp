/*
 * Sets up, at static initialisation, a per-process scratch folder and an OpenAL Soft configuration
 * that sends all mixing to one WAV file, then reads that file back for measurement.
 * makeWaveOutputFiles writes the configuration and sets ALSOFT_DRIVERS and ALSOFT_CONF before any
 * OpenAL call, and g_waveOutputFolder holds the paths and removes the folder at exit. readMixSoFar
 * walks the RIFF chunks, tolerating placeholder sizes, and keeps only the left channel as floats.
 * WaveMix measures level (rms), the power of one frequency (goertzel) and where sound starts
 * (onset). The test helpers poll g_clock and g_sounds in real time, and closeAndReadMix terminates
 * the sound manager so the writer completes the file first.
 */
#include "sound/wave/wave_output_fixture.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/clock.h"

namespace {

WaveOutputFiles makeWaveOutputFiles()
{
    WaveOutputFiles files;
    // The process id in the folder name keeps test programs running at the same time from sharing
    // one WAV file.
    files.folder = std::filesystem::temp_directory_path() / ("morlixa-wave." + std::to_string(getpid()));
    files.config = files.folder / "alsoft.conf";
    files.outputFolder = files.folder / "out";
    files.wav = files.outputFolder / "mix.wav";
    std::filesystem::create_directories(files.outputFolder);
    std::ofstream(files.config) << "[general]\nfrequency = 48000\nchannels = stereo\nsample-type = int16\n"
                                << "[wave]\nfile = " << files.wav.string() << "\n";
    // Read by OpenAL on its first device call, which comes later than this.
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", files.config.string().c_str(), 1);
    return files;
}

// Made at static initialisation, before any test touches OpenAL; removed at exit.
struct WaveOutputFolder
{
    WaveOutputFiles files = makeWaveOutputFiles();
    ~WaveOutputFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(files.folder, ignored);
    }
};
const WaveOutputFolder g_waveOutputFolder;

uint32_t readLittle32(const char* bytes)
{
    uint32_t value = 0;
    // memcpy reads from any byte offset within the string, with no alignment required.
    std::memcpy(&value, bytes, 4);
    return value;
}

uint16_t readLittle16(const char* bytes)
{
    uint16_t value = 0;
    std::memcpy(&value, bytes, 2);
    return value;
}

} // namespace

const WaveOutputFiles& WaveOutputFiles::instance() { return g_waveOutputFolder.files; }

double WaveMix::rms(size_t first, size_t count) const
{
    // Clamps the window to the samples held: with 1000 samples, first 900 and count 200 it
    // averages 100 samples; a window starting past the end gives 0.
    const size_t last = std::min(left.size(), first + count);
    if (last <= first)
        return 0.0;
    double sum = 0.0;
    for (size_t i = first; i < last; ++i)
        sum += static_cast<double>(left[i]) * left[i];
    return std::sqrt(sum / static_cast<double>(last - first));
}

double WaveMix::goertzel(double hz, size_t first, size_t count) const
{
    const size_t last = std::min(left.size(), first + count);
    if (last <= first)
        return 0.0;
    // 2·cos(2π·hz/rate): for 440 Hz at 48000 Hz about 2·cos(0.0576) ≈ 1.9967.
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (size_t i = first; i < last; ++i) {
        const double current = left[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // Squared magnitude of the bin; a sine of amplitude a over n samples gives about (a·n/2)², so
    // dividing by n² leaves a²/4 whatever the window length.
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    const double n = static_cast<double>(last - first);
    return power / (n * n);
}

size_t WaveMix::onset(double threshold) const
{
    // At 48 kHz a window is 480 frames and the step 240, so windows overlap by half and the onset
    // is found to within 5 ms.
    const size_t window = frames(10);
    for (size_t start = 0; start + window <= left.size(); start += window / 2) {
        if (rms(start, window) > threshold)
            return start;
    }
    return std::string::npos;
}

bool WaveOutputTest::pollRealTimeUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // The clock is updated before each poll so the sound manager works with the time just
        // read; the 5 ms sleep lets the writer run between polls.
        g_clock.update();
        g_sounds.poll();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void WaveOutputTest::pollRealTimeFor(int millis)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    // pollRealTimeUntil gives up after 30 s, so longer durations stop there.
    pollRealTimeUntil([end] { return std::chrono::steady_clock::now() >= end; });
}

WaveMix WaveOutputTest::closeAndReadMix()
{
    // Terminating closes the device, which makes the wave writer fill in its chunk sizes.
    g_sounds.terminate();
    return readMixSoFar();
}

WaveMix WaveOutputTest::readMixSoFar()
{
    // Until the device closes the chunk sizes are placeholders: the data chunk ends with the file.
    std::ifstream in(WaveOutputFiles::instance().wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WaveMix mix;
    // At least 12 bytes: "RIFF" at 0, the file size at 4, "WAVE" at 8.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        throw std::runtime_error("the wave writer's file is not a WAV file");
    int bits = 0;
    size_t offset = 12;
    // Each chunk is an 8-byte header (four-byte id, 32-bit size) followed by its body.
    while (offset + 8 <= bytes.size()) {
        const std::string id = bytes.substr(offset, 4);
        const uint32_t size = readLittle32(bytes.data() + offset + 4);
        const size_t body = offset + 8;
        // In the fmt body the channel count sits at +2, the rate at +4 and the bits per sample at
        // +14.
        if (id == "fmt " && body + 16 <= bytes.size()) {
            mix.channels = readLittle16(bytes.data() + body + 2);
            mix.rate = static_cast<int>(readLittle32(bytes.data() + body + 4));
            bits = readLittle16(bytes.data() + body + 14);
        } else if (id == "data") {
            // A data chunk met before any fmt chunk leaves bits at 0 and throws.
            if (bits != 16 || mix.channels < 1)
                throw std::runtime_error("the wave writer did not write 16-bit samples");
            const size_t frameBytes = static_cast<size_t>(mix.channels) * 2;
            // A placeholder size may exceed what is written, so only the bytes present count;
            // stereo with 10 bytes available gives 2 frames, dropping the partial one.
            const size_t available = std::min<size_t>(size, bytes.size() - body);
            for (size_t frame = 0; frame + 1 <= available / frameBytes; ++frame) {
                // The first sample of each frame is the left channel; dividing by 32768 maps
                // -32768..32767 into -1..1.
                const auto sample = static_cast<int16_t>(readLittle16(bytes.data() + body + frame * frameBytes));
                mix.left.push_back(static_cast<float>(sample) / 32768.0f);
            }
            break;
        }
        // Chunk bodies are padded to an even length: a size of 13 advances 8 + 13 + 1 bytes.
        offset = body + size + (size & 1);
    }
    return mix;
}
