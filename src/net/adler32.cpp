/*
 * Feeds the bytes to zlib's Adler-32, seeded with 1, for the packet checksum.
 */
#include "net/adler32.h"

#include <zlib.h>

uint32_t computeAdler32(const uint8_t* data, size_t size)
{
    return static_cast<uint32_t>(adler32_z(1, data, size));
}
