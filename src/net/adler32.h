// The packet checksum word: zlib's Adler-32 starting from 1. Pure function; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t computeAdler32(const uint8_t* data, size_t size);
