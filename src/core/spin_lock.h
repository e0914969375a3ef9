// A one-byte spin lock for very short critical sections (one append to a list). Meets the Lockable
// requirements, so std::lock_guard works with it. Any thread may take it; it is not recursive.
// Aligned to a cache line so the lock byte does not share one with the data it guards.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class alignas(64) SpinLock
{
public:
    void lock() noexcept
    {
        while (m_locked.exchange(1, std::memory_order_acquire) != 0) {
            // Spin on a plain read so waiting threads do not keep stealing the cache line.
            while (m_locked.load(std::memory_order_relaxed) != 0)
                pause();
        }
    }

    bool try_lock() noexcept
    {
        return m_locked.load(std::memory_order_relaxed) == 0 && m_locked.exchange(1, std::memory_order_acquire) == 0;
    }

    void unlock() noexcept { m_locked.store(0, std::memory_order_release); }

private:
    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    std::atomic<uint8_t> m_locked{0};
};
