// A decoded sound file: the stream it reads from memory, its sample layout and its decoded size. Made on a
// worker of the thread pool (stream loads) or on the logic thread (preload), then used by one thread at a
// time. Shared by the stream source that plays it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <AL/al.h>

class FileStream;
class SoundFile;
using SoundFilePtr = std::shared_ptr<SoundFile>;

class SoundFile : public std::enable_shared_from_this<SoundFile>
{
public:
    explicit SoundFile(std::shared_ptr<FileStream> file);
    virtual ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Decodes up to `length` bytes into `buffer`; fewer only at the end of the file or on a decoder error.
    virtual int read(void* buffer, int length) = 0;
    // Back to the first sample; 0 on success.
    virtual int reset() = 0;

    // The file stream's name; empty without a stream.
    std::string getName() const;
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
    std::shared_ptr<FileStream> m_file;
    int m_channels = 0;
    int m_rate = 0;
    int m_bitsPerSample = 0;
    int64_t m_size = 0;
};

// Opens the file through the resource manager, reads it whole into memory and opens its decoder. Raises
// stdext::exception for a file that cannot be opened ("unable to open file '{}': {}", "unable to open {}") or
// that is not an Ogg file ("unknown sound file format {}"); logs "Ogg file not supported: {}" and gives null
// for an Ogg file the decoder cannot read. Any thread.
SoundFilePtr openSoundFile(const std::string& path);
// openSoundFile, with a raised error logged as its bare message and a null result. Never raises.
SoundFilePtr tryOpenSoundFile(const std::string& path);
