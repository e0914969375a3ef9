// A decoded sound file: its name, its sample layout and its decoded size, over bytes held in memory. Made on
// a worker of the thread pool (stream loads) or on the logic thread (preload), then used by one thread at a
// time: the stream's decoding thread once a stream plays it. The bytes of one file are shared by its plays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <AL/al.h>

class SoundFile;
using SoundFilePtr = std::shared_ptr<SoundFile>;

// A whole sound file read into memory, shared by every decoder of it. Immutable once made.
struct SoundBytes
{
    std::string name;
    std::vector<uint8_t> data;
};
using SoundBytesPtr = std::shared_ptr<const SoundBytes>;

class SoundFile : public std::enable_shared_from_this<SoundFile>
{
public:
    explicit SoundFile(std::string name);
    virtual ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Decodes up to `length` bytes into `buffer`, any length (a frame may be split across reads); fewer only at
    // the end of the file or on a decoder error. The first read that gives fewer ends the file: every read after
    // it gives 0 until a reset, so a stream (which stops at a short read) and a whole decode (which reads until
    // 0) end at the same sample, whatever lengths they read.
    virtual int read(void* buffer, int length) = 0;
    // Back to the first sample; 0 on success. The file then gives again what it gave from its start.
    virtual int reset() = 0;

    // The file's name; empty for a file made without one.
    const std::string& getName() const { return m_name; }
    // AL_FORMAT_MONO8/16 or AL_FORMAT_STEREO8/16; AL_UNDETERMINED for any other layout.
    ALenum getSampleFormat() const;
    int getChannels() const { return m_channels; }
    int getRate() const { return m_rate; }
    int getBitsPerSample() const { return m_bitsPerSample; }
    // Bytes of the whole decoded file (channels x frames x 2); at most INT32_MAX.
    int64_t getSize() const { return m_size; }

    // A sound file's whole decoded size may be cached in one buffer up to this many bytes.
    static constexpr int64_t MaxCachedSize = 100000;

protected:
    std::string m_name;
    int m_channels = 0;
    int m_rate = 0;
    int m_bitsPerSample = 0;
    int64_t m_size = 0;
};

// Reads the whole file through the resource manager. Raises stdext::exception for a file that cannot be
// opened ("unable to open file '{}': {}", "unable to open {}"). Any thread.
SoundBytesPtr readSoundBytes(const std::string& path);
// Opens a decoder over the bytes. Raises "unknown sound file format {}" for bytes that are not an Ogg file;
// logs "Ogg file not supported: {}" and gives null for an Ogg file the decoder cannot read. Any thread.
SoundFilePtr openSoundBytes(const SoundBytesPtr& bytes);
// readSoundBytes, then openSoundBytes.
SoundFilePtr openSoundFile(const std::string& path);
// openSoundFile, with a raised error logged as its bare message and a null result. Never raises.
SoundFilePtr tryOpenSoundFile(const std::string& path);
