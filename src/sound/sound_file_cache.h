// The files of the sounds playing now, shared by their plays: the bytes of each file, and the samples of
// short files decoded whole, so that playing one file many times reads and decodes it once. An entry lives
// only while a play holds it. Any thread (the pool's load tasks): locked inside.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "sound/pcm_sound_file.h"
#include "sound/sound_file.h"

class SoundFileCache
{
public:
    // Files that decode to at most this many bytes (about 6 s of 44.1 kHz stereo) are decoded whole once:
    // their plays, and the rewinds of their loops, then only copy samples. A file that declares no more but
    // decodes to more is streamed, as a longer one is.
    static constexpr int64_t MaxDecodedWhole = 1024 * 1024;

    // A decoder of the file at the resolved path, over what an earlier play still holds or read now.
    // Raises and logs as openSoundFile does.
    SoundFilePtr open(const std::string& path);
    // open, with a raised error logged as its bare message and a null result. Never raises.
    SoundFilePtr tryOpen(const std::string& path);

private:
    template<typename T>
    static void sweep(std::unordered_map<std::string, std::weak_ptr<T>>& entries);

    std::mutex m_mutex;
    std::unordered_map<std::string, std::weak_ptr<const SoundBytes>> m_bytes;     // guarded by m_mutex
    std::unordered_map<std::string, std::weak_ptr<const DecodedSound>> m_decoded; // guarded by m_mutex
};
