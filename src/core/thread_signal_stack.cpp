#include "core/thread_signal_stack.h"

#include <csignal>

#include <sys/mman.h>
#include <unistd.h>

namespace {

size_t pageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

} // namespace

ThreadSignalStack::ThreadSignalStack()
{
    // A handler that overruns this stack hits the guard page instead of the memory below it.
    const size_t guard = pageSize();
    void* mapping = mmap(nullptr, guard + Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    if (mprotect(mapping, guard, PROT_NONE) != 0) {
        munmap(mapping, guard + Size);
        return;
    }

    stack_t previous{};
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + guard;
    stack.ss_size = Size;
    if (sigaltstack(&stack, &previous) != 0) {
        munmap(mapping, guard + Size);
        return;
    }
    m_mapping = mapping;
    m_mappingSize = guard + Size;
    m_hadPrevious = (previous.ss_flags & SS_DISABLE) == 0;
    m_previousBase = previous.ss_sp;
    m_previousSize = previous.ss_size;
    m_previousFlags = previous.ss_flags & ~SS_ONSTACK;
}

ThreadSignalStack::~ThreadSignalStack()
{
    if (!m_mapping)
        return;
    // The thread must stop using the stack before it is unmapped.
    stack_t restored{};
    if (m_hadPrevious) {
        restored.ss_sp = m_previousBase;
        restored.ss_size = m_previousSize;
        restored.ss_flags = m_previousFlags;
    } else {
        restored.ss_flags = SS_DISABLE;
    }
    if (sigaltstack(&restored, nullptr) != 0) {
        // Still in use: leaking it is the only safe choice.
        return;
    }
    munmap(m_mapping, m_mappingSize);
}
