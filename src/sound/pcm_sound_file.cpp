#include "sound/pcm_sound_file.h"

#include <algorithm>
#include <cstring>

PcmSoundFile::PcmSoundFile(DecodedSoundPtr sound) : SoundFile(sound->name), m_sound(std::move(sound))
{
    m_channels = m_sound->channels;
    m_rate = m_sound->rate;
    m_bitsPerSample = 16;
    m_size = static_cast<int64_t>(m_sound->samples.size());
}

int PcmSoundFile::read(void* buffer, int length)
{
    if (length <= 0)
        return 0;
    const size_t count = std::min(static_cast<size_t>(length), m_sound->samples.size() - m_position);
    std::memcpy(buffer, m_sound->samples.data() + m_position, count);
    m_position += count;
    return static_cast<int>(count);
}

int PcmSoundFile::reset()
{
    m_position = 0;
    return 0;
}

DecodedSoundPtr PcmSoundFile::decodeWhole(SoundFile& file)
{
    auto sound = std::make_shared<DecodedSound>();
    sound->name = file.getName();
    sound->channels = file.getChannels();
    sound->rate = file.getRate();
    // The size is the file's own (at most INT32_MAX); callers decode only short files whole.
    sound->samples.resize(static_cast<size_t>(std::max<int64_t>(file.getSize(), 0)));
    const int got = file.read(sound->samples.data(), static_cast<int>(sound->samples.size()));
    if (got <= 0)
        return nullptr;
    sound->samples.resize(static_cast<size_t>(got));
    return sound;
}
