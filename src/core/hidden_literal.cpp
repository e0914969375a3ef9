#include "core/hidden_literal.h"

namespace stdext {

size_t decodeHiddenLiteral(char* buffer, size_t length, uint64_t constant)
{
    // A plain loop over whole bytes; the compiler vectorises it where the processor allows.
    for (size_t i = 0; i < length; ++i)
        buffer[i] = static_cast<char>(static_cast<uint8_t>(buffer[i]) ^ static_cast<uint8_t>(constant >> (8 * (i % 8))));
    return length;
}

} // namespace stdext
