// A mono 22,050 Hz sound file of `passBytes` bytes whose every byte is its place in the file (mod 251), so a
// test can tell where in the file a piece came from. It counts rewinds and notes the threads that read it. A
// file made with Rewind::GivesNothing stays at its end when rewound.
#pragma once

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include "sound/sound_file.h"

class PatternSoundFile : public SoundFile
{
public:
    enum class Rewind { ToStart, GivesNothing };

    explicit PatternSoundFile(int passBytes, Rewind rewind = Rewind::ToStart)
        : SoundFile("pattern"), m_passBytes(passBytes), m_rewind(rewind)
    {
        m_channels = 1;
        m_rate = 22050;
        m_bitsPerSample = 16;
        m_size = passBytes;
    }

    int read(void* buffer, int length) override
    {
        const int count = std::max(0, std::min(length, m_passBytes - m_position));
        auto* out = static_cast<unsigned char*>(buffer);
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<unsigned char>((m_position + i) % 251);
        m_position += count;
        std::lock_guard lock(m_mutex);
        m_readers.insert(std::this_thread::get_id());
        return count;
    }
    int reset() override
    {
        if (m_rewind == Rewind::ToStart)
            m_position = 0;
        std::lock_guard lock(m_mutex);
        ++m_rewinds;
        return 0;
    }

    std::set<std::thread::id> readers() const
    {
        std::lock_guard lock(m_mutex);
        return m_readers;
    }
    int rewinds() const
    {
        std::lock_guard lock(m_mutex);
        return m_rewinds;
    }

private:
    const int m_passBytes;
    const Rewind m_rewind;
    int m_position = 0;
    mutable std::mutex m_mutex;
    std::set<std::thread::id> m_readers;
    int m_rewinds = 0;
};
