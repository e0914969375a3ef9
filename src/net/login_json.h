// JSON texts that come from the login service (answers, and the bodies the exchange trace shows): parsed
// strictly and with a bound on nesting, because serialising and masking a parsed value recurse once per level
// and a pool worker's stack is finite. Pure functions; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

// A real login answer nests a handful of levels; anything deeper is treated as malformed.
inline constexpr int MaxLoginJsonDepth = 256;

// Throws nlohmann::json::parse_error for a text that is not JSON or nests arrays and objects deeper than
// MaxLoginJsonDepth.
nlohmann::json parseLoginJson(std::string_view text);
