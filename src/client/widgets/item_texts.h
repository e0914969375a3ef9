// The texts written over an item in a widget: its stack count, its remaining duration and its charges.
#pragma once

#include <cstdint>
#include <string>

namespace itemtexts {

// "999", "1,500", "12K".
std::string formatCount(int count);
// "59s", "1m00", "1h00m".
std::string formatDuration(uint32_t seconds);

} // namespace itemtexts
