// The framework's exception family: parsers, casts and conversions raise these and the boundary of the
// file, module or script call catches them.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace stdext {

class exception : public std::exception
{
public:
    exception() = default;
    explicit exception(std::string message) : m_message(std::move(message)) {}

    // Formats with "{}" placeholders when the exception is built; a malformed pattern raises fmt's error.
    template<typename... Args>
    explicit exception(fmt::format_string<Args...> pattern, Args&&... args)
        : m_message(fmt::format(pattern, std::forward<Args>(args)...)) {}

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// Raised by the text conversions.
class string_error : public exception
{
public:
    using exception::exception;
};

// Raised wherever a text or script value cannot be converted to the requested type.
class cast_exception : public exception
{
public:
    cast_exception() : exception(std::string("failed to cast value")) {}
};

} // namespace stdext
