// Game packet framing throughput: a whole send (padding, XTEA, Adler-32, size word) against a plain XTEA
// loop over the same bytes, both in MB/s, so one run shows what the framing adds to the cipher.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/adler32.h"
#include "net/output_message.h"
#include "net/protocol.h"
#include "net/xtea.h"

namespace {

constexpr std::array<uint32_t, 4> Key{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};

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

void BM_FrameChecksumXtea(benchmark::State& state)
{
    const auto protocol = Protocol::create();
    protocol->setXteaKey(Key[0], Key[1], Key[2], Key[3]);
    protocol->enableXteaEncryption();
    protocol->enableChecksum();
    const auto message = OutputMessage::create();
    const std::string body(static_cast<size_t>(state.range(0)), 'm');
    for (auto _ : state) {
        message->addBytes(body);
        protocol->send(message);
        benchmark::DoNotOptimize(message->getDataBuffer());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_XteaOnly(benchmark::State& state)
{
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 'm');
    for (auto _ : state) {
        xteaEncrypt(data.data(), data.size(), Key);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ReferenceXteaLoop(benchmark::State& state)
{
    std::vector<uint32_t> words(static_cast<size_t>(state.range(0)) / 4, 0x6D6D6D6D);
    for (auto _ : state) {
        referenceXtea(words.data(), words.size() / 2);
        benchmark::DoNotOptimize(words.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Adler32(benchmark::State& state)
{
    const std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 'm');
    for (auto _ : state)
        benchmark::DoNotOptimize(computeAdler32(data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_FrameChecksumXtea)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_XteaOnly)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_ReferenceXteaLoop)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_Adler32)->Arg(1024)->Arg(16384);
