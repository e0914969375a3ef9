#include "net/login_json.h"

#include <fmt/format.h>

nlohmann::json parseLoginJson(std::string_view text)
{
    using json = nlohmann::json;
    // The parser itself keeps its own stack; the callback stops it before the value gets too deep to handle.
    const auto limitDepth = [](int depth, json::parse_event_t event, json&) {
        const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && depth >= MaxLoginJsonDepth)
            throw json::parse_error::create(
                101, 0, fmt::format("syntax error: nesting deeper than {} levels", MaxLoginJsonDepth), nullptr);
        return true;
    };
    return json::parse(text, limitDepth);
}
