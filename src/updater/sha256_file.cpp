/*
 * Computes a file's SHA-256 with OpenSSL's EVP interface. It reads the file opened by
 * openRegularFile in 64 KiB chunks and returns the result as lower-case hexadecimal.
 */
#include "updater/sha256_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "updater/regular_file.h"
#include "updater/unique_fd.h"
#include "updater/update_error.h"

namespace updater {

namespace {

// Lets unique_ptr free both OpenSSL objects on every exit, including the throws below.
struct DigestFree
{
    void operator()(EVP_MD* digest) const { EVP_MD_free(digest); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::string sha256OfFile(const std::filesystem::path& path)
{
    const std::unique_ptr<EVP_MD, DigestFree> algorithm(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    if (!algorithm)
        throw UpdateError("SHA-256 indisponivel no Windows.");
    const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), algorithm.get(), nullptr) != 1)
        throw UpdateError("Falha ao criar verificacao SHA-256.");

    std::error_code ec;
    // Every open failure, whatever its cause, becomes one updater text, and the error code's
    // detail is dropped.
    const UniqueFd fd = openRegularFile(path, O_RDONLY, ec);
    if (ec)
        throw UpdateError("Arquivo da atualizacao ausente ou bloqueado.");

    std::vector<unsigned char> buffer(65536);
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR)
                continue;
            throw UpdateError("Leitura incompleta durante a verificacao.");
        }
        if (got == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got)) != 1)
            throw UpdateError("Falha na verificacao SHA-256.");
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A SHA-256 digest is 32 bytes; any other length is refused.
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 32)
        throw UpdateError("Leitura incompleta durante a verificacao.");

    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    // Each byte gives two digits, high nibble first: 0x3c becomes "3c", so 32 bytes give the 64
    // characters reserved above.
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0f];
    }
    return text;
}

} // namespace updater
