// Game packet framing throughput: a whole send (padding, XTEA, Adler-32 or sequence word, size word) of
// 64 B, 1 KiB and 16 KiB frames in every framing mode, each against a plain one-block-at-a-time XTEA loop
// over the same number of bytes run in the same iterations ("speed_vs_reference" above 1 is faster than
// that loop). The cipher alone both ways and the checksum alone are measured the same way.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "against_reference.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "net/adler32.h"
#include "net/output_message.h"
#include "net/protocol.h"
#include "net/xtea.h"

namespace {

constexpr std::array<uint32_t, 4> Key{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
// Each iteration handles about this many bytes, so that even 64-byte frames are timed in bulk.
constexpr size_t BytesPerIteration = 32768;

void referenceXtea(uint32_t* words, size_t pairs)
{
    for (size_t i = 0; i < pairs; ++i) {
        uint32_t v0 = words[2 * i], v1 = words[2 * i + 1], sum = 0;
        for (int cycle = 0; cycle < 32; ++cycle) {
            v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + Key[sum & 3]);
            sum += 0x9E3779B9;
            v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + Key[(sum >> 11) & 3]);
        }
        words[2 * i] = v0;
        words[2 * i + 1] = v1;
    }
}

size_t repeatsFor(size_t size) { return std::max<size_t>(1, BytesPerIteration / size); }

// The plain loop over `size` bytes, `repeats` times.
struct ReferenceLoop
{
    ReferenceLoop(size_t size, size_t repeats) : words(size / 4, 0x6D6D6D6D), repeats(repeats) {}

    void operator()()
    {
        for (size_t i = 0; i < repeats; ++i)
            referenceXtea(words.data(), words.size() / 2);
        benchmark::DoNotOptimize(words.data());
    }

    std::vector<uint32_t> words;
    size_t repeats;
};

enum Mode : int64_t
{
    Plain,
    Checksum,
    XteaChecksum,
    XteaSequence,
    BlockXteaChecksum,
    BlockXteaSequence,
};

const char* modeName(int64_t mode)
{
    switch (mode) {
    case Plain: return "size word only";
    case Checksum: return "checksum";
    case XteaChecksum: return "xtea + checksum";
    case XteaSequence: return "xtea + sequence";
    case BlockXteaChecksum: return "8-byte blocks, xtea + checksum";
    case BlockXteaSequence: return "8-byte blocks, xtea + sequence";
    }
    return "";
}

void Framing(benchmark::State& state)
{
    const auto size = static_cast<size_t>(state.range(0));
    const int64_t mode = state.range(1);
    const bool blocks = mode == BlockXteaChecksum || mode == BlockXteaSequence;
    g_gameConfig.setLastSupportedVersion(1405);
    g_game.setClientVersion(blocks ? 1405 : 0);

    const auto protocol = Protocol::create();
    protocol->setXteaKey(Key[0], Key[1], Key[2], Key[3]);
    if (mode != Plain && mode != Checksum)
        protocol->enableXteaEncryption();
    if (mode == Checksum || mode == XteaChecksum || mode == BlockXteaChecksum)
        protocol->enableChecksum();
    if (mode == XteaSequence || mode == BlockXteaSequence)
        protocol->enabledSequencedPackets();

    const auto message = OutputMessage::create();
    const std::string body(size, 'm');
    const size_t repeats = repeatsFor(size);
    ReferenceLoop reference(size, repeats);
    bench::runAgainstReference(
        state,
        [&] {
            for (size_t i = 0; i < repeats; ++i) {
                message->addBytes(body);
                protocol->send(message);
            }
            benchmark::DoNotOptimize(message->getDataBuffer());
        },
        reference);
    state.SetLabel(modeName(mode));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * repeats * size));
    g_game.setClientVersion(0);
}

// The cipher alone, one direction, against the plain one-block loop.
template<void (*Cipher)(uint8_t*, size_t, const XteaKey&)>
void XteaCipher(benchmark::State& state)
{
    const auto size = static_cast<size_t>(state.range(0));
    const size_t repeats = repeatsFor(size);
    std::vector<uint8_t> data(size, 'm');
    ReferenceLoop reference(size, repeats);
    bench::runAgainstReference(
        state,
        [&] {
            for (size_t i = 0; i < repeats; ++i)
                Cipher(data.data(), data.size(), Key);
            benchmark::DoNotOptimize(data.data());
        },
        reference);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * repeats * size));
}

void XteaEncrypt(benchmark::State& state) { XteaCipher<xteaEncrypt>(state); }
void XteaDecrypt(benchmark::State& state) { XteaCipher<xteaDecrypt>(state); }

void Adler32(benchmark::State& state)
{
    const std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 'm');
    for (auto _ : state)
        benchmark::DoNotOptimize(computeAdler32(data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(Framing)
    ->ArgsProduct({{64, 1024, 16384},
                   {Plain, Checksum, XteaChecksum, XteaSequence, BlockXteaChecksum, BlockXteaSequence}})
    ->ArgNames({"bytes", "mode"})
    ->UseManualTime();
BENCHMARK(XteaEncrypt)->Arg(64)->Arg(1024)->Arg(16384)->UseManualTime();
BENCHMARK(XteaDecrypt)->Arg(64)->Arg(1024)->Arg(16384)->UseManualTime();
BENCHMARK(Adler32)->Arg(64)->Arg(1024)->Arg(16384);
