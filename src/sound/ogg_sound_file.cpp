#include "sound/ogg_sound_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

size_t oggRead(void* data, size_t size, size_t count, void* source)
{
    auto* cursor = static_cast<OggSoundFile::Cursor*>(source);
    if (size == 0)
        return 0;
    const size_t left = cursor->bytes->data.size() - cursor->position;
    const size_t items = std::min(count, left / size);
    std::memcpy(data, cursor->bytes->data.data() + cursor->position, items * size);
    cursor->position += items * size;
    return items;
}

int oggSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* cursor = static_cast<OggSoundFile::Cursor*>(source);
    const auto size = static_cast<int64_t>(cursor->bytes->data.size());
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(cursor->position);
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    // A target outside the bytes is refused; the offsets cannot overflow with sizes below 4 GiB.
    if (offset > size || offset < -size)
        return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > size)
        return -1;
    cursor->position = static_cast<size_t>(target);
    return 0;
}

int oggClose(void*) { return 0; }

long oggTell(void* source) { return static_cast<long>(static_cast<OggSoundFile::Cursor*>(source)->position); }

// The channel count and rate a link's samples are played in.
bool sameLayout(const vorbis_info& a, const vorbis_info& b) { return a.channels == b.channels && a.rate == b.rate; }

} // namespace

OggSoundFile::OggSoundFile(SoundBytesPtr bytes) : SoundFile(bytes->name), m_cursor{std::move(bytes), 0} {}

OggSoundFile::~OggSoundFile() { close(); }

bool OggSoundFile::open()
{
    const ov_callbacks callbacks{oggRead, oggSeek, oggClose, oggTell};
    m_cursor.position = 0;
    // On failure the decoder clears itself; only a successful open needs ov_clear later.
    m_opened = ov_open_callbacks(&m_cursor, &m_vorbisFile, nullptr, 0, callbacks) == 0;
    if (!m_opened)
        return false;
    // Decoding starts at the first byte: from where the open leaves it, the decoder skips a chain's first link
    // when that link has a single audio page.
    if (ov_raw_seek(&m_vorbisFile, 0) != 0) {
        close();
        return false;
    }
    return true;
}

void OggSoundFile::close()
{
    if (m_opened)
        ov_clear(&m_vorbisFile);
    m_opened = false;
}

bool OggSoundFile::prepareOgg()
{
    if (!open())
        return false;
    const vorbis_info* first = ov_info(&m_vorbisFile, 0);
    if (!first || first->channels <= 0 || first->rate <= 0)
        return false;
    // The frames of the links that play, bounded on the way: the lengths come from the file's granule positions.
    int64_t frames = 0;
    const long links = ov_streams(&m_vorbisFile);
    m_endLink = links;
    for (int link = 0; link < links; ++link) {
        const vorbis_info* info = ov_info(&m_vorbisFile, link);
        if (!info || !sameLayout(*info, *first)) {
            m_endLink = link;
            break;
        }
        const ogg_int64_t linkFrames = ov_pcm_total(&m_vorbisFile, link);
        if (linkFrames < 0 || linkFrames > std::numeric_limits<int32_t>::max() - frames)
            return false;
        frames += linkFrames;
    }
    // Computed in 64 bits: a long file must not wrap into a small or negative size.
    const int64_t size = int64_t{first->channels} * frames * 2;
    if (frames <= 0 || size > std::numeric_limits<int32_t>::max())
        return false;
    m_channels = first->channels;
    m_rate = static_cast<int>(std::min<long>(first->rate, std::numeric_limits<int32_t>::max()));
    m_bitsPerSample = 16;
    m_size = size;
    m_splitFrame.resize(static_cast<size_t>(m_channels) * 2);
    return true;
}

int OggSoundFile::read(void* buffer, int length)
{
    if (length <= 0 || !m_opened || m_ended)
        return 0;
    auto* out = static_cast<char*>(buffer);
    int done = takeSplitFrame(out, length);
    const auto frame = static_cast<int>(m_splitFrame.size());
    while (done < length) {
        // The decoder gives whole frames only: a shorter rest is decoded aside and split.
        if (length - done >= frame) {
            const int got = decode(out + done, length - done);
            if (got == 0)
                break;
            done += got;
        } else {
            m_splitSize = decode(m_splitFrame.data(), frame);
            m_splitTaken = 0;
            if (m_splitSize == 0)
                break;
            done += takeSplitFrame(out + done, length - done);
        }
    }
    return done;
}

int OggSoundFile::decode(char* out, int length)
{
    long got = ov_read(&m_vorbisFile, out, length, 0, 2, 1, nullptr);
    // A hole (a page missing or failing its checksum) is stepped over: the decoder goes on after it. It reports
    // each gap once, as it takes in the page after it, so a run of holes moves on through the bytes; a hole
    // reported where the last one was would be a loop without end, and ends the file instead.
    for (ogg_int64_t holeAt = -1; got == OV_HOLE;) {
        const ogg_int64_t position = ov_raw_tell(&m_vorbisFile);
        if (position == holeAt)
            break;
        holeAt = position;
        got = ov_read(&m_vorbisFile, out, length, 0, 2, 1, nullptr);
    }
    // The samples came from the link the decoder stands in now: the first link in another layout ends the file,
    // also when it holds no samples and the decoder has gone on to a later one.
    if (got <= 0 || m_vorbisFile.current_link >= m_endLink) {
        m_ended = true;
        return 0;
    }
    return static_cast<int>(got);
}

int OggSoundFile::takeSplitFrame(char* out, int length)
{
    const int count = std::min(length, m_splitSize - m_splitTaken);
    if (count <= 0)
        return 0;
    std::memcpy(out, m_splitFrame.data() + m_splitTaken, static_cast<size_t>(count));
    m_splitTaken += count;
    return count;
}

int OggSoundFile::reset()
{
    close();
    m_ended = false;
    m_splitTaken = 0;
    m_splitSize = 0;
    // A failed open leaves no decoder: the file then gives nothing.
    return open() ? 0 : -1;
}
