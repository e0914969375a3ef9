#include "sound/pcm_sound_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

DecodedSoundPtr PcmSoundFile::decodeWhole(SoundFile& file, int64_t limit)
{
    // Room in whole frames, up to the first frame past the limit, which tells a longer file. The reads' lengths
    // stay within an int.
    const int64_t frame = int64_t{std::max(file.getChannels(), 1)} * 2;
    const int64_t bounded = std::clamp<int64_t>(limit, 0, std::numeric_limits<int>::max() / 2);
    const auto room = static_cast<size_t>((bounded / frame + 1) * frame);
    auto sound = std::make_shared<DecodedSound>();
    sound->name = file.getName();
    sound->channels = file.getChannels();
    sound->rate = file.getRate();
    std::vector<char>& samples = sound->samples;
    // The declared size and a frame more first, so that a file that holds what it declares needs one buffer.
    const int64_t declared = std::clamp<int64_t>(file.getSize(), 0, bounded);
    samples.resize(std::min(static_cast<size_t>((declared / frame + 1) * frame), room));
    size_t used = 0;
    for (;;) {
        if (used == samples.size()) {
            if (used == room)
                return nullptr;
            samples.resize(std::min(used * 2, room));
        }
        const int got = file.read(samples.data() + used, static_cast<int>(samples.size() - used));
        if (got <= 0)
            break;
        used += static_cast<size_t>(got);
    }
    if (used == 0)
        return nullptr;
    samples.resize(used);
    samples.shrink_to_fit();
    return sound;
}
