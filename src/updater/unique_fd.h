// Sole owner of a POSIX file descriptor: closes it on destruction. Any thread, one owner at a time.
#pragma once

#include <cerrno>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace updater {

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // For written files, whose close() can still report a failed write.
    [[nodiscard]] std::error_code close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 ? std::error_code{} : std::error_code(errno, std::generic_category());
    }

private:
    int m_fd = -1;
};

} // namespace updater
