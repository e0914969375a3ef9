// The CSS named colours (CSS Color Level 4, both gray/grey spellings, plus "transparent"), looked up by
// name in any letter case. Immutable table; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "core/color.h"

// Only the letters A-Z are folded to lower case; anything else must match exactly.
std::optional<Color> findCssColor(std::string_view name);
