// One OpenAL buffer, made with the object and deleted with it (only under the context it was made in).
// Holds a whole decoded file for plain sources, or one piece of a stream. Logic thread, context current.
#pragma once

#include <cstdint>
#include <memory>

#include <AL/al.h>

#include "sound/sound_file.h"

class SoundBuffer;
using SoundBufferPtr = std::shared_ptr<SoundBuffer>;

class SoundBuffer : public std::enable_shared_from_this<SoundBuffer>
{
public:
    SoundBuffer();
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // Decodes the whole file into the buffer, until the decoder gives nothing more; a decode shorter than the
    // file's declared size is padded with silence to it. Logs and returns false on an unsupported layout, an
    // empty decode, one past SoundFile::MaxCachedSize bytes or an OpenAL error.
    bool fill(const SoundFilePtr& file);

    ALuint getBufferId() const { return m_bufferId; }

private:
    ALuint m_bufferId = 0;
    uint64_t m_context = 0;
};
