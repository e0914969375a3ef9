/*
 * Tests Crypt against outside references. Protected texts carry a "dpapi:v1:" prefix and base64,
 * and are sealed with a 32-byte key file kept in the user's data folder under HOME. Machine-bound
 * scrambled texts are checked against an independent Python decoder, and the machine UUID must
 * survive a round trip. SHA-256 and CRC-32 are compared with sha256sum and zlib, and raw RSA with
 * openssl pkeyutl without padding. CryptUserTest restarts g_resources under a new HOME to act as
 * another user, and ScopedEnv puts back each environment variable it changed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/bn.h>
#include <sys/stat.h>
#include <uuid/uuid.h>

#include "app/graphical_application.h"
#include "app/platform/platform.h"
#include "core/base64.h"
#include "core/crypt.h"
#include "core/resource_manager.h"
#include "support/child_process.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

namespace {

// Uses EXPECT rather than ASSERT, so a failing program is reported and its output is still
// returned to the caller.
ProgramResult run(const std::string& program, const std::vector<std::string>& args)
{
    ProgramResult result = runProgram(program, args, {});
    EXPECT_EQ(result.status, 0) << program << ": " << result.err;
    return result;
}

// Removes only the trailing CR and LF characters, so "1a2b\r\n" becomes "1a2b" and can be compared
// with Crypt's strings.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Opened in binary mode, so key bytes and RSA blocks come back byte for byte.
std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    // The old value is copied into a std::string before setenv runs, because setenv may invalidate
    // the pointer that getenv returned. A nullopt value unsets the variable.
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if it had none at construction.
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Keeps the pointer it was given; both users pass string literals, which outlive the object.
    const char* m_name;
    std::optional<std::string> m_old;
};

// The user's data folder follows HOME, which PhysicsFS reads when it starts.
class CryptUserTest : public ::testing::Test
{
protected:
    void SetUp() override { startAs("first"); }
    void TearDown() override { g_resources.terminate(); }

    // PhysicsFS reads HOME only when it starts, so it is shut down before HOME changes. emplace
    // destroys the previous ScopedEnv first, which puts the original HOME back, so the new object
    // saves the original and the teardown restores it.
    void startAs(const std::string& user)
    {
        if (started)
            g_resources.terminate();
        home.emplace("HOME", (temp / user).string());
        std::filesystem::create_directories(temp / user);
        g_resources.init("core_tests");
        started = true;
    }

    // Resolves to HOME/.local/share/<compact name>/<key file name>, which holds because
    // XDG_DATA_HOME is unset below.
    std::filesystem::path keyFile(const std::string& user) const
    {
        return temp / user / ".local/share" / g_app.getCompactName() / std::string(Crypt::KeyFileName);
    }

    TempDir temp;
    // Unset so the data folder falls back to HOME. Members are destroyed in reverse order, so HOME
    // and this variable are restored before temp is removed.
    ScopedEnv xdg{"XDG_DATA_HOME", std::nullopt};
    std::optional<ScopedEnv> home;
    bool started = false;
    // One Crypt serves every user, so the only thing that changes between users is the key file
    // that is found.
    Crypt crypt;
};

} // namespace

TEST_F(CryptUserTest, ProtectedTextsOpenOnlyForTheSameUser)
{
    // 24 bytes with a zero byte inside, so the length must be carried through rather than ending
    // at the zero byte.
    const std::string secret = std::string("senha secreta \0 com zero", 24);
    const std::string stored = crypt.encrypt(secret, true);
    ASSERT_THAT(stored, MatchesRegex("dpapi:v1:[A-Za-z0-9+/]+=*"));
    EXPECT_NE(stored, crypt.encrypt(secret, true)) << "each protection draws a new nonce";
    EXPECT_EQ(crypt.decrypt(stored, true), secret);
    EXPECT_EQ(crypt.decrypt(crypt.encrypt("", true), true), "");

    struct stat status {};
    ASSERT_EQ(::stat(keyFile("first").c_str(), &status), 0);
    // Owner read and write only (0600), and exactly 32 bytes.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 32);
    const std::string key = readFile(keyFile("first"));
    crypt.encrypt("again", true);
    EXPECT_EQ(readFile(keyFile("first")), key) << "the key is made once";

    // Tampering with any byte breaks it.
    std::string sealed = *base64::decode(stored.substr(9));
    sealed[sealed.size() / 2] ^= 1;
    EXPECT_EQ(crypt.decrypt("dpapi:v1:" + base64::encode(sealed), true), "");

    // The new HOME has no key file yet.
    startAs("second");
    EXPECT_EQ(crypt.decrypt(stored, true), "") << "no key file: nothing to open it with";
    crypt.encrypt("makes the second user's key", true);
    EXPECT_EQ(crypt.decrypt(stored, true), "") << "another user's key does not open it";
}

TEST_F(CryptUserTest, MalformedStoredTextsFailQuietly)
{
    const std::vector<std::string> malformed = {"dpapi:v1:", "dpapi:v1:not base64!", "dpapi:v1:QUJD", "dpapi:v1", "",
                                                "%%%%", "AAA=", crypt.encrypt("x", false) + "A"};
    for (const std::string& stored : malformed) {
        // Each text must give empty text in both modes without throwing.
        EXPECT_NO_THROW(EXPECT_EQ(crypt.decrypt(stored, true), "") << stored) << stored;
        EXPECT_NO_THROW(EXPECT_EQ(crypt.decrypt(stored, false), "") << stored) << stored;
    }
    EXPECT_FALSE(crypt.setMachineUUID(""));
    EXPECT_FALSE(crypt.setMachineUUID("not base64"));
    EXPECT_FALSE(crypt.setMachineUUID(crypt.encrypt("short", false)));
    // Right length, not a UUID.
    EXPECT_NO_THROW(EXPECT_FALSE(crypt.setMachineUUID(crypt.encrypt(std::string(36, 'z'), false))));
    // The 36 characters before scrambling would pass, because hyphens may stand anywhere; the
    // added "x" spoils the stored text.
    EXPECT_FALSE(crypt.setMachineUUID(crypt.encrypt("0123456789abcdef0123456789abcdef----", false) + "x"));
}

TEST_F(CryptUserTest, ScrambledTextsMatchAnIndependentDecoder)
{
    // The key comes from a version-5 UUID of the fixed namespace and the installation's name; the stored
    // text is base64 of (Adler-32 LE, text) XOR that key.
    const std::string name = g_app.getCompactName() + g_platform.getCPUName() + g_platform.getOSName() +
        g_resources.getUserDir();
    const std::string stored = crypt.encrypt("machine bound text", false);
    char nameSpace[37];
    // 37 bytes: the 36-character UUID text plus the terminating zero.
    uuid_unparse(Crypt::FixedNamespace.data(), nameSpace);
    // The key byte i is u[7 - i] XOR u[15 - i], which folds the two halves of the UUID in reverse
    // order into 8 bytes that repeat over the data. The first 4 decoded bytes must be the
    // little-endian Adler-32 of the rest.
    const ProgramResult python = run("/usr/bin/python3", {"-c", R"(
import base64, sys, uuid, zlib
u = uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2]).bytes
key = bytes(u[7 - i] ^ u[15 - i] for i in range(8))
data = bytes(b ^ key[i % 8] for i, b in enumerate(base64.b64decode(sys.argv[3], validate=True)))
assert int.from_bytes(data[:4], 'little') == zlib.adler32(data[4:])
print(key.hex())
print(data[4:].decode())
)", nameSpace, name, stored});
    const auto key = Crypt::machineKey(Crypt::FixedNamespace);
    std::string keyHex;
    // Two lowercase hex digits for each byte, as Python's bytes.hex() prints them.
    for (const uint8_t byte : key)
        keyHex += fmt::format("{:02x}", byte);
    EXPECT_EQ(python.out, keyHex + "\nmachine bound text\n");

    EXPECT_EQ(crypt.decrypt(stored, false), "machine bound text");
    EXPECT_EQ(crypt.decrypt(stored, true), "") << "the nil machine UUID is not the fixed namespace";
}

TEST_F(CryptUserTest, MachineUuidIsMadeOnceAndTakenBack)
{
    // Returns the scrambled form, and a second call gives the same text, so the UUID is made only
    // once.
    const std::string stored = crypt.getMachineUUID();
    EXPECT_EQ(crypt.getMachineUUID(), stored);
    const std::string text = crypt.decrypt(stored, false);
    // A lowercase version-4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
    EXPECT_THAT(text, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));

    Crypt next;
    EXPECT_TRUE(next.setMachineUUID(stored));
    EXPECT_EQ(next.getMachineUUID(), stored);

    // Either letter case, hyphens wherever they stand.
    std::string loose = text;
    std::erase(loose, '-');
    for (char& c : loose)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper case, with all hyphens moved to the front. setMachineUUID still accepts it, and
    // getMachineUUID gives back the original stored text, so the UUID is stored in its standard
    // form.
    loose = "----" + loose;
    Crypt other;
    EXPECT_TRUE(other.setMachineUUID(crypt.encrypt(loose, false)));
    EXPECT_EQ(other.getMachineUUID(), stored);
}

TEST(Crypt, RandomUuidsAreVersion4)
{
    Crypt crypt;
    const std::string a = crypt.genUUID();
    EXPECT_THAT(a, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    // Two calls give different UUIDs.
    EXPECT_NE(a, crypt.genUUID());
}

TEST(Crypt, DigestsAgreeWithTheSystemTools)
{
    TempDir temp;
    std::string binary;
    // 1000 bytes of i*7, wrapping when converted to char.
    for (int i = 0; i < 1000; ++i)
        binary += static_cast<char>(i * 7);
    // A text whose CRC-32 has a leading zero digit, so the short form shows.
    std::string shortCrc;
    // Searches decimal strings for the first one whose CRC-32 hex is shorter than 8 digits, which
    // shows that leading zeros are dropped, as Python's format(..., 'x') does.
    for (int i = 0; shortCrc.empty(); ++i) {
        if (Crypt::crc32(std::to_string(i), false).size() < 8)
            shortCrc = std::to_string(i);
    }

    for (const std::string& text : {std::string(), std::string("abc"), binary, shortCrc}) {
        const auto file = temp.write("data", text);
        // sha256sum prints the 64-digit hash first, followed by the file name.
        EXPECT_EQ(Crypt::sha256(text), run("/usr/bin/sha256sum", {file.string()}).out.substr(0, 64));
        const ProgramResult crc = run("/usr/bin/python3",
                                      {"-c", "import sys, zlib; print(format(zlib.crc32(open(sys.argv[1], 'rb').read()), 'x'))",
                                       file.string()});
        EXPECT_EQ(Crypt::crc32(text, false), trimmed(crc.out));
        std::string upper = trimmed(crc.out);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Crypt::crc32(text, true), upper);
    }
    // The empty text has CRC-32 zero, written as the single digit "0".
    EXPECT_EQ(Crypt::crc32("", false), "0");
    EXPECT_THAT(Crypt::crc32(shortCrc, false), SizeIs(::testing::Lt(8u)));
}

namespace {

// A key made by openssl, with its numbers in decimal.
struct RsaKey
{
    std::filesystem::path pem;
    // The key numbers in decimal, keyed by the section names that openssl prints.
    std::map<std::string, std::string> decimal; // modulus, publicExponent, privateExponent, prime1, prime2
};

// Makes a 1024-bit key, which is 128 bytes, and parses openssl's text dump. An indented line
// continues the current section's hex; an unindented line closes the previous section and names a
// new one from the text before its colon.
RsaKey makeRsaKey(const TempDir& temp)
{
    RsaKey key{temp / "key.pem", {}};
    run("/usr/bin/openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", key.pem.string()});
    const std::string text = run("/usr/bin/openssl", {"pkey", "-in", key.pem.string(), "-text", "-noout"}).out;
    // Sections look like "modulus:\n    00:c3:...\n" or "publicExponent: 65537 (0x10001)".
    std::string current, hex;
    // Converts the gathered hex to decimal. Sections with no hex, such as the header line, make
    // BN_hex2bn return 0 and are dropped.
    auto finish = [&] {
        BIGNUM* number = nullptr;
        if (current.empty() || BN_hex2bn(&number, hex.c_str()) == 0) {
            current.clear();
            hex.clear();
            return;
        }
        // BN_bn2dec allocates the string, so it is freed with OPENSSL_free after it is copied.
        char* dec = BN_bn2dec(number);
        key.decimal[current] = dec;
        OPENSSL_free(dec);
        BN_free(number);
        current.clear();
        hex.clear();
    };
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(" ")) {
            for (char c : line) {
                // Only hex digits are kept, so the colons in "00:c3:..." are skipped.
                if (std::isxdigit(static_cast<unsigned char>(c)))
                    hex += c;
            }
            continue;
        }
        finish();
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        current = line.substr(0, colon);
        if (const size_t open = line.find("(0x"); open != std::string::npos)
            hex = line.substr(open + 3, line.find(')') - open - 3);
    }
    // Closes the last section, since no unindented line follows it.
    finish();
    return key;
}

// Raw RSA with no padding, so the result is the bare modular power that Crypt computes. Each call
// overwrites in.bin and out.bin.
std::string pkeyutl(const RsaKey& key, const char* operation, const TempDir& temp, const std::string& input)
{
    const auto in = temp.write("in.bin", input);
    const auto out = temp / "out.bin";
    run("/usr/bin/openssl", {"pkeyutl", operation, "-inkey", key.pem.string(), "-pkeyopt", "rsa_padding_mode:none",
                             "-in", in.string(), "-out", out.string()});
    return readFile(out);
}

} // namespace

TEST(Crypt, RawRsaAgreesWithOpenssl)
{
    TempDir temp;
    const RsaKey key = makeRsaKey(temp);
    // At least these five sections; openssl also prints others, such as the CRT values.
    ASSERT_THAT(key.decimal, SizeIs(::testing::Ge(5u)));

    Crypt crypt;
    crypt.rsaSetPublicKey(key.decimal.at("modulus"), key.decimal.at("publicExponent"));
    crypt.rsaSetPrivateKey(key.decimal.at("prime1"), key.decimal.at("prime2"), key.decimal.at("privateExponent"));
    // 1024 bits gives 128 bytes.
    ASSERT_EQ(crypt.rsaGetSize(), 128);

    std::mt19937 random(7);
    // The first byte stays zero, so the block is below the modulus, whose top byte is not zero.
    // Seed 7 keeps the bytes the same on every run.
    std::string block(128, '\0');
    for (size_t i = 1; i < block.size(); ++i)
        block[i] = static_cast<char>(random());

    std::string encrypted = block;
    ASSERT_TRUE(crypt.rsaEncrypt(reinterpret_cast<uint8_t*>(encrypted.data()), 128));
    EXPECT_EQ(encrypted, pkeyutl(key, "-encrypt", temp, block));

    std::string decrypted = encrypted;
    ASSERT_TRUE(crypt.rsaDecrypt(reinterpret_cast<uint8_t*>(decrypted.data()), 128));
    EXPECT_EQ(decrypted, block);
    EXPECT_EQ(decrypted, pkeyutl(key, "-decrypt", temp, encrypted));

    // A wrong size or a block not below the modulus leaves the buffer as it was.
    std::string unchanged = block;
    EXPECT_FALSE(crypt.rsaEncrypt(reinterpret_cast<uint8_t*>(unchanged.data()), 127));
    EXPECT_FALSE(crypt.rsaDecrypt(reinterpret_cast<uint8_t*>(unchanged.data()), 127));
    EXPECT_EQ(unchanged, block);
    // All 0xff bytes exceed any 1024-bit modulus.
    std::string tooLarge(128, '\xff');
    EXPECT_FALSE(crypt.rsaEncrypt(reinterpret_cast<uint8_t*>(tooLarge.data()), 128));
    EXPECT_EQ(tooLarge, std::string(128, '\xff'));
}

TEST(Crypt, RsaWithoutAKeyFailsSafely)
{
    Crypt crypt;
    EXPECT_EQ(crypt.rsaGetSize(), 0);
    std::string buffer(16, 'x');
    EXPECT_FALSE(crypt.rsaEncrypt(reinterpret_cast<uint8_t*>(buffer.data()), 16));
    // A length of zero is refused too.
    EXPECT_FALSE(crypt.rsaDecrypt(reinterpret_cast<uint8_t*>(buffer.data()), 0));
    EXPECT_EQ(buffer, std::string(16, 'x'));

    // A private key before the public one is refused; so is a text that is no number.
    const LogMark mark;
    crypt.rsaSetPrivateKey("11", "13", "103");
    const auto logged = mark.texts();
    ASSERT_FALSE(logged.empty());
    EXPECT_THAT(logged.back(), HasSubstr("no public key"));
    // A text that is not a number leaves no key, so the size stays 0.
    crypt.rsaSetPublicKey("not a number", "17");
    EXPECT_EQ(crypt.rsaGetSize(), 0);

    // 143 = 11 * 13, e = 7, d = 103: a one-byte key still decrypts only once the private part is set.
    crypt.rsaSetPublicKey("143", "7");
    // A modulus of 143 fits in one byte.
    ASSERT_EQ(crypt.rsaGetSize(), 1);
    uint8_t byte = 42;
    EXPECT_FALSE(crypt.rsaDecrypt(&byte, 1));
    ASSERT_TRUE(crypt.rsaEncrypt(&byte, 1));
    // 42^7 mod 143, reduced step by step to stay within int: 42^3 gives 14, then 16, 100, 53, and
    // finally 81.
    EXPECT_EQ(byte, 42 * 42 * 42 % 143 * 42 % 143 * 42 % 143 * 42 % 143 * 42 % 143);
    crypt.rsaSetPrivateKey("11", "13", "103");
    ASSERT_TRUE(crypt.rsaDecrypt(&byte, 1));
    EXPECT_EQ(byte, 42);
}
