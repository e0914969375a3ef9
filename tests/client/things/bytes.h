// A little-endian byte builder for the hand-made file pieces of the thing and sprite tests (one dat entry,
// an animation description, a damaged header). Tests only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Bytes
{
public:
    Bytes& u8(uint8_t value)
    {
        m_data.push_back(static_cast<char>(value));
        return *this;
    }
    Bytes& u16(uint16_t value) { return u8(value & 0xFF).u8(value >> 8); }
    Bytes& u32(uint32_t value) { return u16(value & 0xFFFF).u16(value >> 16); }
    Bytes& i32(int32_t value) { return u32(static_cast<uint32_t>(value)); }
    // A 16-bit length, then the text.
    Bytes& str(std::string_view text)
    {
        u16(static_cast<uint16_t>(text.size()));
        m_data.append(text);
        return *this;
    }
    Bytes& raw(std::string_view bytes)
    {
        m_data.append(bytes);
        return *this;
    }
    Bytes& repeat(uint8_t value, size_t count)
    {
        m_data.append(count, static_cast<char>(value));
        return *this;
    }

    const std::string& data() const { return m_data; }
    size_t size() const { return m_data.size(); }

private:
    std::string m_data;
};
