// One received game frame (`InputMessage`): a fixed 65,536-byte buffer inside the object, unwrapped in
// place by the protocol's framing and then read field by field, little-endian and bounds-checked (reads
// past the data throw stdext::exception "InputMessage eof reached" and move nothing). A header area is
// reserved in front of the payload: 8 bytes below client version 1405, 7 from it.
// Owned by one Protocol (reused per frame) or made by scripts; logic-loop thread only.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lua/lua_object.h"

class InputMessage : public LuaObject
{
public:
    static constexpr uint32_t BufferMaxSize = 65536;

    InputMessage();
    static std::shared_ptr<InputMessage> create() { return std::make_shared<InputMessage>(); }

    // Header reserve from the current client version; header and read positions at it; no data.
    void reset();
    // Resets, then places the bytes at the header reserve. A failing call leaves the message reset and empty.
    void setBuffer(std::string_view bytes);
    std::string_view getBuffer() const;

    // Stops at the end of the data: the next read then fails.
    void skipBytes(uint32_t bytes);
    void setReadPos(uint32_t readPos) { m_readPos = readPos; }

    // In the header: records read their fields one by one, and a call per field would cost more than the read.
    uint8_t getU8() { return readValue<uint8_t>(); }
    // The next byte into `value`; false, with nothing read, where eof() is true. Reads past the buffer throw as
    // getU8's do. For loops over records: one bounds check instead of eof() and getU8()'s.
    bool getNextU8(uint8_t& value)
    {
        if (!canRead(1)) [[unlikely]] {
            if (eof())
                return false;
            throwEof();
        }
        value = m_buffer[m_readPos++];
        return true;
    }
    uint16_t getU16() { return readValue<uint16_t>(); }
    uint32_t getU32() { return readValue<uint32_t>(); }
    uint64_t getU64() { return readValue<uint64_t>(); }
    uint64_t getU64Bytes();
    // Fixed-width fields in a row, as getU8..getU64 one after another would read them, with one bounds check
    // for all; where they do not all fit, the reads go one by one, so the same field throws at the same place.
    template<typename... T>
    std::tuple<T...> getFields()
    {
        constexpr size_t size = (sizeof(T) + ...);
        if (!canRead(size)) [[unlikely]]
            return std::tuple<T...>{readValue<T>()...};
        const uint8_t* bytes = m_buffer.data() + m_readPos;
        m_readPos += static_cast<uint32_t>(size);
        return std::tuple<T...>{loadValue<T>(bytes)...};
    }
    std::string getString();
    // getString's checks and error without the copy, for a field nobody reads.
    void skipString();
    double getDouble();

    uint8_t peekU8() const { return peekValue<uint8_t>(); }
    uint16_t peekU16() const { return peekValue<uint16_t>(); }
    uint32_t peekU32() const { return peekValue<uint32_t>(); }
    uint64_t peekU64() const { return peekValue<uint64_t>(); }

    // Raw RSA private-key operation on `size` bytes at the read position; true when the first decrypted
    // byte is 0 and the RSA operation succeeded. The read position ends one byte into the block.
    bool decryptRsa(int size);

    int getReadSize() const { return static_cast<int>(m_readPos) - static_cast<int>(m_headerPos); }
    int getUnreadSize() const { return static_cast<int>(m_messageSize + m_headerPos) - static_cast<int>(m_readPos); }
    uint32_t getMessageSize() const { return m_messageSize; }
    bool eof() const { return getReadSize() >= static_cast<int>(m_messageSize); }

    // The next min(max, unread) bytes; nothing moves.
    std::vector<uint8_t> copyUnreadBytes(int max) const;

    // Framing layer: appends bytes at the read position (the read position stays), grows the message.
    void fillBuffer(const uint8_t* bytes, size_t size);
    void setHeaderPos(uint32_t headerPos)
    {
        m_headerPos = headerPos;
        updateReadBounds();
    }
    uint32_t getHeaderPos() const { return m_headerPos; }
    uint32_t getReadPos() const { return m_readPos; }
    uint8_t getHeaderReserve() const { return m_headerReserve; }
    void setMessageSize(uint32_t size)
    {
        m_messageSize = size;
        updateReadBounds();
    }
    uint8_t getPaddingCount() const { return m_paddingCount; }
    void setPaddingCount(uint8_t count) { m_paddingCount = count; }
    uint8_t* getDataBuffer() { return m_buffer.data(); }
    uint8_t* getReadBuffer() { return m_buffer.data() + m_readPos; }

private:
    // Whether `bytes` at the read position lie between the header position and the end of the data and of
    // the buffer: one subtraction and one compare against the bounds kept below.
    bool canRead(size_t bytes) const { return uint64_t{m_readPos} + bytes - m_readBase <= m_readSpan; }
    // After every change of the header position or the message size.
    void updateReadBounds();
    void checkRead(size_t bytes) const
    {
        if (!canRead(bytes)) [[unlikely]]
            throwEof();
    }
    // The value at `bytes`, which then points past it.
    template<typename T>
    static T loadValue(const uint8_t*& bytes)
    {
        T value = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // One load instead of a shift per byte.
            std::memcpy(&value, bytes, sizeof(T));
        } else {
            for (size_t i = 0; i < sizeof(T); ++i)
                value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
        }
        bytes += sizeof(T);
        return value;
    }
    [[noreturn]] static void throwEof();
    template<typename T>
    T peekValue() const
    {
        checkRead(sizeof(T));
        const uint8_t* bytes = m_buffer.data() + m_readPos;
        return loadValue<T>(bytes);
    }
    template<typename T>
    T readValue()
    {
        const T value = peekValue<T>();
        m_readPos += sizeof(T);
        return value;
    }

    uint8_t m_headerReserve{8};
    // Wider than the 16-bit wire sizes: a payload may fill the buffer to its end at 65,536.
    uint32_t m_headerPos{8};
    uint32_t m_readPos{8};
    uint32_t m_messageSize{0};
    // A read fits where its end minus m_readBase is at most m_readSpan (unsigned): from the header position
    // to the end of the data, cut at the buffer's end. A header past the buffer's end lets nothing fit.
    uint64_t m_readBase{8};
    uint64_t m_readSpan{0};
    uint8_t m_paddingCount{0};
    std::array<uint8_t, BufferMaxSize> m_buffer{};
};

using InputMessagePtr = std::shared_ptr<InputMessage>;
