// ThreadName: names the calling thread (as /proc/<pid>/task/<tid>/comm and profilers show it) for the
// object's lifetime, then gives it back the name it had. Linux keeps at most 15 characters.
#pragma once

#include <pthread.h>

#include <array>

class ThreadName
{
public:
    explicit ThreadName(const char* name)
    {
        m_saved = pthread_getname_np(pthread_self(), m_previous.data(), m_previous.size()) == 0;
        pthread_setname_np(pthread_self(), name);
    }
    ~ThreadName()
    {
        if (m_saved)
            pthread_setname_np(pthread_self(), m_previous.data());
    }
    ThreadName(const ThreadName&) = delete;
    ThreadName& operator=(const ThreadName&) = delete;

private:
    std::array<char, 16> m_previous{};
    bool m_saved{false};
};
