// Whole numbers read from JSON that comes from outside (server answers, asset catalogs). The library's own
// get<int>() casts a fraction or a number out of range unchecked. Stateless: any thread may call it.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace stdext {

// The value when it is an integer that fits an int; a fraction, a number out of range or any other type throws
// the library's type_error naming the key and the value.
inline int jsonInt(const nlohmann::json& value, std::string_view key)
{
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max()))
            return static_cast<int>(value.get<uint64_t>());
    } else if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return static_cast<int>(number);
    }
    const std::string shown = value.is_number() ? value.dump() : std::string(value.type_name());
    throw nlohmann::json::type_error::create(302, fmt::format("{} must be a 32-bit integer, but is {}", key, shown),
                                             &value);
}

} // namespace stdext
