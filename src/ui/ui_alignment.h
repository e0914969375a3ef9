// Alignment names of the style keys ("text-align", "icon-align", "placeholder-align") as Fw::AlignmentFlag
// bits. Pure function; any thread.
#pragma once

#include <string_view>

#include "core/const.h"

namespace Fw {

// Lower-cased and without white space: "topleft", "topright", "bottomleft", "bottomright", "left", "right",
// "top", "bottom" and "center"; any other name gives AlignNone.
AlignmentFlag translateAlignment(std::string_view name);

} // namespace Fw
