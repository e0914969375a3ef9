// Whole-text reading of any value that has a stream operator>> (points, sizes, rectangles, colours).
// Stateless; any thread.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace stdext {

// Reads `text` into `out` and succeeds only when reading did not fail and consumed the text to its very
// end: anything left over, even a blank, fails. The value starts from T's default; on failure `out` is
// left untouched. Exceptions thrown by the reader pass through.
template<typename T>
[[nodiscard]] bool read_whole(std::string_view text, T& out)
{
    std::istringstream in{std::string(text)};
    T value{};
    in >> value;
    if (in.fail() || !in.eof())
        return false;
    out = value;
    return true;
}

} // namespace stdext
