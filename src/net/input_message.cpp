/*
 * Implements the message's reads beyond the inline fixed-width ones. It also provides the reset
 * and refill steps that keep m_readBase and m_readSpan in step with the header position and
 * message size, so that every read can be bounded by canRead.
 */
#include "net/input_message.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/crypt.h"
#include "core/exception.h"
#include "net/message_header.h"

InputMessage::InputMessage()
{
    reset();
}

void InputMessage::reset()
{
    m_headerReserve = net::headerReserve();
    m_headerPos = m_headerReserve;
    m_readPos = m_headerReserve;
    m_messageSize = 0;
    updateReadBounds();
}

void InputMessage::updateReadBounds()
{
    // The sum is taken in 64 bits and capped at the buffer's end. For example, header 8 with size
    // 65,535 gives end 65,536 and a span of 65,528.
    const uint64_t end = std::min<uint64_t>(uint64_t{m_headerPos} + m_messageSize, BufferMaxSize);
    if (end >= m_headerPos) {
        m_readBase = m_headerPos;
        m_readSpan = end - m_headerPos;
    } else {
        // Any end minus this is at least 1.
        m_readBase = UINT64_MAX;
        m_readSpan = 0;
    }
}

void InputMessage::setBuffer(std::string_view bytes)
{
    reset();
    if (m_headerReserve + bytes.size() > BufferMaxSize)
        throw stdext::exception("InputMessage max buffer size reached");
    std::memcpy(m_buffer.data() + m_headerReserve, bytes.data(), bytes.size());
    m_messageSize = static_cast<uint32_t>(bytes.size());
    updateReadBounds();
}

std::string_view InputMessage::getBuffer() const
{
    return {reinterpret_cast<const char*>(m_buffer.data()) + m_headerPos, m_messageSize};
}

void InputMessage::throwEof() { throw stdext::exception("InputMessage eof reached"); }

uint64_t InputMessage::getU64Bytes()
{
    checkRead(8);
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<uint64_t>(getU8()) << (8 * i);
    return value;
}

std::string InputMessage::getString()
{
    // The length is only peeked, and the length plus its two bytes are checked together, so a
    // short string throws with the read position unmoved.
    const uint16_t length = peekU16();
    checkRead(2 + size_t{length});
    m_readPos += 2;
    std::string text(reinterpret_cast<const char*>(m_buffer.data()) + m_readPos, length);
    m_readPos += length;
    return text;
}

void InputMessage::skipString()
{
    const uint16_t length = peekU16();
    checkRead(2 + size_t{length});
    m_readPos += 2 + uint32_t{length};
}

namespace {

// 10^0 to 10^22, the powers of ten a double holds exactly; the wire's precisions stay far below the end.
constexpr auto ExactPowersOfTen = [] {
    std::array<double, 23> powers{};
    double power = 1.0;
    for (double& entry : powers) {
        entry = power;
        power *= 10.0;
    }
    return powers;
}();

double powerOfTen(uint8_t exponent)
{
    return exponent < ExactPowersOfTen.size() ? ExactPowersOfTen[exponent] : std::pow(10.0, exponent);
}

} // namespace

double InputMessage::getDouble()
{
    checkRead(5);
    const uint8_t precision = getU8();
    // The wire stores the value plus 0x7FFFFFFF, unsigned. A raw 0x7FFFFFFF + 1234 with precision
    // 2 reads as 1234 / 100 = 12.34.
    const auto value = static_cast<int32_t>(getU32() - 0x7FFFFFFFu);
    return value / powerOfTen(precision);
}

bool InputMessage::decryptRsa(int size)
{
    // A negative size is checked as zero.
    checkRead(static_cast<size_t>(std::max(size, 0)));
    // A failed RSA operation is never reported as a good block.
    const bool decrypted = g_crypt.rsaDecrypt(m_buffer.data() + m_readPos, size);
    // getU8 runs even when the RSA call failed, so the read position moves one byte either way.
    return getU8() == 0 && decrypted;
}

std::vector<uint8_t> InputMessage::copyUnreadBytes(int max) const
{
    const int unread = getUnreadSize();
    if (max < 0 || unread <= 0)
        return {};
    const int count = std::min(max, unread);
    return {m_buffer.begin() + m_readPos, m_buffer.begin() + m_readPos + count};
}

void InputMessage::skipBytes(uint32_t bytes)
{
    // Summed in 64 bits so that a huge skip cannot wrap around below the end of the data.
    m_readPos = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_readPos} + bytes, m_headerPos + m_messageSize));
}

void InputMessage::fillBuffer(const uint8_t* bytes, size_t size)
{
    // The size limit counts from the read position, where the bytes land, not from the header
    // reserve.
    if (m_readPos + size > BufferMaxSize)
        throw stdext::exception("InputMessage max buffer size reached");
    std::memcpy(m_buffer.data() + m_readPos, bytes, size);
    m_messageSize += static_cast<uint32_t>(size);
    updateReadBounds();
}
