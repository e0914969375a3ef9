// An Ogg Vorbis sound file decoded by libvorbisfile from bytes in memory, which it shares with the other
// decoders of the same file; each decoder keeps its own read position.
#pragma once

#include <vorbis/vorbisfile.h>

#include "sound/sound_file.h"

class OggSoundFile : public SoundFile
{
public:
    explicit OggSoundFile(SoundBytesPtr bytes);
    ~OggSoundFile() override;

    // Opens the decoder and reads the stream information: 16-bit samples, the channels and rate, and the
    // decoded size. False when the decoder finds no stream information or the decoded size is not within
    // 1..INT32_MAX bytes.
    bool prepareOgg();

    // Stops short at a hole (a missing page) as at the end, and gives nothing more until a reset: the
    // decoder would go on past the hole, but a stream of the file has ended there.
    int read(void* buffer, int length) override;
    int reset() override;

    // The decoder's callbacks read through this cursor.
    struct Cursor
    {
        SoundBytesPtr bytes;
        size_t position = 0;
    };

private:
    Cursor m_cursor;
    OggVorbis_File m_vorbisFile{};
    bool m_opened = false;
    bool m_ended = false; // a read came back short
};
