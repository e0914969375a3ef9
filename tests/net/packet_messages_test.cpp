/*
 * Checks the byte-level rules of InputMessage and OutputMessage. These cover little-endian
 * integers, strings behind a u16 length, the header reserve that follows the client version set
 * through ClientVersionGuard, and the limits of data and buffer. Reads and appends that do not fit
 * throw stdext::exception, and the tests check the position or size each failure leaves behind.
 * The RSA tests install a tiny public key in g_crypt so the block-position check can be reached.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/crypt.h"
#include "core/exception.h"
#include "net/input_message.h"
#include "net/output_message.h"
#include "version_guard.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

namespace {

// Each value is truncated to a char, so callers pass byte values from 0 to 255.
std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (const int value : values)
        text.push_back(static_cast<char>(value));
    return text;
}

} // namespace

TEST(InputMessage, ReadsLittleEndianValuesAndStrings)
{
    const ClientVersionGuard version(1404);
    auto message = InputMessage::create();
    // A u8 1, a u16 0x1234, a u32 0x12345678, a u64 0x0102030405060708, and "hi" behind its u16
    // length 2: 19 bytes in all, each integer least significant byte first.
    message->setBuffer(bytes({0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 8, 7, 6, 5, 4, 3, 2, 1, 2, 0, 'h', 'i'}));
    EXPECT_EQ(message->getUnreadSize(), 19);
    EXPECT_EQ(message->getU8(), 0x01);
    // peekU16 reads without moving, so the read size stays at 1.
    EXPECT_EQ(message->peekU16(), 0x1234);
    EXPECT_EQ(message->getReadSize(), 1);
    EXPECT_EQ(message->getU16(), 0x1234);
    EXPECT_EQ(message->getU32(), 0x12345678u);
    EXPECT_EQ(message->getU64(), 0x0102030405060708ull);
    EXPECT_EQ(message->getString(), "hi");
    EXPECT_TRUE(message->eof());
}

TEST(InputMessage, ReadPastTheEndThrowsAndMovesNothing)
{
    auto message = InputMessage::create();
    message->setBuffer(bytes({1, 2, 3}));
    EXPECT_EQ(message->getU16(), 0x0201);
    // Only one byte is left for a two-byte read. The read throws and the position stays at 2, so
    // the last byte can still be read.
    EXPECT_THAT([&] { message->getU16(); }, ThrowsMessage<stdext::exception>("InputMessage eof reached"));
    EXPECT_EQ(message->getReadSize(), 2);
    EXPECT_EQ(message->getU8(), 3);

    // A string whose length passes the data fails as a whole.
    message->setBuffer(bytes({5, 0, 'a', 'b'}));
    EXPECT_THROW(message->getString(), stdext::exception);
    // The failed string also leaves its two length bytes unread.
    EXPECT_EQ(message->getReadSize(), 0);

    message->setBuffer(bytes({1, 2}));
    // Skipping past the data stops at its end instead of throwing: the read size is 2, and the
    // next read fails.
    message->skipBytes(10);
    EXPECT_EQ(message->getReadSize(), 2);
    EXPECT_THROW(message->getU8(), stdext::exception);
}

TEST(InputMessage, FieldsInARowReadAsOneByOneReadsAndFailAtTheSameField)
{
    auto message = InputMessage::create();
    message->setBuffer(bytes({0x78, 0x56, 0x34, 0x12, 0x09, 0x34, 0x12}));
    // Fields are read in the listed order, 4 + 1 + 2 bytes, which uses all seven.
    const auto [id, kind, value] = message->getFields<uint32_t, uint8_t, uint16_t>();
    EXPECT_EQ(id, 0x12345678u);
    EXPECT_EQ(kind, 9);
    EXPECT_EQ(value, 0x1234);
    EXPECT_TRUE(message->eof());

    // Short of the last field: the fields before it are read, as getU32 then getU16 would have.
    message->setBuffer(bytes({1, 0, 0, 0, 2}));
    const auto readIdAndValue = [&] { message->getFields<uint32_t, uint16_t>(); };
    EXPECT_THAT(readIdAndValue, ThrowsMessage<stdext::exception>("InputMessage eof reached"));
    // The u32 has been consumed and only the u16 failed, leaving the single byte 2 to read.
    EXPECT_EQ(message->getReadSize(), 4);
    EXPECT_EQ(message->getU8(), 2);
}

TEST(InputMessage, NextByteStopsAtTheEndAndThrowsPastTheBuffer)
{
    auto message = InputMessage::create();
    message->setBuffer(bytes({7, 8}));
    uint8_t value = 0;
    EXPECT_TRUE(message->getNextU8(value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(message->getNextU8(value));
    EXPECT_EQ(value, 8);
    // At the end of the data getNextU8 returns false without throwing or moving.
    EXPECT_FALSE(message->getNextU8(value));
    EXPECT_EQ(message->getReadSize(), 2);

    // A size that runs past the buffer: the data is not at its end, yet the next byte is out of bounds.
    message->setReadPos(InputMessage::BufferMaxSize);
    message->setMessageSize(InputMessage::BufferMaxSize);
    EXPECT_THAT([&] { message->getNextU8(value); }, ThrowsMessage<stdext::exception>("InputMessage eof reached"));
}

TEST(InputMessage, ReadsStayBetweenTheHeaderAndTheEndOfTheDataAndOfTheBuffer)
{
    struct Case
    {
        const char* name;
        uint32_t headerPos;
        uint32_t messageSize;
        uint32_t readPos;
        size_t bytes;
        bool fits;
    };
    // With header 8 and size 3 the data ends at 11. A 2-byte read at 9 ends there and fits, while
    // one at 10 would end at 12 and fails. In front of the header, a read from 6 ends at the
    // header, 8, and is allowed, while one from 5 ends at 7 and is refused. With a size of
    // BufferMaxSize, the end of the buffer is the limit rather than the end of the data.
    const Case cases[] = {
        {"inside the data", 8, 3, 8, 2, true},
        {"up to the data's end", 8, 3, 9, 2, true},
        {"past the data's end", 8, 3, 10, 2, false},
        {"wholly in front of the header", 8, 3, 5, 2, false},
        {"ending at the header", 8, 3, 6, 2, true},
        {"up to the buffer's end", 8, InputMessage::BufferMaxSize, InputMessage::BufferMaxSize - 2, 2, true},
        {"past the buffer's end", 8, InputMessage::BufferMaxSize, InputMessage::BufferMaxSize - 1, 2, false},
        {"a header past the buffer", 70000, 10, 70000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = InputMessage::create();
        message->setHeaderPos(c.headerPos);
        message->setMessageSize(c.messageSize);
        message->setReadPos(c.readPos);
        const auto read = [&] {
            if (c.bytes == 1)
                message->getU8();
            else
                message->getU16();
        };
        if (c.fits) {
            EXPECT_NO_THROW(read());
            EXPECT_EQ(message->getReadPos(), c.readPos + c.bytes);
        } else {
            EXPECT_THROW(read(), stdext::exception);
            // A refused read leaves the read position unchanged.
            EXPECT_EQ(message->getReadPos(), c.readPos);
        }
    }
}

TEST(InputMessage, GetDoubleAppliesPrecisionAndOffset)
{
    auto message = InputMessage::create();
    // getDouble reads a u8 precision, then a u32 less 0x7FFFFFFF, and divides by 10 to that power:
    // here 12345 / 10^2 = 123.45.
    const uint32_t value = 0x7FFFFFFFu + 12345;
    message->setBuffer(bytes({2, int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF),
                              int(value >> 24)}));
    EXPECT_DOUBLE_EQ(message->getDouble(), 123.45);
}

TEST(InputMessage, GetDoubleDividesExactlyAsPowAtEveryPrecision)
{
    // Past 22 the powers of ten are no longer exact doubles: the divisor must stay the library pow's, bit for bit.
    auto message = InputMessage::create();
    const uint32_t value = 0x7FFFFFFFu + 123456789;
    // Precisions run up to 255, the largest a byte holds; 10^255 is still a finite double.
    for (const int precision : {0, 1, 2, 22, 23, 37, 200, 255}) {
        message->setBuffer(bytes({precision, int(value & 0xFF), int((value >> 8) & 0xFF),
                                  int((value >> 16) & 0xFF), int(value >> 24)}));
        // Volatile: the compiler's folded pow rounds differently from the library's past 22.
        volatile double exponent = precision;
        EXPECT_EQ(message->getDouble(), 123456789 / std::pow(10.0, exponent)) << "precision " << precision;
    }
}

TEST(InputMessage, HeaderReserveFollowsClientVersionAndBoundsSetBuffer)
{
    struct Case
    {
        uint16_t version;
        uint16_t reserve;
        size_t largest;
    };
    // Version 1404 reserves 8 header bytes and 1405 reserves 7. The largest setBuffer is what
    // remains of 65536: 65528 and 65529.
    for (const Case c : {Case{1404, 8, 65528}, Case{1405, 7, 65529}}) {
        const ClientVersionGuard version(c.version);
        auto message = InputMessage::create();
        EXPECT_EQ(message->getReadPos(), c.reserve);
        message->setBuffer(std::string(c.largest, 'x'));
        EXPECT_EQ(message->getUnreadSize(), static_cast<int>(c.largest));
        EXPECT_THAT([&] { message->setBuffer(std::string(c.largest + 1, 'x')); },
                    ThrowsMessage<stdext::exception>("InputMessage max buffer size reached"));
        // An over-large setBuffer throws and leaves the message empty, with the read position back
        // at the reserve.
        EXPECT_EQ(message->getMessageSize(), 0);
        EXPECT_EQ(message->getReadPos(), c.reserve);

        auto output = OutputMessage::create();
        // OutputMessage starts writing after the same reserve.
        EXPECT_EQ(output->getWritePos(), c.reserve);
    }
}

TEST(InputMessage, CopyUnreadBytesTakesAtMostWhatIsLeft)
{
    auto message = InputMessage::create();
    message->setBuffer(bytes({1, 2, 3, 4}));
    message->getU8();
    // copyUnreadBytes(n) returns at most the bytes left from the read position, returns nothing
    // for a negative count, and does not advance.
    EXPECT_THAT(message->copyUnreadBytes(2), ElementsAre(2, 3));
    EXPECT_THAT(message->copyUnreadBytes(10), ElementsAre(2, 3, 4));
    EXPECT_TRUE(message->copyUnreadBytes(-1).empty());
    EXPECT_EQ(message->getReadSize(), 1);
}

TEST(InputMessage, FillBufferRefusesToPassTheBuffer)
{
    auto message = InputMessage::create();
    const std::string data(InputMessage::BufferMaxSize, 'x');
    EXPECT_THAT([&] { message->fillBuffer(reinterpret_cast<const uint8_t*>(data.data()), data.size()); },
                ThrowsMessage<stdext::exception>("InputMessage max buffer size reached"));
    // The refused fill writes nothing, so the message size stays 0.
    EXPECT_EQ(message->getMessageSize(), 0);
}

TEST(InputMessage, DecryptRsaWithWrongSizeIsNotSuccess)
{
    auto message = InputMessage::create();
    message->setBuffer(bytes({0, 1, 2}));
    // No key of that size: the RSA step fails, so a leading zero byte must not pass as a good block.
    EXPECT_FALSE(message->decryptRsa(3));
    EXPECT_EQ(message->getReadSize(), 1);
}

TEST(OutputMessage, WritesLittleEndianValuesStringsAndPadding)
{
    auto message = OutputMessage::create();
    message->addU8(0x01);
    message->addU16(0x1234);
    message->addU32(0x12345678);
    message->addU64(0x0102030405060708ull);
    message->addString("hi");
    // A padding count of 0 or below adds nothing; a count of 2 adds two bytes of the given value,
    // 9.
    message->addPaddingBytes(0, 9);
    message->addPaddingBytes(-3, 9);
    message->addPaddingBytes(2, 9);
    EXPECT_EQ(message->getBuffer(),
              bytes({1, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 8, 7, 6, 5, 4, 3, 2, 1, 2, 0, 'h', 'i', 9, 9}));
    // 21 = 1 + 2 + 4 + 8 + (2 + 2) + 2.
    EXPECT_EQ(message->getMessageSize(), 21);
}

TEST(OutputMessage, AppendsThatDoNotFitThrowAndWriteNothing)
{
    const ClientVersionGuard version(1404);
    auto message = OutputMessage::create();
    // At version 1404 the capacity is 65528. A 65536-byte string passes the length check but does
    // not fit once its 2-byte prefix is added; one byte longer, it fails the length check first.
    EXPECT_THAT([&] { message->addString(std::string(65536, 'x')); },
                ThrowsMessage<stdext::exception>("OutputMessage max buffer size reached"));
    EXPECT_THAT([&] { message->addString(std::string(65537, 'x')); },
                ThrowsMessage<stdext::exception>("string length > 65536"));
    EXPECT_EQ(message->getMessageSize(), 0);

    // 65526 bytes leave 2 free: a u32 does not fit, a u16 fills the buffer exactly, and then even
    // a u8 is refused.
    message->addBytes(std::string(65528 - 2, 'x'));
    EXPECT_THROW(message->addU32(1), stdext::exception);
    message->addU16(1);
    EXPECT_THROW(message->addU8(1), stdext::exception);
    EXPECT_EQ(message->getMessageSize(), 65528);

    // A refused setBuffer leaves the message empty rather than at its previous 65528 bytes.
    EXPECT_THROW(message->setBuffer(std::string(65529, 'x')), stdext::exception);
    EXPECT_EQ(message->getMessageSize(), 0);
}

TEST(OutputMessage, SetMessageSizeRefusesAnEndPastTheBuffer)
{
    const ClientVersionGuard version(1404);
    auto message = OutputMessage::create();
    message->setMessageSize(65528);
    EXPECT_EQ(message->getMessageSize(), 65528);
    // An end one byte past 65528 throws and keeps the previous size.
    EXPECT_THAT([&] { message->setMessageSize(65529); },
                ThrowsMessage<stdext::exception>("OutputMessage max buffer size reached"));
    EXPECT_EQ(message->getMessageSize(), 65528);
}

TEST(OutputMessage, EncryptRsaNeedsAKeySizedBlock)
{
    auto message = OutputMessage::create();
    message->addBytes("short");
    // Five written bytes are too few for a key-sized block, so encryptRsa throws instead of
    // encrypting.
    EXPECT_THAT([&] { message->encryptRsa(); },
                ThrowsMessage<stdext::exception>(HasSubstr("insufficient bytes in buffer to encrypt")));
}

TEST(OutputMessage, EncryptRsaRefusesABlockThatWouldStartInFrontOfTheBuffer)
{
    // A two-byte key (3233 = 61 * 53), taken away again afterwards.
    g_crypt.rsaSetPublicKey("3233", "17");
    struct KeyReset
    {
        // The destructor runs when the test's scope ends, even after a failed assertion, so no
        // later test sees this key.
        ~KeyReset() { g_crypt.rsaSetPublicKey("0", "0"); }
    } keyReset;
    ASSERT_EQ(g_crypt.rsaGetSize(), 2);

    auto message = OutputMessage::create();
    message->addBytes(bytes({0, 1, 0, 2}));
    // The block is the key-sized run of bytes ending at the write position. At position 1 it would
    // start one byte in front of the buffer, so the call throws and the write position stays at 1.
    message->setWritePos(1);
    EXPECT_THAT([&] { message->encryptRsa(); },
                ThrowsMessage<stdext::exception>(
                    "insufficient bytes in buffer to encrypt: write position 1 is below the key size 2"));
    EXPECT_EQ(message->getWritePos(), 1u);

    // A block that ends at the key size starts at the buffer's first byte: allowed.
    message->setWritePos(2);
    EXPECT_NO_THROW(message->encryptRsa());
}
