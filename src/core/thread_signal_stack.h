// An alternate signal stack for the calling thread, so the crash handler can still run when that thread has
// overflowed its own stack. Every thread the client starts makes one first: startThread does it for them.
//
// Threads: a ThreadSignalStack belongs to the thread that made it and must end on that thread; it puts back
// whatever stack the thread had before (a sanitizer's, for instance).
#pragma once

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

// std::thread running `body` with its own alternate signal stack for its whole life.
template<typename F>
std::thread startThread(F&& body)
{
    return std::thread([body = std::forward<F>(body)]() mutable {
        const ThreadSignalStack signalStack;
        std::move(body)();
    });
}
