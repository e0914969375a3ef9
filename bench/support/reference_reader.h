// The straight-line little-endian reader the benchmarks' references use: fixed-width reads, strings with a u16
// length and positions, each with the bounds check every wire reader needs. Benchmarks only.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "client/world/position.h"

// Keeps a reference to the bytes, not a copy, so the string must outlive the reader; each read
// checks the remaining length before it advances m_pos.
class ReferenceReader
{
public:
    explicit ReferenceReader(const std::string& bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_pos >= m_bytes.size(); }

    template<typename T>
    T fixed()
    {
        need(sizeof(T));
        T value;
        // memcpy rather than a pointer cast, since m_pos need not be aligned for T.
        std::memcpy(&value, m_bytes.data() + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }
    uint8_t u8() { return fixed<uint8_t>(); }
    uint16_t u16() { return fixed<uint16_t>(); }
    uint32_t u32() { return fixed<uint32_t>(); }
    uint64_t u64() { return fixed<uint64_t>(); }
    bool boolean() { return u8() != 0; }

    uint16_t peekU16()
    {
        const uint16_t value = u16();
        // Steps back over the two bytes just read, so the next u16 returns the same value; with
        // fewer than 2 bytes left it throws like u16.
        m_pos -= 2;
        return value;
    }

    std::string str()
    {
        // A u16 length, then that many bytes; length 0 gives an empty string, and a length past
        // the end throws after the length itself was consumed.
        const uint16_t size = u16();
        need(size);
        std::string text = m_bytes.substr(m_pos, size);
        m_pos += size;
        return text;
    }

    Position position()
    {
        // x and y go into locals first so the reads follow the wire order x, y, z: 5 bytes per
        // position.
        const uint16_t x = u16();
        const uint16_t y = u16();
        return {x, y, u8()};
    }

    void skip(size_t bytes)
    {
        need(bytes);
        m_pos += bytes;
    }

private:
    void need(size_t bytes) const
    {
        // Subtracting from the size avoids overflow in m_pos + bytes; m_pos never passes the size,
        // so the subtraction cannot wrap.
        if (bytes > m_bytes.size() - m_pos)
            throw std::runtime_error("end of data");
    }

    const std::string& m_bytes;
    size_t m_pos{0};
};
