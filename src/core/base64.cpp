/*
 * Encodes bytes as base64 text and decodes it back, strictly. Both directions share one alphabet.
 * Decoding looks up each character in a table built from that alphabet at compile time, where
 * every byte outside it maps to -1. Encoding turns each whole three-byte group into four
 * characters and pads the remainder. Decoding takes four characters at a time and rejects any text
 * a correct encoder would not have written.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace base64 {

namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t Invalid = -1;

constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> table{};
    table.fill(Invalid);
    for (size_t i = 0; i < Alphabet.size(); ++i)
        table[static_cast<unsigned char>(Alphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> DecodeTable = makeDecodeTable();

} // namespace

std::string encode(std::string_view bytes)
{
    std::string out;
    // Each three bytes, or any part of three, become four characters, so 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
            static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
            static_cast<unsigned char>(bytes[i + 2]);
        out += Alphabet[group >> 18 & 63];
        out += Alphabet[group >> 12 & 63];
        out += Alphabet[group >> 6 & 63];
        out += Alphabet[group & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2)
            group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += Alphabet[group >> 18 & 63];
        out += Alphabet[group >> 12 & 63];
        // One leftover byte gives two characters and "=="; two give three characters and "=". For
        // example, "M" is 0x4D, its group is 0x4D0000, and the output is "TQ==".
        out += rest == 2 ? Alphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> decode(std::string_view text)
{
    // An empty text passes this check and decodes to an empty string.
    if (text.size() % 4 != 0)
        return std::nullopt;

    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding may only close the last group: "xx==" or "xxx=".
        size_t padding = 0;
        // A "=" anywhere but the end of the last group is not padding and fails the table lookup
        // below.
        if (last && text[i + 3] == '=')
            padding = text[i + 2] == '=' ? 2 : 1;

        uint32_t group = 0;
        for (size_t j = 0; j < 4 - padding; ++j) {
            const int8_t value = DecodeTable[static_cast<unsigned char>(text[i + j])];
            if (value == Invalid)
                return std::nullopt;
            group = group << 6 | static_cast<uint32_t>(value);
        }
        // Shifting by the bits of the missing characters lines the bytes up as in a full group:
        // "TQ==" reads 19 and 16 into 0x4D0, which shifts by 12 to 0x4D0000.
        group <<= 6 * padding;
        // Bits below the last whole byte must be zero, or the text is not the canonical encoding.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
            return std::nullopt;

        out += static_cast<char>(group >> 16 & 0xFF);
        if (padding < 2)
            out += static_cast<char>(group >> 8 & 0xFF);
        if (padding < 1)
            out += static_cast<char>(group & 0xFF);
    }
    return out;
}

} // namespace base64
