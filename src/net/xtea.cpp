#include "net/xtea.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t Delta = 0x9E3779B9;
constexpr int Cycles = 32;
constexpr size_t BlockSize = 8;
// Blocks enciphered side by side: two vectors of eight lanes, so the rounds of independent blocks overlap.
constexpr size_t Lanes = 8;
constexpr size_t BatchBytes = 2 * Lanes * BlockSize;

// Eight 32-bit lanes; the AVX2 build keeps one in a register, the baseline build splits it in two.
using Lane8 = uint32_t __attribute__((vector_size(Lanes * sizeof(uint32_t))));

// The 64 round constants (sum + key word) in the order the encryption uses them; the same for every block.
struct RoundKeys
{
    explicit RoundKeys(const XteaKey& key)
    {
        uint32_t sum = 0;
        for (int cycle = 0; cycle < Cycles; ++cycle) {
            first[cycle] = sum + key[sum & 3];
            sum += Delta;
            second[cycle] = sum + key[(sum >> 11) & 3];
        }
    }

    uint32_t first[Cycles];
    uint32_t second[Cycles];
};

// Helpers are macros rather than functions: a function passing a Lane8 by value would have a different
// calling convention in the AVX2 build than in the baseline one.
#define XTEA_MIX(v) ((((v) << 4) ^ ((v) >> 5)) + (v))

// Eight consecutive blocks (64 bytes) split into their first and their second words.
#define XTEA_LOAD(bytes, v0, v1)                                                                              \
    do {                                                                                                     \
        Lane8 low, high;                                                                                     \
        std::memcpy(&low, (bytes), sizeof(low));                                                             \
        std::memcpy(&high, (bytes) + sizeof(low), sizeof(high));                                             \
        v0 = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);                                  \
        v1 = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);                                  \
    } while (false)

#define XTEA_STORE(bytes, v0, v1)                                                                             \
    do {                                                                                                     \
        const Lane8 low = __builtin_shufflevector(v0, v1, 0, 8, 1, 9, 2, 10, 3, 11);                         \
        const Lane8 high = __builtin_shufflevector(v0, v1, 4, 12, 5, 13, 6, 14, 7, 15);                      \
        std::memcpy((bytes), &low, sizeof(low));                                                             \
        std::memcpy((bytes) + sizeof(low), &high, sizeof(high));                                             \
    } while (false)

// The clone resolver runs before ThreadSanitizer's runtime is up and crashes it: TSan builds keep the baseline.
// GCC tells of TSan by a macro, clang by a feature test.
#if defined(__SANITIZE_THREAD__)
#define XTEA_THREAD_SANITIZER
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define XTEA_THREAD_SANITIZER
#endif
#endif

#if defined(XTEA_THREAD_SANITIZER)
#define XTEA_CLONES
#else
#define XTEA_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// `size` is a multiple of BatchBytes. Built for AVX2 and for the baseline, picked when the program loads.
XTEA_CLONES void encryptBatches(uint8_t* data, size_t size, const RoundKeys& keys)
{
    for (size_t offset = 0; offset < size; offset += BatchBytes) {
        Lane8 a0, a1, b0, b1;
        XTEA_LOAD(data + offset, a0, a1);
        XTEA_LOAD(data + offset + BatchBytes / 2, b0, b1);
        for (int cycle = 0; cycle < Cycles; ++cycle) {
            a0 += XTEA_MIX(a1) ^ keys.first[cycle];
            b0 += XTEA_MIX(b1) ^ keys.first[cycle];
            a1 += XTEA_MIX(a0) ^ keys.second[cycle];
            b1 += XTEA_MIX(b0) ^ keys.second[cycle];
        }
        XTEA_STORE(data + offset, a0, a1);
        XTEA_STORE(data + offset + BatchBytes / 2, b0, b1);
    }
}

XTEA_CLONES void decryptBatches(uint8_t* data, size_t size, const RoundKeys& keys)
{
    for (size_t offset = 0; offset < size; offset += BatchBytes) {
        Lane8 a0, a1, b0, b1;
        XTEA_LOAD(data + offset, a0, a1);
        XTEA_LOAD(data + offset + BatchBytes / 2, b0, b1);
        for (int cycle = Cycles - 1; cycle >= 0; --cycle) {
            a1 -= XTEA_MIX(a0) ^ keys.second[cycle];
            b1 -= XTEA_MIX(b0) ^ keys.second[cycle];
            a0 -= XTEA_MIX(a1) ^ keys.first[cycle];
            b0 -= XTEA_MIX(b1) ^ keys.first[cycle];
        }
        XTEA_STORE(data + offset, a0, a1);
        XTEA_STORE(data + offset + BatchBytes / 2, b0, b1);
    }
}

#undef XTEA_MIX
#undef XTEA_LOAD
#undef XTEA_STORE

// The batches read the words in host order.
static_assert(std::endian::native == std::endian::little, "the batched XTEA assumes a little-endian host");

using BatchFunction = void (*)(uint8_t*, size_t, const RoundKeys&);

// Whole batches in place; the last whole blocks go through one batch padded in a scratch buffer, which
// costs about as much as a single block done alone. A trailing partial block is not touched.
void cryptBlocks(uint8_t* data, size_t size, const XteaKey& key, BatchFunction batches)
{
    const RoundKeys keys(key);
    const size_t whole = size / BlockSize * BlockSize;
    const size_t inPlace = whole / BatchBytes * BatchBytes;
    if (inPlace != 0)
        batches(data, inPlace, keys);
    if (const size_t rest = whole - inPlace; rest != 0) {
        uint8_t scratch[BatchBytes] = {};
        std::memcpy(scratch, data + inPlace, rest);
        batches(scratch, BatchBytes, keys);
        std::memcpy(data + inPlace, scratch, rest);
    }
}

} // namespace

void xteaEncrypt(uint8_t* data, size_t size, const XteaKey& key)
{
    cryptBlocks(data, size, key, &encryptBatches);
}

void xteaDecrypt(uint8_t* data, size_t size, const XteaKey& key)
{
    cryptBlocks(data, size, key, &decryptBatches);
}
