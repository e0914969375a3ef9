#include "sound/sound_file.h"

#include <array>
#include <cstring>
#include <exception>

#include "core/exception.h"
#include "core/file_stream.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "sound/ogg_sound_file.h"

SoundFile::SoundFile(std::shared_ptr<FileStream> file) : m_file(std::move(file)) {}

SoundFile::~SoundFile() = default;

std::string SoundFile::getName() const { return m_file ? m_file->name() : std::string(); }

ALenum SoundFile::getSampleFormat() const
{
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

SoundFilePtr openSoundFile(const std::string& path)
{
    FileStreamPtr file = g_resources.openFile(path);
    if (!file)
        throw stdext::exception(fmt::format("unable to open {}", path));
    file->cache();

    std::array<char, 4> magic{};
    const bool haveMagic = file->read(magic.data(), 1, 4) == 4;
    file->seek(0);
    if (!haveMagic || std::memcmp(magic.data(), "OggS", 4) != 0)
        throw stdext::exception(fmt::format("unknown sound file format {}", path));

    auto sound = std::make_shared<OggSoundFile>(file);
    if (!sound->prepareOgg()) {
        g_logger.error("Ogg file not supported: {}", file->name());
        return nullptr;
    }
    return sound;
}

SoundFilePtr tryOpenSoundFile(const std::string& path)
{
    try {
        return openSoundFile(path);
    } catch (const std::exception& e) {
        g_logger.error(e.what());
        return nullptr;
    }
}
