// One client message being built (`OutputMessage`): a fixed 65,536-byte buffer inside the object with a
// header area reserved in front of the body (8 bytes below client version 1405, 7 from it) so that the
// framing can prepend its words in place. Appends are little-endian and bounds-checked: one that does not
// fit throws stdext::exception "OutputMessage max buffer size reached" and writes nothing.
// Made by whoever builds a client message and handed to Protocol::send; logic-loop thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "lua/lua_object.h"

class OutputMessage : public LuaObject
{
public:
    static constexpr uint32_t BufferMaxSize = 65536;

    OutputMessage();
    static std::shared_ptr<OutputMessage> create() { return std::make_shared<OutputMessage>(); }

    void reset();
    // Resets, then appends the bytes; a failing call leaves the message reset and empty.
    void setBuffer(std::string_view bytes);
    std::string_view getBuffer() const;

    void addU8(uint8_t value);
    void addU16(uint16_t value);
    void addU32(uint32_t value);
    void addU64(uint64_t value);
    void addBytes(std::string_view bytes);
    void addString(std::string_view text);
    void addPaddingBytes(int count, uint8_t fill = 0);

    // Raw RSA public-key operation on the key-size bytes that end at the write position; refused when the
    // message or the bytes in front of the write position are shorter than the key.
    void encryptRsa();

    uint32_t getMessageSize() const { return m_messageSize; }
    uint32_t getWritePos() const { return m_writePos; }
    // Refuse values that would put the message past the buffer ("OutputMessage max buffer size reached").
    void setMessageSize(uint32_t size);
    void setWritePos(uint32_t writePos);

    // Framing layer: words prepended in the header area, bytes appended for padding.
    void writeHeaderU8(uint8_t value);
    void writeHeaderU16(uint16_t value);
    void writeHeaderU32(uint32_t value);
    uint32_t getHeaderPos() const { return m_headerPos; }
    uint8_t getHeaderReserve() const { return m_headerReserve; }
    uint8_t* getHeaderBuffer() { return m_buffer.data() + m_headerPos; }
    uint8_t* getDataBuffer() { return m_buffer.data(); }

private:
    void checkWrite(size_t bytes) const;
    void checkHeader(size_t bytes) const;
    template<typename T>
    void writeValue(T value);

    uint8_t m_headerReserve{8};
    // Wider than the 16-bit wire sizes: a full buffer ends at 65,536.
    uint32_t m_headerPos{8};
    uint32_t m_writePos{8};
    uint32_t m_messageSize{0};
    std::array<uint8_t, BufferMaxSize> m_buffer{};
};

using OutputMessagePtr = std::shared_ptr<OutputMessage>;
