// Mixing one second of 64 sounds (48 cached, 16 streamed) through g_sounds on a loopback device, against
// the same sounds played with bare OpenAL calls, streams decoded with ov_fopen and ov_read into four
// 102,400-byte buffers. Both render in 1,024-frame blocks and serve their streams every 100 ms of audio.
// Counter "underruns": streams of the manager that ran dry (0 expected).
// Many looping streams polled as the logic loop does (256 against 64), and one server message of 10,000 game
// sounds against one of 100, with the memory it costs.
// The ambience around a walking player among 400 counted items of 20 streams: one step (kept up to date
// tile by tile) against a full rebuild at the same place, and a rebuild whose stream reaches 4,000,000,000
// tiles against the plain rebuild. Counter "tiles_recomputed": tiles a step computed.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <unordered_map>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "against_reference.h"
#include "core/clock.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "sound/fake_sound_world.h"
#include "sound/sound_manager.h"
#include "sounds.pb.h"

namespace {

constexpr int MixRate = 48000;
constexpr int BlockFrames = 1024;
constexpr int PollFrames = MixRate / 10;
constexpr int CachedSounds = 48;
constexpr int StreamedSounds = 16;
constexpr int FragmentBytes = 102400;

const ALCint LoopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT, ALC_FREQUENCY, MixRate, 0};

void runOrThrow(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// The two loopback devices, the tone files and the reference's cached buffers, made once.
struct MixScene
{
    std::filesystem::path folder;
    std::vector<std::string> cachedFiles;   // virtual paths
    std::vector<std::string> streamedFiles; // virtual paths
    LPALCLOOPBACKOPENDEVICESOFT openLoopback = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    ALCdevice* managerDevice = nullptr;
    ALCdevice* referenceDevice = nullptr;
    ALCcontext* referenceContext = nullptr;
    std::vector<ALuint> referenceBuffers;
    std::vector<int16_t> block = std::vector<int16_t>(BlockFrames * 2);
    std::vector<char> fragment = std::vector<char>(FragmentBytes);

    MixScene()
    {
        folder = std::filesystem::temp_directory_path() / ("morlixa-sound-bench." + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // Cached: 20,000 stereo frames (80,000 bytes); streamed: 4 s of stereo.
        for (int i = 0; i < CachedSounds + StreamedSounds; ++i) {
            const bool cached = i < CachedSounds;
            const std::string name = "tone" + std::to_string(i) + ".ogg";
            runOrThrow(std::string(MAKE_ASSETS_BINARY) + " --sound " + (folder / name).string() + " --hz " +
                       std::to_string(200 + 10 * i) + " --frames " + (cached ? "20000" : "192000") +
                       " --rate 48000 --channels 2 --amplitude 0.1");
            (cached ? cachedFiles : streamedFiles).push_back("/" + name);
        }
        g_resources.init(nullptr);
        g_resources.addSearchPath(folder.string(), true);

        openLoopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        renderSamples =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        managerDevice = openLoopback(nullptr);
        g_sounds.openDevice(managerDevice, LoopbackAttributes);
        for (const std::string& file : cachedFiles)
            g_sounds.preload(file);

        referenceDevice = openLoopback(nullptr);
        referenceContext = alcCreateContext(referenceDevice, LoopbackAttributes);
        alcMakeContextCurrent(referenceContext);
        for (const std::string& file : cachedFiles)
            referenceBuffers.push_back(decodeWhole((folder / file.substr(1)).string()));
    }

    ~MixScene()
    {
        alcMakeContextCurrent(referenceContext);
        alDeleteBuffers(static_cast<ALsizei>(referenceBuffers.size()), referenceBuffers.data());
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(referenceContext);
        alcCloseDevice(referenceDevice);
        g_sounds.terminate();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    ALuint decodeWhole(const std::string& path)
    {
        OggVorbis_File file;
        if (ov_fopen(path.c_str(), &file) != 0)
            throw std::runtime_error("cannot decode " + path);
        const vorbis_info* info = ov_info(&file, -1);
        std::vector<char> samples(static_cast<size_t>(ov_pcm_total(&file, -1)) * info->channels * 2);
        size_t done = 0;
        int section = 0;
        while (done < samples.size()) {
            const long got = ov_read(&file, samples.data() + done, static_cast<int>(samples.size() - done), 0, 2, 1,
                                     &section);
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, info->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples.data(),
                     static_cast<ALsizei>(samples.size()), static_cast<ALsizei>(info->rate));
        ov_clear(&file);
        return buffer;
    }

    // One second through the manager.
    void mixThroughManager()
    {
        for (const std::string& file : cachedFiles)
            g_sounds.play(file, 0, 1, 1);
        for (const std::string& file : streamedFiles)
            g_sounds.play(file, 0, 1, 1);
        // The files open on the pool; the first poll after they are done starts the streams.
        while (g_sounds.getPendingStreamCount() > 0)
            managerPoll();
        for (int frames = 0; frames < MixRate; frames += BlockFrames) {
            renderSamples(managerDevice, block.data(), BlockFrames);
            if ((frames + BlockFrames) / PollFrames != frames / PollFrames)
                managerPoll();
        }
        g_sounds.stopAll();
        managerPoll();
    }

    static void managerPoll()
    {
        // The decoding thread keeps up in the 100 ms of a real poll interval.
        g_sounds.waitForStreamDecoding();
        g_clock.setMicros(g_clock.micros() + SoundManager::PollIntervalMillis * 1000);
        g_sounds.poll();
    }

    struct ReferenceStream
    {
        OggVorbis_File file{};
        ALuint source = 0;
        std::array<ALuint, 4> buffers{};
        ALenum format = AL_FORMAT_STEREO16;
        long rate = 0;
        bool ended = false;
    };

    bool fillReference(ReferenceStream& stream, ALuint buffer)
    {
        int done = 0;
        int section = 0;
        while (done < FragmentBytes) {
            const long got = ov_read(&stream.file, fragment.data() + done, FragmentBytes - done, 0, 2, 1, &section);
            if (got <= 0) {
                stream.ended = true;
                break;
            }
            done += static_cast<int>(got);
        }
        if (done > 0) {
            alBufferData(buffer, stream.format, fragment.data(), done, static_cast<ALsizei>(stream.rate));
            alSourceQueueBuffers(stream.source, 1, &buffer);
        }
        return done == FragmentBytes;
    }

    // One second with bare OpenAL calls.
    void mixBareAl()
    {
        alcMakeContextCurrent(referenceContext);
        std::vector<ALuint> plain(CachedSounds);
        alGenSources(CachedSounds, plain.data());
        for (size_t i = 0; i < plain.size(); ++i) {
            alSourcei(plain[i], AL_BUFFER, static_cast<ALint>(referenceBuffers[i]));
            alSourcei(plain[i], AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(plain[i], AL_GAIN, 1.0f);
            alSourcef(plain[i], AL_PITCH, 1.0f);
            alSourcePlay(plain[i]);
        }
        std::vector<ReferenceStream> streams(StreamedSounds);
        for (int i = 0; i < StreamedSounds; ++i) {
            ReferenceStream& stream = streams[static_cast<size_t>(i)];
            const std::string path = (folder / streamedFiles[static_cast<size_t>(i)].substr(1)).string();
            if (ov_fopen(path.c_str(), &stream.file) != 0)
                throw std::runtime_error("cannot decode " + path);
            stream.rate = ov_info(&stream.file, -1)->rate;
            alGenSources(1, &stream.source);
            alGenBuffers(4, stream.buffers.data());
            alSourcei(stream.source, AL_SOURCE_RELATIVE, AL_TRUE);
            for (const ALuint buffer : stream.buffers) {
                if (!fillReference(stream, buffer))
                    break;
            }
            alSourcePlay(stream.source);
        }
        for (int frames = 0; frames < MixRate; frames += BlockFrames) {
            renderSamples(referenceDevice, block.data(), BlockFrames);
            if ((frames + BlockFrames) / PollFrames == frames / PollFrames)
                continue;
            for (ReferenceStream& stream : streams) {
                ALint processed = 0;
                alGetSourcei(stream.source, AL_BUFFERS_PROCESSED, &processed);
                for (ALint p = 0; p < processed && !stream.ended; ++p) {
                    ALuint buffer = 0;
                    alSourceUnqueueBuffers(stream.source, 1, &buffer);
                    fillReference(stream, buffer);
                }
            }
            for (const ALuint source : plain) {
                ALint state = 0;
                alGetSourcei(source, AL_SOURCE_STATE, &state);
            }
        }
        for (ReferenceStream& stream : streams) {
            alSourceStop(stream.source);
            alSourcei(stream.source, AL_BUFFER, 0);
            alDeleteSources(1, &stream.source);
            alDeleteBuffers(4, stream.buffers.data());
            ov_clear(&stream.file);
        }
        alSourceStopv(CachedSounds, plain.data());
        alDeleteSources(CachedSounds, plain.data());
    }
};

MixScene& scene()
{
    static MixScene mixScene;
    return mixScene;
}

int64_t underrunsLogged()
{
    int64_t count = 0;
    for (const Logger::LogMessage& message : g_logger.getHistory()) {
        if (message.text.find("audio buffer underrun") != std::string::npos)
            ++count;
    }
    return count;
}

void BM_MixThroughManager(benchmark::State& state)
{
    MixScene& mix = scene();
    const int64_t before = underrunsLogged();
    bench::runAgainstReference(state, [&] { mix.mixThroughManager(); }, [&] { mix.mixBareAl(); });
    state.counters["underruns"] = static_cast<double>(underrunsLogged() - before);
}
BENCHMARK(BM_MixThroughManager)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReferenceMixBareAL(benchmark::State& state)
{
    MixScene& mix = scene();
    for (auto _ : state)
        mix.mixBareAl();
}
BENCHMARK(BM_ReferenceMixBareAL)->Unit(benchmark::kMillisecond);

constexpr int AmbienceStreams = 20;
constexpr int AmbienceItems = 400;
// The map's default aware area (8 x 6 tiles each way, one more east and south) and the pre-walk lead.
constexpr int64_t AmbienceTileReach = 10;
const Position AmbienceStart(1000, 1000, 7);

// 20 streams (distances 6 to 13, one or fifty items choosing their loop) and 400 of their items
// scattered over the squares within 12 tiles of the walk's middle (dense enough that a stream seldom falls
// silent); the player walks a square of 8 steps a side.
class AmbienceScene
{
public:
    AmbienceScene(SoundManager& manager, uint32_t hugeDistance) : manager(manager)
    {
        MixScene& mix = scene();
        world = std::make_shared<FakeSoundWorld>();
        world->listener = AmbienceStart;
        world->reach = AmbienceTileReach;
        std::mt19937 random(11);
        std::uniform_int_distribution<int> offset(-12, 12);
        for (int i = 0; i < AmbienceItems; ++i) {
            const Position at(AmbienceStart.x + 4 + offset(random), AmbienceStart.y - 4 + offset(random), AmbienceStart.z);
            world->tiles[at].push_back(static_cast<uint32_t>(1000 + i % AmbienceStreams));
        }
        // Some tiles hold things that count for nobody.
        for (int i = 0; i < 200; ++i)
            world->tiles[Position(AmbienceStart.x + offset(random), AmbienceStart.y + offset(random), AmbienceStart.z)]
                .push_back(5);

        vantor::protobuf::sounds::Sounds sounds;
        for (int i = 0; i < AmbienceStreams; ++i) {
            auto* sound = sounds.add_sound();
            sound->set_id(static_cast<uint32_t>(i + 1));
            sound->set_filename(mix.cachedFiles[static_cast<size_t>(i)]);
            auto* stream = sounds.add_ambience_object_stream();
            stream->set_id(static_cast<uint32_t>(i + 1));
            stream->add_counted_appearance_types(static_cast<uint32_t>(1000 + i));
            stream->set_max_sound_distance(i == 0 && hugeDistance != 0 ? hugeDistance : static_cast<uint32_t>(6 + i % 8));
            // The loudest pair needs more items than the stream has: walking seldom changes a loop.
            for (const uint32_t count : {1u, 50u}) {
                auto* pair = stream->add_sound_effects();
                pair->set_count(count);
                pair->set_looping_sound_id(static_cast<uint32_t>((i + count) % AmbienceStreams + 1));
            }
        }
        const std::string name = "ambience-" + std::to_string(hugeDistance);
        std::filesystem::create_directories(mix.folder / name);
        std::ofstream(mix.folder / name / "sounds.dat", std::ios::binary) << sounds.SerializeAsString();
        std::ofstream(mix.folder / name / "catalog-sound.json") << R"([{"type": "sounds", "file": "sounds.dat"}])";
        manager.setWorld(world);
        if (!manager.loadClientFiles("/" + name + "/"))
            throw std::runtime_error("the ambience catalog did not load");
        // The poll takes the rebuild the catalog asked for; steps are followed only after it.
        g_clock.setMicros(g_clock.micros() + SoundManager::PollIntervalMillis * 1000);
        manager.poll();
    }

    ~AmbienceScene()
    {
        manager.clearAmbience();
        manager.setWorld(nullptr);
    }

    // One step along the square walk.
    void step()
    {
        static const int dx[] = {1, 0, -1, 0};
        static const int dy[] = {0, -1, 0, 1};
        const int side = (walked / 8) % 4;
        const Position old = *world->listener;
        const Position next(old.x + dx[side], old.y + dy[side], old.z);
        world->listener = next;
        ++walked;
        manager.updateAmbience(next, old);
        // The logic loop polls several times per step; here once per side of the walk, which drops the
        // sources of streams that fell silent (OpenAL has only so many).
        if (walked % 8 == 0) {
            g_clock.setMicros(g_clock.micros() + SoundManager::PollIntervalMillis * 1000);
            manager.poll();
        }
    }

    SoundManager& manager;
    std::shared_ptr<FakeSoundWorld> world;
    int walked = 0;
};

void BM_AmbienceStep(benchmark::State& state)
{
    AmbienceScene ambience(g_sounds, 0);
    uint64_t computed = 0;
    bench::runAgainstReference(
        state,
        [&] {
            const uint64_t before = g_sounds.getAmbienceTilesComputed();
            ambience.step();
            computed += g_sounds.getAmbienceTilesComputed() - before;
        },
        [&] { g_sounds.rebuildAmbience(); });
    if (!g_sounds.isAmbienceActive() || g_sounds.isAmbienceRebuildPending())
        state.SkipWithError("the steps were not followed tile by tile");
    state.counters["tiles_recomputed"] = static_cast<double>(computed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AmbienceStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AmbienceRebuildHugeRadius(benchmark::State& state)
{
    MixScene& mix = scene();
    // A manager of its own, on a loopback device of its own: the catalogs differ.
    SoundManager hugeManager;
    hugeManager.openDevice(mix.openLoopback(nullptr), LoopbackAttributes);
    for (const std::string& file : mix.cachedFiles)
        hugeManager.preload(file);
    {
        AmbienceScene huge(hugeManager, 4000000000u);
        AmbienceScene plain(g_sounds, 0);
        bench::runAgainstReference(state, [&] { hugeManager.rebuildAmbience(); }, [&] { g_sounds.rebuildAmbience(); });
        if (!hugeManager.isAmbienceActive())
            state.SkipWithError("the huge ambience was not built");
    }
    hugeManager.terminate();
}
BENCHMARK(BM_AmbienceRebuildHugeRadius)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Looping streams of short files polled as the logic loop does: every iteration mixes 100 ms of audio on
// the scene's loopback device (not timed), lets the decoding thread catch up as it does in those 100 ms, and
// times the poll. BM_Streams256 runs 256 streams against 64 in the same iterations ("time_vs_reference",
// at most 4.5 expected); "logic_share" is the part of one core the poll takes, "underruns" the streams that
// ran dry.
constexpr int ShortFiles = 16;
constexpr int ShortFileFrames = 24000; // half a second of 48 kHz stereo: 96,000 decoded bytes

class StreamsScene
{
public:
    explicit StreamsScene(int streams)
    {
        MixScene& mix = scene();
        static const std::vector<std::string> files = [&mix] {
            std::vector<std::string> names;
            for (int i = 0; i < ShortFiles; ++i) {
                const std::string name = "short" + std::to_string(i) + ".ogg";
                runOrThrow(std::string(MAKE_ASSETS_BINARY) + " --sound " + (mix.folder / name).string() +
                           " --hz " + std::to_string(300 + 20 * i) + " --frames " + std::to_string(ShortFileFrames) +
                           " --rate 48000 --channels 2 --amplitude 0.01");
                names.push_back("/" + name);
            }
            return names;
        }();
        device = mix.openLoopback(nullptr);
        manager.openDevice(device, LoopbackAttributes);
        for (int i = 0; i < streams; ++i) {
            const SoundSourcePtr source = manager.play(files[static_cast<size_t>(i % ShortFiles)], 0, 1, 1);
            if (!source || !source->hasSource())
                throw std::runtime_error("no voice for stream " + std::to_string(i));
            source->setLooping(true);
        }
        while (manager.getPendingStreamCount() > 0)
            poll();
        // The first rounds start the streams and fill their buffers; what is measured is the steady state.
        for (int i = 0; i < 30; ++i)
            mixAndPoll();
    }

    ~StreamsScene() { manager.terminate(); }

    // Mixes 100 ms and polls; the poll's time in seconds.
    double mixAndPoll()
    {
        MixScene& mix = scene();
        for (int frames = 0; frames < PollFrames; frames += BlockFrames)
            mix.renderSamples(device, mix.block.data(), std::min(BlockFrames, PollFrames - frames));
        manager.waitForStreamDecoding();
        const auto start = std::chrono::steady_clock::now();
        poll();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void poll()
    {
        g_clock.setMicros(g_clock.micros() + SoundManager::PollIntervalMillis * 1000);
        manager.poll();
    }

    SoundManager manager;
    ALCdevice* device = nullptr;
};

void reportStreams(benchmark::State& state, double pollSeconds, int64_t underrunsBefore)
{
    const double perPoll = pollSeconds / static_cast<double>(state.iterations());
    state.counters["logic_share"] = perPoll / (static_cast<double>(SoundManager::PollIntervalMillis) / 1000.0);
    state.counters["underruns"] = static_cast<double>(underrunsLogged() - underrunsBefore);
}

void BM_Streams64(benchmark::State& state)
{
    StreamsScene streams(64);
    const int64_t before = underrunsLogged();
    double total = 0;
    for (auto _ : state) {
        const double seconds = streams.mixAndPoll();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    reportStreams(state, total, before);
}
BENCHMARK(BM_Streams64)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Streams256(benchmark::State& state)
{
    StreamsScene reference(64);
    StreamsScene streams(256);
    const int64_t before = underrunsLogged();
    double total = 0;
    double referenceTotal = 0;
    for (auto _ : state) {
        const double seconds = streams.mixAndPoll();
        total += seconds;
        referenceTotal += reference.mixAndPoll();
        state.SetIterationTime(seconds);
    }
    reportStreams(state, total, before);
    if (referenceTotal > 0)
        state.counters["time_vs_reference"] = total / referenceTotal;
}
BENCHMARK(BM_Streams256)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A memory figure of /proc/self/status in KiB: "VmHWM" (the peak since the last reset) or "VmRSS".
int64_t statusKib(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stoll(line.substr(key.size() + 1));
    }
    return 0;
}

// Linux resets the peak on writing 5 to clear_refs.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One message of the server's sound effects with 10,000 entries of distinct effect ids, all naming one
// short file, into a live manager around a listener, against a message of 100 such entries in the same
// iterations (at most 20 times its cost expected). Each message is followed by the poll that starts what
// it played once the loads are done, and the sounds are stopped before the next. "peak_mib": how far the
// resident memory rose above where it was before the benchmark (under 64 MiB expected); "started": the
// sounds one message started.
constexpr int FloodEntries = 10000;
constexpr int SmallMessageEntries = 100;

class FloodScene
{
public:
    FloodScene()
    {
        MixScene& mix = scene();
        runOrThrow(std::string(MAKE_ASSETS_BINARY) + " --sound " + (mix.folder / "flood.ogg").string() +
                   " --hz 700 --frames 22050 --rate 22050 --channels 1 --amplitude 0.2");
        vantor::protobuf::sounds::Sounds sounds;
        auto* sound = sounds.add_sound();
        sound->set_id(1);
        sound->set_filename("/flood.ogg");
        for (int i = 1; i <= FloodEntries; ++i) {
            auto* effect = sounds.add_numeric_sound_effect();
            effect->set_id(static_cast<uint32_t>(i));
            effect->set_numeric_sound_type(vantor::protobuf::sounds::NUMERIC_SOUND_TYPE_SPELL_ATTACK);
            effect->mutable_simple_sound_effect()->set_sound_id(1);
        }
        std::filesystem::create_directories(mix.folder / "flood");
        std::ofstream(mix.folder / "flood" / "sounds.dat", std::ios::binary) << sounds.SerializeAsString();
        std::ofstream(mix.folder / "flood" / "catalog-sound.json") << R"([{"type": "sounds", "file": "sounds.dat"}])";

        world = std::make_shared<FakeSoundWorld>();
        world->listener = Position(1000, 1000, 7);
        manager.setWorld(world);
        manager.openDevice(mix.openLoopback(nullptr), LoopbackAttributes);
        if (!manager.loadClientFiles("/flood/"))
            throw std::runtime_error("the flood catalog did not load");
        // Protocol version 0: catalog sounds are named as they stand, here the bench folder's root.
        poll();
    }

    ~FloodScene()
    {
        manager.terminate();
        manager.setWorld(nullptr);
    }

    // One message of `entries` sound effects and what it starts; the number of sounds it started.
    size_t message(int entries)
    {
        // A second on: the repeat guard lets every id play again.
        g_clock.setMicros(g_clock.micros() + SoundManager::RepeatGuardMillis * 1000);
        manager.beginGameSoundMessage();
        for (int i = 1; i <= entries; ++i)
            manager.playProtocolSoundEffect(1, static_cast<uint16_t>(i), Position(1002, 1001, 7));
        const size_t started = manager.getSources().size();
        while (manager.getPendingStreamCount() > 0)
            poll();
        manager.waitForStreamDecoding();
        poll();
        manager.stopAll();
        poll();
        return started;
    }

    void poll()
    {
        g_clock.setMicros(g_clock.micros() + SoundManager::PollIntervalMillis * 1000);
        manager.poll();
    }

    SoundManager manager;
    std::shared_ptr<FakeSoundWorld> world;
};

void BM_GameSoundFlood(benchmark::State& state)
{
    FloodScene flood;
    resetPeakResident();
    const int64_t baseline = statusKib("VmRSS");
    size_t started = 0;
    bench::runAgainstReference(
        state, [&] { started = flood.message(FloodEntries); }, [&] { flood.message(SmallMessageEntries); });
    state.counters["peak_mib"] = static_cast<double>(std::max<int64_t>(0, statusKib("VmHWM") - baseline)) / 1024.0;
    state.counters["started"] = static_cast<double>(started);
}
BENCHMARK(BM_GameSoundFlood)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
