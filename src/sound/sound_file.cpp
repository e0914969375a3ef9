/*
 * Reads whole sound files into memory through the resource manager and recognises Ogg data by its
 * four-byte page marker. Recognised data is wrapped in an Ogg decoder that shares the bytes.
 * Failed reads and unknown formats raise, while a decoder that fails preparation gives null.
 * tryOpenSoundFile turns raised errors into a logged null. getSampleFormat maps the decoder's
 * channel count and sample width to an OpenAL format.
 */
#include "sound/sound_file.h"

#include <cstring>
#include <exception>

#include "core/exception.h"
#include "core/file_stream.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "sound/ogg_sound_file.h"

SoundFile::SoundFile(std::string name) : m_name(std::move(name)) {}

SoundFile::~SoundFile() = default;

ALenum SoundFile::getSampleFormat() const
{
    // For example, 2 channels at 16 bits give AL_FORMAT_STEREO16, while 6 channels or 24 bits give
    // AL_UNDETERMINED.
    if (m_channels == 1 && m_bitsPerSample == 8)
        return AL_FORMAT_MONO8;
    if (m_channels == 1 && m_bitsPerSample == 16)
        return AL_FORMAT_MONO16;
    if (m_channels == 2 && m_bitsPerSample == 8)
        return AL_FORMAT_STEREO8;
    if (m_channels == 2 && m_bitsPerSample == 16)
        return AL_FORMAT_STEREO16;
    return AL_UNDETERMINED;
}

SoundBytesPtr readSoundBytes(const std::string& path)
{
    FileStreamPtr file = g_resources.openFile(path);
    if (!file)
        throw stdext::exception(fmt::format("unable to open {}", path));
    file->cache();
    auto bytes = std::make_shared<SoundBytes>();
    bytes->name = file->name();
    // An empty file skips the read and is then rejected by openSoundBytes as shorter than 4 bytes.
    bytes->data.resize(file->size());
    // Any result other than 1 is treated as a failed read.
    if (!bytes->data.empty() && file->read(bytes->data.data(), static_cast<uint32_t>(bytes->data.size())) != 1)
        throw stdext::exception(fmt::format("unable to read {}", path));
    return bytes;
}

SoundFilePtr openSoundBytes(const SoundBytesPtr& bytes)
{
    // Every Ogg stream begins with a page marked by these four bytes.
    if (bytes->data.size() < 4 || std::memcmp(bytes->data.data(), "OggS", 4) != 0)
        throw stdext::exception(fmt::format("unknown sound file format {}", bytes->name));
    auto sound = std::make_shared<OggSoundFile>(bytes);
    if (!sound->prepareOgg()) {
        g_logger.error("Ogg file not supported: {}", bytes->name);
        // A null result is logged here instead of raised, so tryOpenSoundFile does not log it a
        // second time.
        return nullptr;
    }
    return sound;
}

SoundFilePtr openSoundFile(const std::string& path) { return openSoundBytes(readSoundBytes(path)); }

SoundFilePtr tryOpenSoundFile(const std::string& path)
{
    try {
        return openSoundFile(path);
    } catch (const std::exception& e) {
        g_logger.error(e.what());
        return nullptr;
    }
}
