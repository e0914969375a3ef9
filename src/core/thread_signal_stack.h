// An alternate signal stack for the calling thread, so the crash handler can still run when that thread has
// overflowed its own stack. Every thread the client starts makes one first: startThread, the client's one
// way to start a thread, does it for them.
//
// Threads: a ThreadSignalStack belongs to the thread that made it and must end on that thread; it puts back
// whatever stack the thread had before (a sanitizer's, for instance).
#pragma once

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <thread>
#include <type_traits>
#include <utility>

class ThreadSignalStack
{
public:
    // Large enough for the crash handler, the unwinder, dladdr and the demangler.
    static constexpr size_t Size = 256 * 1024;

    // Maps the stack (with a guard page below it) and makes it the thread's; without memory the thread simply
    // goes without, as it would have before.
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

    bool isActive() const { return m_mapping != nullptr; }

private:
    void* m_mapping{nullptr};
    size_t m_mappingSize{0};
    bool m_hadPrevious{false};
    void* m_previousBase{nullptr};
    size_t m_previousSize{0};
    int m_previousFlags{0};
};

// std::thread running `body` with its own alternate signal stack for its whole life, named `name` (as
// debuggers, profilers and /proc/<pid>/task/<tid>/comm show it) rather than after the thread starting it.
// Every thread of the client starts here; a test of the sources sees to it.
template<size_t Length, typename F>
std::thread startThread(const char (&name)[Length], F&& body)
{
    static_assert(Length <= 16, "Linux keeps at most 15 characters of a thread's name");
    std::array<char, 16> ownName{};
    std::copy_n(name, Length, ownName.begin());
    return std::thread([ownName, body = std::forward<F>(body)]() mutable {
        pthread_setname_np(pthread_self(), ownName.data());
        const ThreadSignalStack signalStack;
        std::move(body)();
    });
}
