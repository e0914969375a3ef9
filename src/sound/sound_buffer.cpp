#include "sound/sound_buffer.h"

#include <algorithm>
#include <vector>

#include "core/logger.h"
#include "sound/al_error.h"
#include "sound/pcm_sound_file.h"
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
    // Decoded until the decoder gives nothing more, as a stream of the file plays: a last page may declare
    // fewer frames than the file holds. Bounded by the cache's limit, or by the declared size of a larger file
    // filled on purpose; one that decodes past that is left to streaming.
    const int64_t declared = std::max<int64_t>(file->getSize(), 0);
    const DecodedSoundPtr decoded = PcmSoundFile::decodeWhole(*file, std::max(declared, SoundFile::MaxCachedSize));
    if (!decoded) {
        g_logger.error("Unable to fill audio buffer data for '{}'", file->getName());
        return false;
    }
    // A short decode is padded with silence to the declared size.
    const std::vector<char>* samples = &decoded->samples;
    std::vector<char> padded;
    if (samples->size() < static_cast<size_t>(declared)) {
        padded = *samples;
        padded.resize(static_cast<size_t>(declared), 0);
        samples = &padded;
    }
    takeAlError();
    alBufferData(m_bufferId, format, samples->data(), static_cast<ALsizei>(samples->size()), file->getRate());
    if (const std::string error = takeAlError(); !error.empty()) {
        g_logger.error("Unable to fill audio buffer data: {}", error);
        return false;
    }
    return true;
}
