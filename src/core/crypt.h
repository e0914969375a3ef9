// Small cryptographic services (`g_crypt`): protection of stored credentials for the current user, a
// machine-bound scrambling of texts such as the installation's identity, raw RSA over keys given as
// decimal texts, SHA-256 and CRC-32 of texts, and UUIDs.
//
// Per-user protection is AES-256-GCM under a random 32-byte key kept in a file of mode 0600 in the user's
// data folder (made once); the stored form is "dpapi:v1:" + base64. Another user, with another key file,
// cannot read it back.
//
// Threads: crc32, sha256 and genUUID touch no state and may be called anywhere. The RSA key and the machine
// UUID belong to the logic thread (scripts and networking run there); there is no lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct bignum_st;

class Crypt
{
public:
    Crypt();
    ~Crypt();
    Crypt(const Crypt&) = delete;
    Crypt& operator=(const Crypt&) = delete;

    using Uuid = std::array<uint8_t, 16>;

    // protectForUser: the per-user protected form; throws std::runtime_error when the key cannot be made or
    // read. Otherwise the machine-bound scrambled form (fixed namespace).
    std::string encrypt(const std::string& text, bool protectForUser);
    // The text, or "" for anything that does not unprotect or unscramble (wrong user, wrong machine,
    // tampered, malformed). Never throws.
    std::string decrypt(const std::string& stored, bool protectForUser);

    // A new random (version 4) UUID as 36 lower-case characters.
    std::string genUUID();
    // The installation's UUID (made on first use) in machine-bound scrambled form.
    std::string getMachineUUID();
    // Takes back what getMachineUUID gave; false, with nothing changed, for anything else.
    bool setMachineUUID(const std::string& stored);

    // Raw RSA without padding. A text that is not a decimal number leaves that part of the key as it was.
    void rsaSetPublicKey(const std::string& n, const std::string& e);
    // Needs the public key first; without it nothing is kept and a warning is logged.
    void rsaSetPrivateKey(const std::string& p, const std::string& q, const std::string& d);
    // Bytes of the modulus; 0 while no key is set.
    int32_t rsaGetSize() const;
    // In place, only when size equals rsaGetSize() and the block is a number below the modulus; false,
    // with the buffer unchanged, otherwise (no key, no private exponent, wrong size).
    bool rsaEncrypt(uint8_t* buffer, int32_t size);
    bool rsaDecrypt(uint8_t* buffer, int32_t size);

    // 64 lower-case hexadecimal digits; "" when the digest fails.
    static std::string sha256(std::string_view text);
    // Hexadecimal without leading zeros ("0" for zero).
    static std::string crc32(std::string_view text, bool upperCase);

    // The user's key file name inside the user's data folder.
    static constexpr std::string_view KeyFileName = "credential.key";
    // Namespace of the machine key when the machine UUID is not used; fixed forever, or texts scrambled by
    // earlier builds no longer unscramble.
    static constexpr Uuid FixedNamespace = {0x6f, 0x1c, 0x2a, 0x9e, 0x3b, 0x7d, 0x4e, 0x58,
                                            0x9c, 0x41, 0x0d, 0x2b, 0x8a, 0x7f, 0x5e, 0x63};
    // The 8-byte key of the scrambled form: from the name-based (version 5) UUID of namespace and the
    // installation's name (compact name, processor, operating system and user folder).
    static std::array<uint8_t, 8> machineKey(const Uuid& nameSpace);

private:
    struct BigNumFree
    {
        void operator()(bignum_st* number) const;
    };
    using BigNum = std::unique_ptr<bignum_st, BigNumFree>;

    std::string protectForUser(const std::string& text);
    std::string unprotectForUser(std::string_view encoded);

    Uuid m_machineUUID{};
    // The key: modulus, public and private exponent. Without the CRT values the private operation is
    // c^d mod n, so the prime factors scripts give take no part and are not kept.
    BigNum m_n, m_e, m_d;
};

extern Crypt g_crypt;
