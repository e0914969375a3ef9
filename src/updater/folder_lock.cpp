/*
 * Gives one updater run exclusive use of a client folder. folderHash turns the folder text into a
 * stable 64-bit FNV-1a value over lower-cased UTF-16 units, and folderLockName builds the lock
 * file name from it. The FolderLock constructor opens that file and takes a non-blocking exclusive
 * flock, recording the result in m_outcome; the descriptor is kept only while the lock is held.
 */
#include "updater/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

#include <vector>

#include "updater/regular_file.h"

namespace updater {

namespace {

// UTF-8 to UTF-16 code units; a byte that does not start a valid sequence stands for itself (0xDC00 + byte), so
// every path maps to one text and nothing throws.
std::vector<uint16_t> toUtf16(std::string_view text)
{
    std::vector<uint16_t> units;
    units.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t point = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
            minimum = 0x10000;
        }
        // A lead byte that matches no pattern, such as a stray continuation byte, leaves length 0;
        // a sequence cut off by the end of the text is also invalid.
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, values beyond U+10FFFF and encoded surrogates. Example: C0 80
        // decodes to 0, below the minimum 0x80, so C0 becomes unit 0xDCC0 and 80 is handled next
        // on its own as 0xDC80.
        valid = valid && point >= minimum && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        if (!valid) {
            units.push_back(static_cast<uint16_t>(0xDC00 + lead));
            ++i;
            continue;
        }
        // Code points above 0xFFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD83D and 0xDE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (point >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(point));
        }
        i += length;
    }
    return units;
}

} // namespace

uint64_t folderHash(std::string_view folder)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](uint8_t byte) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    };
    // Only ASCII A to Z fold, so names that differ only in those letters hash alike; each unit is
    // fed low byte first, which is the UTF-16LE byte order.
    for (uint16_t unit : toUtf16(folder)) {
        if (unit >= 'A' && unit <= 'Z')
            unit = static_cast<uint16_t>(unit - 'A' + 'a');
        mix(static_cast<uint8_t>(unit & 0xFF));
        mix(static_cast<uint8_t>(unit >> 8));
    }
    return hash;
}

std::string folderLockName(const std::filesystem::path& clientDir)
{
    return "MorlixaUpdate-" + std::to_string(folderHash(clientDir.native())) + ".lock";
}

FolderLock::FolderLock(const std::filesystem::path& lockFile)
{
    // Never a link: O_CREAT through one would make a file wherever it points.
    std::error_code ec;
    m_fd = openRegularFile(lockFile, O_RDWR | O_CREAT | O_NOFOLLOW, ec, 0644);
    // On failure m_outcome stays Unavailable and m_fd stays invalid.
    if (ec)
        return;
    int result;
    // A signal may interrupt flock, so the call is retried; LOCK_NB keeps it from ever waiting for
    // the holder.
    do {
        result = ::flock(m_fd.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_outcome = Outcome::Acquired;
        return;
    }
    // EWOULDBLOCK means the lock is held elsewhere; any other error counts as Unavailable, and
    // resetting the descriptor leaves the object holding nothing.
    m_outcome = errno == EWOULDBLOCK ? Outcome::HeldByAnother : Outcome::Unavailable;
    m_fd.reset();
}

} // namespace updater
