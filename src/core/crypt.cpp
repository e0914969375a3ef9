/*
 * Provides the global Crypt: two stored forms for credentials, a per-machine identifier, raw RSA
 * (modular exponentiation, no padding) on modulus-sized blocks, and SHA-256 and CRC-32 hex
 * digests. One form is a prefix plus base64 of nonce, AES-256-GCM ciphertext and tag, under a key
 * from a per-user key file. The other XORs a checksummed text with an 8-byte key folded from a
 * name-based UUID over the application name, CPU, OS and user directory. decrypt picks the form by
 * the prefix. The machine UUID is kept as raw bytes, handed out only scrambled, and accepted back
 * through setMachineUUID.
 */
#include "core/crypt.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <uuid/uuid.h>
#include <zlib.h>

#include "app/graphical_application.h"
#include "app/platform/platform.h"
#include "core/base64.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/user_key_file.h"

Crypt g_crypt;

namespace {

// Marks the sealed form; decrypt looks for it before trying the XOR form.
constexpr std::string_view ProtectedPrefix = "dpapi:v1:";
// The one message thrown by every failure in protectForUser.
constexpr const char* ProtectError = "Nao foi possivel proteger ou recuperar a credencial neste usuario Windows.";
// Bound to every protected text, like the data description of the stored form.
constexpr std::string_view ProtectDescription = "Morlixa credencial";
// A sealed text carries a 12-byte nonce before the ciphertext and a 16-byte tag after it, so it is
// 28 bytes longer than the text.
constexpr size_t NonceSize = 12;
constexpr size_t TagSize = 16;
// Length of the lowercase 8-4-4-4-12 text form; uuidText's buffer holds one more byte for the
// terminating NUL.
constexpr size_t UuidTextSize = 36;
// Credentials are short; the cipher interface counts in int.
constexpr size_t MaxProtectedSize = 1 << 30;

// Deleters that free OpenSSL contexts on every exit path, the early false returns included.
struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct BnContextFree
{
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};

const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

uint32_t adler32Of(std::string_view text)
{
    return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), bytesOf(text), static_cast<uInt>(text.size())));
}

// XOR is its own inverse, so the same call both scrambles and unscrambles; the 8-byte key repeats
// over the whole buffer, checksum bytes included.
void applyKey(std::string& buffer, const std::array<uint8_t, 8>& key)
{
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<char>(static_cast<uint8_t>(buffer[i]) ^ key[i % key.size()]);
}

// Checksum (least significant byte first) and text, XORed with the key, in base64.
std::string scramble(std::string_view text, const std::array<uint8_t, 8>& key)
{
    // A 5-byte text gives a 9-byte buffer (4 checksum bytes and 5 text bytes), which base64 turns
    // into 12 characters.
    const uint32_t checksum = adler32Of(text);
    std::string buffer;
    buffer.reserve(4 + text.size());
    for (int shift = 0; shift < 32; shift += 8)
        buffer += static_cast<char>(checksum >> shift & 0xFF);
    buffer += text;
    applyKey(buffer, key);
    return base64::encode(buffer);
}

std::optional<std::string> unscramble(std::string_view stored, const std::array<uint8_t, 8>& key)
{
    std::optional<std::string> buffer = base64::decode(stored);
    // Fewer than 4 bytes cannot hold the checksum; exactly 4 gives an empty text, accepted only if
    // the checksum equals Adler-32 of nothing, which is 1.
    if (!buffer || buffer->size() < 4)
        return std::nullopt;
    applyKey(*buffer, key);
    uint32_t checksum = 0;
    // Bytes 3 down to 0 rebuild the little-endian checksum that scramble wrote; a wrong key or
    // damaged text fails the compare below and gives nullopt.
    for (int i = 3; i >= 0; --i)
        checksum = checksum << 8 | static_cast<uint8_t>((*buffer)[static_cast<size_t>(i)]);
    std::string text = buffer->substr(4);
    if (checksum != adler32Of(text))
        return std::nullopt;
    return text;
}

std::string uuidText(const Crypt::Uuid& uuid)
{
    char text[UuidTextSize + 1];
    uuid_unparse_lower(uuid.data(), text);
    return std::string(text, UuidTextSize);
}

// Hexadecimal digits of either case, hyphens anywhere; exactly 16 bytes.
std::optional<Crypt::Uuid> parseUuid(std::string_view text)
{
    Crypt::Uuid uuid{};
    size_t digits = 0;
    // Each pair of hex digits fills one byte, high digit first: "0a" sets a byte to 10. A 33rd
    // digit fails at once and fewer than 32 fail after the loop, so hyphens may sit anywhere but
    // the digit count is exact.
    for (const char c : text) {
        if (c == '-')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)) || digits == uuid.size() * 2)
            return std::nullopt;
        const int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        uuid[digits / 2] = static_cast<uint8_t>(uuid[digits / 2] << 4 | value);
        ++digits;
    }
    if (digits != uuid.size() * 2)
        return std::nullopt;
    return uuid;
}

bool isNil(const Crypt::Uuid& uuid)
{
    for (const uint8_t byte : uuid) {
        if (byte != 0)
            return false;
    }
    return true;
}

// A decimal text as a number; null when it does not start with one.
bignum_st* parseDecimal(const std::string& text)
{
    BIGNUM* number = nullptr;
    // BN_dec2bn returns how many characters it used, 0 when none; BN_free accepts null, so freeing
    // here is harmless either way.
    if (BN_dec2bn(&number, text.c_str()) == 0) {
        BN_free(number);
        return nullptr;
    }
    return number;
}

// A usable RSA modulus: positive and odd.
bool usableModulus(const BIGNUM* n)
{
    // Even moduli, zero included, are refused, since the Montgomery exponentiation used for the
    // private exponent needs an odd modulus.
    return n && !BN_is_negative(n) && BN_is_odd(n);
}

// buffer = buffer^exponent mod n, in place; false, with the buffer unchanged, when the block is not a
// number below the modulus or the computation fails.
bool rsaApply(uint8_t* buffer, int32_t size, const BIGNUM* exponent, const BIGNUM* n, bool secretExponent)
{
    // Temporaries come from the context between BN_CTX_start and BN_CTX_end; once BN_CTX_get
    // fails, later calls fail too, so testing output also covers input.
    std::unique_ptr<BN_CTX, BnContextFree> context(BN_CTX_new());
    if (!context)
        return false;
    BN_CTX_start(context.get());
    BIGNUM* input = BN_CTX_get(context.get());
    BIGNUM* output = BN_CTX_get(context.get());
    // The block is read big-endian; a value not below the modulus would not survive the round trip
    // and is refused. The secret exponent goes through the constant-time routine, so timing does
    // not depend on it.
    bool ok = output && BN_bin2bn(buffer, size, input) && BN_cmp(input, n) < 0;
    if (ok) {
        ok = secretExponent ? BN_mod_exp_mont_consttime(output, input, exponent, n, context.get(), nullptr)
                            : BN_mod_exp(output, input, exponent, n, context.get());
    }
    if (ok)
        ok = BN_bn2binpad(output, buffer, size) == size;
    BN_CTX_end(context.get());
    return ok;
}

} // namespace

void Crypt::BigNumFree::operator()(bignum_st* number) const
{
    // Clears the number's memory before freeing it, so private exponents do not linger in freed
    // memory.
    BN_clear_free(number);
}

Crypt::Crypt() = default;
Crypt::~Crypt() = default;

std::array<uint8_t, 8> Crypt::machineKey(const Uuid& nameSpace)
{
    // The inputs are joined without separators; any change in them, such as a new user directory,
    // changes the key, and texts scrambled under the old key no longer unscramble.
    const std::string name =
        g_app.getCompactName() + g_platform.getCPUName() + g_platform.getOSName() + g_resources.getUserDir();
    Uuid uuid{};
    // The same namespace and name always give the same UUID, so the key stays the same across runs
    // on one machine.
    uuid_generate_sha1(uuid.data(), nameSpace.data(), name.data(), name.size());
    std::array<uint8_t, 8> key{};
    // Folds 16 UUID bytes into 8: key[0] = uuid[7] ^ uuid[15], down to key[7] = uuid[0] ^ uuid[8].
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uuid[7 - i] ^ uuid[15 - i];
    return key;
}

std::string Crypt::encrypt(const std::string& text, bool protectForUser)
{
    if (protectForUser)
        return std::string(ProtectedPrefix) + base64::encode(this->protectForUser(text));
    return scramble(text, machineKey(FixedNamespace));
}

std::string Crypt::decrypt(const std::string& stored, bool protectForUser)
{
    try {
        // The prefix decides the form, not the flag; for an unprefixed text the flag only chooses
        // the machine UUID as namespace instead of FixedNamespace.
        if (stored.starts_with(ProtectedPrefix))
            return unprotectForUser(std::string_view(stored).substr(ProtectedPrefix.size()));
        return unscramble(stored, machineKey(protectForUser ? m_machineUUID : FixedNamespace)).value_or("");
    } catch (const std::exception&) {
        return "";
    }
}

std::string Crypt::protectForUser(const std::string& text)
{
    // Texts over 1 GiB are refused before the int-sized cipher calls could cut the length.
    if (text.size() > MaxProtectedSize)
        throw std::runtime_error(ProtectError);
    // CreateMissing::Yes makes the key file on first use; unprotectForUser passes No, so a missing
    // file there gives an empty result.
    UserKeyFile key(g_resources.getUserDir(), KeyFileName);
    if (!key.load(UserKeyFile::CreateMissing::Yes))
        throw std::runtime_error(ProtectError);

    // Layout: nonce (12 bytes), ciphertext (as long as the text), tag (16 bytes); a 10-byte text
    // gives 38 bytes.
    std::string out(NonceSize + text.size() + TagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    auto* cipherText = nonce + NonceSize;
    auto* tag = cipherText + text.size();
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The description goes in as associated data with a null output, binding it into the tag
    // without encrypting it; Final writes nothing for GCM but must run before the tag is read.
    const bool ok = context && RAND_bytes(nonce, NonceSize) == 1 &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes(), nonce) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, bytesOf(ProtectDescription),
                          static_cast<int>(ProtectDescription.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), cipherText, &length, bytesOf(text), static_cast<int>(text.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), cipherText + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagSize), tag) == 1;
    if (!ok)
        throw std::runtime_error(ProtectError);
    return out;
}

std::string Crypt::unprotectForUser(std::string_view encoded)
{
    const std::optional<std::string> sealed = base64::decode(encoded);
    if (!sealed || sealed->size() < NonceSize + TagSize)
        return "";
    UserKeyFile key(g_resources.getUserDir(), KeyFileName);
    if (!key.load(UserKeyFile::CreateMissing::No))
        return "";

    // Sizes below 28 were rejected above, so textSize cannot wrap; exactly 28 gives an empty text,
    // still checked by its tag.
    const size_t textSize = sealed->size() - NonceSize - TagSize;
    const auto* nonce = bytesOf(*sealed);
    const auto* cipherText = nonce + NonceSize;
    // The tag is read, not written, despite the non-const interface.
    auto* tag = const_cast<unsigned char*>(cipherText + textSize);
    std::string text(textSize, '\0');
    auto* plain = reinterpret_cast<unsigned char*>(text.data());
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The tag must be set before DecryptFinal, where authentication happens; a wrong key, a
    // changed byte or another description fails there.
    const bool ok = context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, bytesOf(ProtectDescription),
                          static_cast<int>(ProtectDescription.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), plain, &length, cipherText, static_cast<int>(textSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagSize), tag) == 1 &&
        EVP_DecryptFinal_ex(context.get(), plain + length, &length) == 1;
    if (!ok) {
        // Plaintext already written by DecryptUpdate failed authentication, so it is wiped before
        // returning.
        OPENSSL_cleanse(text.data(), text.size());
        return "";
    }
    return text;
}

std::string Crypt::genUUID()
{
    Uuid uuid{};
    uuid_generate_random(uuid.data());
    return uuidText(uuid);
}

std::string Crypt::getMachineUUID()
{
    // A nil UUID is replaced by a random one once; later calls reuse it.
    if (isNil(m_machineUUID))
        uuid_generate_random(m_machineUUID.data());
    // Handed out only scrambled under the fixed machine key, so setMachineUUID can read it back on
    // the same machine.
    return scramble(uuidText(m_machineUUID), machineKey(FixedNamespace));
}

bool Crypt::setMachineUUID(const std::string& stored)
{
    if (stored.empty())
        return false;
    const std::optional<std::string> text = unscramble(stored, machineKey(FixedNamespace));
    // The text must be exactly 36 characters and then hold 32 hex digits; a correctly scrambled
    // text of any other shape is refused.
    if (!text || text->size() != UuidTextSize)
        return false;
    const std::optional<Uuid> uuid = parseUuid(*text);
    if (!uuid)
        return false;
    m_machineUUID = *uuid;
    return true;
}

void Crypt::rsaSetPublicKey(const std::string& n, const std::string& e)
{
    // Each value is replaced only when it parses, and each is set on its own; an unparsable one
    // leaves the previous value in place.
    if (BIGNUM* modulus = parseDecimal(n))
        m_n.reset(modulus);
    if (BIGNUM* exponent = parseDecimal(e))
        m_e.reset(exponent);
}

void Crypt::rsaSetPrivateKey(const std::string& p, const std::string& q, const std::string& d)
{
    if (!m_n || !m_e) {
        g_logger.warning("rsaSetPrivateKey: no public key is set, the private key is ignored");
        return;
    }
    // Only the private exponent is stored; rsaDecrypt uses it with the modulus n.
    if (BIGNUM* exponent = parseDecimal(d))
        m_d.reset(exponent);
}

int32_t Crypt::rsaGetSize() const
{
    // Byte length of the modulus, the only block size rsaEncrypt and rsaDecrypt accept: a 1024-bit
    // modulus gives 128.
    return m_n ? BN_num_bytes(m_n.get()) : 0;
}

bool Crypt::rsaEncrypt(uint8_t* buffer, int32_t size)
{
    // The block must be exactly the modulus length; on any refusal the buffer is left unchanged.
    if (!usableModulus(m_n.get()) || !m_e || size <= 0 || size != rsaGetSize())
        return false;
    return rsaApply(buffer, size, m_e.get(), m_n.get(), false);
}

bool Crypt::rsaDecrypt(uint8_t* buffer, int32_t size)
{
    if (!usableModulus(m_n.get()) || !m_d || size <= 0 || size != rsaGetSize())
        return false;
    return rsaApply(buffer, size, m_d.get(), m_n.get(), true);
}

std::string Crypt::sha256(std::string_view text)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // If any step fails the result is empty rather than a partial digest; the context is freed on
    // both paths.
    const bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
        EVP_DigestUpdate(context, text.data(), text.size()) == 1 &&
        EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        return "";
    std::string hex;
    hex.reserve(length * 2);
    // Two lowercase hex digits per byte: 32 digest bytes give 64 characters.
    for (unsigned int i = 0; i < length; ++i)
        fmt::format_to(std::back_inserter(hex), "{:02x}", digest[i]);
    return hex;
}

std::string Crypt::crc32(std::string_view text, bool upperCase)
{
    // zlib takes at most 4 GiB a call; longer texts continue the running value.
    uLong crc = ::crc32(0, nullptr, 0);
    // Pieces of 1 GiB stay below the uInt limit; an empty text skips the loop and gives "0".
    for (size_t done = 0; done < text.size();) {
        const size_t piece = std::min<size_t>(text.size() - done, 1u << 30);
        crc = ::crc32(crc, bytesOf(text) + done, static_cast<uInt>(piece));
        done += piece;
    }
    // No zero padding: a CRC of 0x0000abcd prints as "abcd", not as eight digits.
    return upperCase ? fmt::format("{:X}", crc) : fmt::format("{:x}", crc);
}
