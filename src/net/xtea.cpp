#include "net/xtea.h"

namespace {

constexpr uint32_t Delta = 0x9E3779B9;
constexpr int Cycles = 32;

uint32_t loadWord(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

void storeWord(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

void xteaEncrypt(uint8_t* data, size_t size, const XteaKey& key)
{
    for (size_t offset = 0; offset + 8 <= size; offset += 8) {
        uint32_t v0 = loadWord(data + offset);
        uint32_t v1 = loadWord(data + offset + 4);
        uint32_t sum = 0;
        for (int cycle = 0; cycle < Cycles; ++cycle) {
            v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
            sum += Delta;
            v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        }
        storeWord(data + offset, v0);
        storeWord(data + offset + 4, v1);
    }
}

void xteaDecrypt(uint8_t* data, size_t size, const XteaKey& key)
{
    for (size_t offset = 0; offset + 8 <= size; offset += 8) {
        uint32_t v0 = loadWord(data + offset);
        uint32_t v1 = loadWord(data + offset + 4);
        uint32_t sum = Delta * Cycles;
        for (int cycle = 0; cycle < Cycles; ++cycle) {
            v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
            sum -= Delta;
            v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        }
        storeWord(data + offset, v0);
        storeWord(data + offset + 4, v1);
    }
}
