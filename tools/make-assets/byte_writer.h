// A growing little-endian byte buffer: the one way the generator writes binary files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ByteWriter
{
public:
    void u8(uint32_t value) { m_data.push_back(static_cast<char>(value & 0xFF)); }
    void u16(uint32_t value)
    {
        u8(value);
        u8(value >> 8);
    }
    void u32(uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void u64(uint64_t value)
    {
        u32(static_cast<uint32_t>(value));
        u32(static_cast<uint32_t>(value >> 32));
    }
    // A 16-bit length, then the bytes.
    void str(std::string_view text)
    {
        u16(static_cast<uint32_t>(text.size()));
        m_data.append(text);
    }
    void raw(std::string_view bytes) { m_data.append(bytes); }
    // Overwrites four bytes written before.
    void patchU32(size_t position, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_data[position + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    size_t size() const { return m_data.size(); }
    const std::string& data() const { return m_data; }

private:
    std::string m_data;
};
