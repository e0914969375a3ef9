/*
 * Builds an outgoing packet in a fixed buffer that grows at both ends. The body is appended from a
 * write position starting after a header reserve, and header words are then written backwards into
 * that reserve. m_headerPos marks where the message begins and m_messageSize counts body plus
 * header bytes, and getBuffer returns exactly that span.
 */
#include "net/output_message.h"

#include <cstring>

#include "core/crypt.h"
#include "core/exception.h"
#include "net/message_header.h"

OutputMessage::OutputMessage()
{
    reset();
}

void OutputMessage::reset()
{
    // The reserve (7 or 8) follows the client version at each reset.
    m_headerReserve = net::headerReserve();
    m_headerPos = m_headerReserve;
    m_writePos = m_headerReserve;
    m_messageSize = 0;
}

void OutputMessage::setBuffer(std::string_view bytes)
{
    reset();
    addBytes(bytes);
}

std::string_view OutputMessage::getBuffer() const
{
    // With a reserve of 8, 10 body bytes and one U16 header, headerPos is 6 and size 12, so the
    // view covers bytes 6 to 17.
    return {reinterpret_cast<const char*>(m_buffer.data()) + m_headerPos, m_messageSize};
}

void OutputMessage::checkWrite(size_t bytes) const
{
    if (m_writePos + bytes > BufferMaxSize)
        throw stdext::exception("OutputMessage max buffer size reached");
}

void OutputMessage::checkHeader(size_t bytes) const
{
    // The header area is bytes 0 up to m_headerPos, so an 8-byte reserve fits at most two U32
    // headers.
    if (bytes > m_headerPos)
        throw stdext::exception("OutputMessage header area exhausted at position {}", m_headerPos);
}

template<typename T>
void OutputMessage::writeValue(T value)
{
    checkWrite(sizeof(T));
    // Little-endian: byte i takes bits 8i to 8i+7.
    for (size_t i = 0; i < sizeof(T); ++i)
        m_buffer[m_writePos + i] = static_cast<uint8_t>(value >> (8 * i));
    m_writePos += sizeof(T);
    m_messageSize += sizeof(T);
}

void OutputMessage::addU8(uint8_t value) { writeValue(value); }
void OutputMessage::addU16(uint16_t value) { writeValue(value); }
void OutputMessage::addU32(uint32_t value) { writeValue(value); }
void OutputMessage::addU64(uint64_t value) { writeValue(value); }

void OutputMessage::addBytes(std::string_view bytes)
{
    checkWrite(bytes.size());
    std::memcpy(m_buffer.data() + m_writePos, bytes.data(), bytes.size());
    m_writePos += bytes.size();
    m_messageSize += static_cast<uint32_t>(bytes.size());
}

void OutputMessage::addString(std::string_view text)
{
    if (text.size() > BufferMaxSize)
        throw stdext::exception("string length > {}", BufferMaxSize);
    // Checked for prefix and text together, so a string that does not fit leaves no stray length
    // prefix.
    checkWrite(text.size() + 2);
    addU16(static_cast<uint16_t>(text.size()));
    addBytes(text);
}

void OutputMessage::addPaddingBytes(int count, uint8_t fill)
{
    if (count <= 0)
        return;
    checkWrite(static_cast<size_t>(count));
    std::memset(m_buffer.data() + m_writePos, fill, static_cast<size_t>(count));
    m_writePos += static_cast<uint32_t>(count);
    m_messageSize += static_cast<uint32_t>(count);
}

void OutputMessage::encryptRsa()
{
    const int32_t size = g_crypt.rsaGetSize();
    if (size <= 0 || m_messageSize < static_cast<uint32_t>(size))
        throw stdext::exception("insufficient bytes in buffer to encrypt");
    // Scripts can move the write position: the block must still start inside the buffer.
    if (m_writePos < static_cast<uint32_t>(size))
        throw stdext::exception("insufficient bytes in buffer to encrypt: write position {} is below the key size {}",
                                m_writePos, size);
    // Encrypts in place the key-size bytes just before the write position.
    if (!g_crypt.rsaEncrypt(m_buffer.data() + m_writePos - size, size))
        throw stdext::exception("rsa encryption failed");
}

void OutputMessage::setMessageSize(uint32_t size)
{
    // Bounded from the header start, since the message spans m_headerPos to m_headerPos + size.
    if (uint64_t{m_headerPos} + size > BufferMaxSize)
        throw stdext::exception("OutputMessage max buffer size reached");
    m_messageSize = size;
}

void OutputMessage::setWritePos(uint32_t writePos)
{
    // The appends check what follows the position.
    if (writePos > BufferMaxSize)
        throw stdext::exception("OutputMessage max buffer size reached");
    m_writePos = writePos;
}

void OutputMessage::writeHeaderU8(uint8_t value)
{
    checkHeader(1);
    // Each header word goes in front of the previous one, so the last one written comes first.
    --m_headerPos;
    m_buffer[m_headerPos] = value;
    ++m_messageSize;
}

void OutputMessage::writeHeaderU16(uint16_t value)
{
    checkHeader(2);
    m_headerPos -= 2;
    m_buffer[m_headerPos] = static_cast<uint8_t>(value);
    m_buffer[m_headerPos + 1] = static_cast<uint8_t>(value >> 8);
    m_messageSize += 2;
}

void OutputMessage::writeHeaderU32(uint32_t value)
{
    checkHeader(4);
    m_headerPos -= 4;
    for (int i = 0; i < 4; ++i)
        m_buffer[m_headerPos + i] = static_cast<uint8_t>(value >> (8 * i));
    m_messageSize += 4;
}
