// A sound file decoded whole once, read from its samples in memory. The samples are shared by every play of
// the file; each PcmSoundFile keeps its own read position, so rewinding a looping stream costs nothing.
#pragma once

#include <vector>

#include "sound/sound_file.h"

// The decoded samples of one file and their layout. Immutable once made.
struct DecodedSound
{
    std::string name;
    int channels = 0;
    int rate = 0;
    std::vector<char> samples; // 16-bit, interleaved
};
using DecodedSoundPtr = std::shared_ptr<const DecodedSound>;

class PcmSoundFile : public SoundFile
{
public:
    explicit PcmSoundFile(DecodedSoundPtr sound);

    int read(void* buffer, int length) override;
    int reset() override;

    // Decodes the whole file, reading until the decoder gives nothing more (after its first short read, where a
    // stream of it ends too): the declared size may understate the audio, which a stream plays all the same.
    // Null when the file gave no samples, or more than `limit` bytes (it then stops within a frame past the
    // limit, holding no more than that).
    static DecodedSoundPtr decodeWhole(SoundFile& file, int64_t limit);

private:
    DecodedSoundPtr m_sound;
    size_t m_position = 0;
};
