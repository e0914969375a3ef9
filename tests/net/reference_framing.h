// The game server's side of the framing, written independently of the client's code: a textbook XTEA
// and frame builders that the fixture uses to check and produce bytes on the wire.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>

namespace reference {

using Key = std::array<uint32_t, 4>;

// The published XTEA routine on one pair of words.
inline void encipher(uint32_t v[2], const Key& key)
{
    uint32_t v0 = v[0], v1 = v[1], sum = 0;
    const uint32_t delta = 0x9E3779B9;
    for (unsigned i = 0; i < 32; i++) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += delta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

inline void decipher(uint32_t v[2], const Key& key)
{
    uint32_t v0 = v[0], v1 = v[1];
    const uint32_t delta = 0x9E3779B9;
    uint32_t sum = delta * 32;
    for (unsigned i = 0; i < 32; i++) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= delta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

inline uint32_t le32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    return value;
}

inline std::string u16(uint32_t value) { return {char(value & 0xFF), char((value >> 8) & 0xFF)}; }
inline std::string u32(uint32_t value) { return u16(value & 0xFFFF) + u16(value >> 16); }

inline void crypt(std::string& bytes, const Key& key, bool encrypt)
{
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        uint32_t v[2] = {le32(bytes, at), le32(bytes, at + 4)};
        encrypt ? encipher(v, key) : decipher(v, key);
        bytes.replace(at, 8, u32(v[0]) + u32(v[1]));
    }
}

inline uint32_t adler(const std::string& bytes)
{
    return static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

struct Mode
{
    bool blocks = false; // client version 1405 and later
    bool checksum = false;
    bool sequence = false;
    bool xtea = false;
    Key key{};
};

// How a session of `version` frames its messages once it runs encrypted in sequence mode.
inline Mode encryptedSequenceMode(const Key& key, uint16_t version)
{
    Mode mode;
    mode.blocks = version >= 1405;
    mode.sequence = true;
    mode.xtea = true;
    mode.key = key;
    return mode;
}

// One frame as either side sends it; `word` is the sequence word in sequence mode.
inline std::string frame(const std::string& body, const Mode& mode, uint32_t word = 0)
{
    std::string inner = body;
    if (mode.blocks) {
        const size_t padding = 7 - body.size() % 8;
        inner = std::string(1, char(padding)) + body + std::string(padding, '\0');
    }
    if (mode.xtea) {
        if (!mode.blocks)
            inner = u16(static_cast<uint32_t>(body.size())) + inner;
        inner.append((8 - inner.size() % 8) % 8, '\0');
        crypt(inner, mode.key, true);
    }
    if (mode.sequence)
        inner = u32(word) + inner;
    else if (mode.checksum)
        inner = u32(adler(inner)) + inner;
    const size_t size = mode.blocks ? (inner.size() - 4) / 8 : inner.size();
    return u16(static_cast<uint32_t>(size)) + inner;
}

// Raw deflate (no zlib header) of the whole text in one finished stream.
inline std::string deflateRaw(const std::string& text)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace reference
