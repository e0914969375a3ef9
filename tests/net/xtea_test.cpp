/*
 * Checks xteaEncrypt and xteaDecrypt against published vectors and against reference::crypt:
 * single blocks, a block repeated many times, and random buffers whose sizes sit around the batch
 * widths, where a trailing partial block must come out unchanged. A last test checks
 * computeAdler32 against a known value, the empty input and reference::adler.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/adler32.h"
#include "net/xtea.h"
#include "reference_framing.h"

namespace {

// One known-answer case: the key, the plaintext block as two words and the ciphertext words it
// must become.
struct Vector
{
    XteaKey key;
    uint32_t plain[2];
    uint32_t cipher[2];
};

// Published vectors, given as big-endian words; our blocks carry the words little-endian.
const Vector Vectors[] = {
    {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41424344, 0x45464748}, {0x497DF3D0, 0x72612CB5}},
    {{0, 0, 0, 0}, {0x41424344, 0x45464748}, {0xA0390589, 0xF8B8EFA5}},
};

} // namespace

TEST(Xtea, AgreesWithPublishedVectorsAndTheReference)
{
    for (const Vector& vector : Vectors) {
        // reference::u32 lays each word out in the block's byte order, so the expected ciphertext
        // is built the same way for comparison.
        std::string block = reference::u32(vector.plain[0]) + reference::u32(vector.plain[1]);
        xteaEncrypt(reinterpret_cast<uint8_t*>(block.data()), block.size(), vector.key);
        EXPECT_EQ(block, reference::u32(vector.cipher[0]) + reference::u32(vector.cipher[1]));
        // Decrypting in place must restore the plaintext, so the round trip runs on the same
        // buffer.
        xteaDecrypt(reinterpret_cast<uint8_t*>(block.data()), block.size(), vector.key);
        EXPECT_EQ(block, reference::u32(vector.plain[0]) + reference::u32(vector.plain[1]));

        // The same block many times over goes through the batched rounds: every copy gives the vector.
        const std::string plainBlock = block;
        const std::string cipherBlock = reference::u32(vector.cipher[0]) + reference::u32(vector.cipher[1]);
        std::string blocks;
        // Forty copies make a 320-byte buffer; each 8-byte slice must equal the single-block
        // result, so no path may mix neighbouring blocks.
        for (int i = 0; i < 40; ++i)
            blocks += plainBlock;
        xteaEncrypt(reinterpret_cast<uint8_t*>(blocks.data()), blocks.size(), vector.key);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(blocks.substr(i * 8, 8), cipherBlock) << "block " << i;
        xteaDecrypt(reinterpret_cast<uint8_t*>(blocks.data()), blocks.size(), vector.key);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(blocks.substr(i * 8, 8), plainBlock) << "block " << i;
    }

    // Many independent blocks, against the textbook routine.
    const reference::Key key{0xDEADBEEF, 0x01234567, 0x89ABCDEF, 0x0BADF00D};
    std::string data;
    // 512 bytes, 64 whole blocks, byte i set to i * 7 truncated to a char, so the blocks differ
    // from each other.
    for (int i = 0; i < 64 * 8; ++i)
        data.push_back(static_cast<char>(i * 7));
    std::string expected = data;
    // reference::crypt with true encrypts, giving the expected ciphertext.
    reference::crypt(expected, key, true);
    xteaEncrypt(reinterpret_cast<uint8_t*>(data.data()), data.size(), key);
    EXPECT_EQ(data, expected);
}

TEST(Xtea, BatchedBlocksAgreeWithTheReferenceOnRandomData)
{
    // Sizes around the batch widths, with partial trailing blocks that must stay as they are.
    std::mt19937 random(40);
    const auto word = [&random] { return static_cast<uint32_t>(random()); };
    // 0 is empty input, 7 holds no whole block, 129 leaves one trailing byte and 16389 (2048
    // blocks plus 5) leaves five; those trailing bytes must match the reference untouched.
    for (const size_t size : {0u, 7u, 8u, 63u, 64u, 120u, 128u, 129u, 136u, 255u, 256u, 1000u, 1024u, 16389u}) {
        const reference::Key key{word(), word(), word(), word()};
        std::string plain(size, '\0');
        for (char& byte : plain)
            byte = static_cast<char>(random());

        std::string data = plain;
        std::string expected = plain;
        reference::crypt(expected, key, true);
        xteaEncrypt(reinterpret_cast<uint8_t*>(data.data()), data.size(), key);
        EXPECT_EQ(data, expected) << "encrypting " << size << " bytes";

        // The reference decryption turns the expected bytes back, and the last check also requires
        // the round trip to return the original plain bytes.
        reference::crypt(expected, key, false);
        xteaDecrypt(reinterpret_cast<uint8_t*>(data.data()), data.size(), key);
        EXPECT_EQ(data, expected) << "decrypting " << size << " bytes";
        EXPECT_EQ(data, plain);
    }
}

TEST(Adler32, AgreesWithZlib)
{
    const std::string text = "Wikipedia";
    EXPECT_EQ(computeAdler32(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0x11E60398u);
    // A null pointer with length 0 must give 1, the Adler-32 starting value.
    EXPECT_EQ(computeAdler32(nullptr, 0), 1u);
    const std::string large(100000, 'z');
    // A long run of one byte, compared with reference::adler.
    EXPECT_EQ(computeAdler32(reinterpret_cast<const uint8_t*>(large.data()), large.size()), reference::adler(large));
}
