// Texts the program keeps out of plain sight in its binary: stored XORed with a 64-bit constant and
// restored at run time. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stdext {

// XORs byte i of the buffer with byte (i mod 8) of the constant, byte 0 being its least significant one;
// returns the length. Applying it twice restores the buffer.
size_t decodeHiddenLiteral(char* buffer, size_t length, uint64_t constant);

} // namespace stdext
