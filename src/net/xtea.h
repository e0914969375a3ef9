// XTEA over independent 64-bit blocks (no chaining), 32 cycles, each block read as two little-endian
// 32-bit words. Pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using XteaKey = std::array<uint32_t, 4>;

// `size` must be a multiple of 8; a trailing partial block is left as it is.
void xteaEncrypt(uint8_t* data, size_t size, const XteaKey& key);
void xteaDecrypt(uint8_t* data, size_t size, const XteaKey& key);
