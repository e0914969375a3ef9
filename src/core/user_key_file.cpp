/*
 * Loads a fixed-size secret key from a per-user file and creates the file from OpenSSL random
 * bytes when it is absent. load drives the flow: read reports Ok, Missing or Failed, and only
 * Missing may lead to create followed by a second read, so the loaded bytes come from the file on
 * disk. Descriptor closes each opened file on every return path, and the key buffers are wiped
 * with OPENSSL_cleanse.
 */
#include "core/user_key_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/logger.h"

namespace {

// Closes a descriptor when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now and reports whether the close succeeded.
    bool close()
    {
        // m_fd is cleared before closing so the destructor never closes the same number again,
        // even when this close fails.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const unsigned char* bytes, size_t length)
{
    while (length > 0) {
        // write may store fewer bytes than asked; the loop advances past what was stored and
        // retries an interrupted call.
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

UserKeyFile::UserKeyFile(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return;
    m_path = folder;
    // A separator is added only when the folder lacks one: "/data" and "/data/" both give "/data/"
    // followed by the name.
    if (m_path.back() != '/')
        m_path += '/';
    m_path += name;
}

UserKeyFile::~UserKeyFile()
{
    // OPENSSL_cleanse is used because a plain memset just before destruction may be removed by the
    // optimiser.
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

bool UserKeyFile::load(CreateMissing createMissing)
{
    if (m_path.empty()) {
        g_logger.error("Unable to find the user's data folder for the credential key");
        return false;
    }
    switch (read()) {
    case ReadResult::Ok:
        return true;
    case ReadResult::Failed:
        return false;
    case ReadResult::Missing:
        break;
    }
    if (createMissing == CreateMissing::No)
        return false;
    // The file is read back instead of keeping the generated bytes, so when another process's file
    // won the link, its key is the one loaded.
    return create() && read() == ReadResult::Ok;
}

UserKeyFile::ReadResult UserKeyFile::read()
{
    // Never through a symbolic link: the key must be the user's own file.
    Descriptor fd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        // Only ENOENT counts as Missing; a symbolic link at the path fails with another error and
        // is Failed, so create is never attempted over it.
        if (errno == ENOENT)
            return ReadResult::Missing;
        g_logger.error("Unable to open credential key '{}': {}", m_path, std::strerror(errno));
        return ReadResult::Failed;
    }
    struct stat status {};
    // The size is checked on the open descriptor, so a truncated or padded file fails before any
    // byte is read.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size != static_cast<off_t>(KeySize)) {
        g_logger.error("Credential key '{}' is not a key file of {} bytes", m_path, KeySize);
        return ReadResult::Failed;
    }
    size_t done = 0;
    while (done < KeySize) {
        const ssize_t got = ::read(fd.get(), m_key.data() + done, KeySize - done);
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 means end of file before KeySize bytes, for example when the file shrank
        // after fstat.
        if (got <= 0) {
            g_logger.error("Unable to read credential key '{}'", m_path);
            return ReadResult::Failed;
        }
        done += static_cast<size_t>(got);
    }
    return ReadResult::Ok;
}

bool UserKeyFile::create()
{
    std::array<unsigned char, KeySize> key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        g_logger.error("Unable to make a credential key: no random bytes");
        return false;
    }

    // Written whole under a temporary name (mkstemp makes it 0600), then linked to the real name, which
    // fails if another process was quicker: its key stays and is the one read back.
    std::string temporary = m_path + ".XXXXXX";
    Descriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) {
        OPENSSL_cleanse(key.data(), key.size());
        g_logger.error("Unable to create credential key '{}': {}", m_path, std::strerror(errno));
        return false;
    }
    // fchmod sets 0600 whatever the umask is; fsync puts the bytes on disk before the real name
    // can appear, and fd.close() reports a deferred write error.
    const bool written = ::fchmod(fd.get(), S_IRUSR | S_IWUSR) == 0 && writeAll(fd.get(), key.data(), key.size()) &&
        ::fsync(fd.get()) == 0 && fd.close();
    OPENSSL_cleanse(key.data(), key.size());
    // errno is saved here because cleanse, link and unlink may change it, and the message must
    // name the step that failed.
    const int writeError = errno;
    bool linked = false;
    if (written)
        linked = ::link(temporary.c_str(), m_path.c_str()) == 0 || errno == EEXIST;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!written || !linked) {
        g_logger.error("Unable to create credential key '{}': {}", m_path,
                       std::strerror(written ? linkError : writeError));
        return false;
    }
    return true;
}
