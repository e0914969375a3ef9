#include "sound/sound_buffer.h"

#include <vector>

#include "core/logger.h"
#include "sound/al_error.h"
#include "sound/sound_context.h"

SoundBuffer::SoundBuffer() : m_context(soundcontext::current())
{
    alGenBuffers(1, &m_bufferId);
    // Without a context the name stays 0; nothing to report.
    takeAlError();
}

SoundBuffer::~SoundBuffer()
{
    if (m_bufferId != 0 && m_context != 0 && m_context == soundcontext::current())
        alDeleteBuffers(1, &m_bufferId);
}

bool SoundBuffer::fill(const SoundFilePtr& file)
{
    const ALenum format = file->getSampleFormat();
    if (format == AL_UNDETERMINED) {
        g_logger.error("Unable to determine sample format for '{}'", file->getName());
        return false;
    }
    // The size is bounded by the file (at most INT32_MAX); callers cache only small files.
    std::vector<char> samples(static_cast<size_t>(file->getSize()), 0);
    if (samples.empty() || file->read(samples.data(), static_cast<int>(samples.size())) <= 0) {
        g_logger.error("Unable to fill audio buffer data for '{}'", file->getName());
        return false;
    }
    takeAlError();
    alBufferData(m_bufferId, format, samples.data(), static_cast<ALsizei>(samples.size()), file->getRate());
    if (const std::string error = takeAlError(); !error.empty()) {
        g_logger.error("Unable to fill audio buffer data: {}", error);
        return false;
    }
    return true;
}
