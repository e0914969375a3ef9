// The relay wire format shared by proxies and sessions: a u16 length (the bytes after it, at least 12),
// then the session id (u32, 0 for pings and pongs), the packet number (i32: 0 opens a session, -1 ends
// it, 1, 2, ... number data) and a third word (the client id of a ping, the port of an open, the
// acknowledgement of data), then the payload. Little-endian throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace relay {

using Bytes = std::vector<uint8_t>;
// Shared so that one packet can sit in several proxies' queues and in a session's resend map.
using Packet = std::shared_ptr<const Bytes>;

inline constexpr size_t LengthSize = 2;
inline constexpr size_t HeaderSize = 12;
inline constexpr size_t MaxBodySize = 65535;
// A payload beyond this would not fit the u16 length with the 12-byte header.
inline constexpr size_t MaxPayloadSize = MaxBodySize - HeaderSize - LengthSize;
inline constexpr int32_t OpenNumber = 0;
inline constexpr int32_t EndNumber = -1;

inline void putU16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void putU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint16_t getU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

inline uint32_t getU32(const uint8_t* at)
{
    return uint32_t{at[0]} | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) | (uint32_t{at[3]} << 24);
}

// The caller keeps the payload within MaxPayloadSize.
inline Packet makePacket(uint32_t sessionId, int32_t number, uint32_t third, const uint8_t* payload = nullptr,
                         size_t payloadSize = 0)
{
    auto packet = std::make_shared<Bytes>(LengthSize + HeaderSize + payloadSize);
    uint8_t* at = packet->data();
    putU16(at, static_cast<uint16_t>(HeaderSize + payloadSize));
    putU32(at + 2, sessionId);
    putU32(at + 6, static_cast<uint32_t>(number));
    putU32(at + 10, third);
    for (size_t i = 0; i < payloadSize; ++i)
        at[LengthSize + HeaderSize + i] = payload[i];
    return packet;
}

} // namespace relay
