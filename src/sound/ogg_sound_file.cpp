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

} // namespace

OggSoundFile::OggSoundFile(SoundBytesPtr bytes) : SoundFile(bytes->name), m_cursor{std::move(bytes), 0} {}

OggSoundFile::~OggSoundFile()
{
    if (m_opened)
        ov_clear(&m_vorbisFile);
}

bool OggSoundFile::prepareOgg()
{
    const ov_callbacks callbacks{oggRead, oggSeek, oggClose, oggTell};
    // On failure the decoder clears itself; only a successful open needs ov_clear later.
    m_opened = ov_open_callbacks(&m_cursor, &m_vorbisFile, nullptr, 0, callbacks) == 0;
    if (!m_opened)
        return false;
    const vorbis_info* info = ov_info(&m_vorbisFile, -1);
    if (!info)
        return false;
    const ogg_int64_t frames = ov_pcm_total(&m_vorbisFile, -1);
    if (frames <= 0 || info->channels <= 0 || info->rate <= 0)
        return false;
    // Computed in 64 bits: a long file must not wrap into a small or negative size.
    const int64_t size = int64_t{info->channels} * frames * 2;
    if (frames > std::numeric_limits<int32_t>::max() || size > std::numeric_limits<int32_t>::max())
        return false;
    m_channels = info->channels;
    m_rate = static_cast<int>(std::min<long>(info->rate, std::numeric_limits<int32_t>::max()));
    m_bitsPerSample = 16;
    m_size = size;
    return true;
}

int OggSoundFile::read(void* buffer, int length)
{
    if (length <= 0 || !m_opened || m_ended)
        return 0;
    auto* out = static_cast<char*>(buffer);
    int done = 0;
    int section = 0;
    while (done < length) {
        const long got = ov_read(&m_vorbisFile, out + done, length - done, 0, 2, 1, &section);
        if (got <= 0)
            break;
        done += static_cast<int>(got);
    }
    m_ended = done < length;
    return done;
}

int OggSoundFile::reset()
{
    if (!m_opened)
        return -1;
    const int result = ov_pcm_seek(&m_vorbisFile, 0);
    // A failed rewind leaves the decoder where it was: an ended file stays ended.
    if (result == 0)
        m_ended = false;
    return result;
}
