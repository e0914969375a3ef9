// An Ogg Vorbis sound file decoded by libvorbisfile from the client's in-memory file stream. The decoder's
// callbacks turn file-stream errors into libvorbisfile's error results, so no exception crosses its C frames.
#pragma once

#include <vorbis/vorbisfile.h>

#include "sound/sound_file.h"

class OggSoundFile : public SoundFile
{
public:
    explicit OggSoundFile(std::shared_ptr<FileStream> file);
    ~OggSoundFile() override;

    // Opens the decoder and reads the stream information: 16-bit samples, the channels and rate, and the
    // decoded size. False when the decoder finds no stream information or the decoded size is not within
    // 1..INT32_MAX bytes.
    bool prepareOgg();

    int read(void* buffer, int length) override;
    int reset() override;

private:
    OggVorbis_File m_vorbisFile{};
    bool m_opened = false;
};
