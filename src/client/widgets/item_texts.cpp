/*
 * Turns an item's stack count or remaining seconds into the short text drawn over it, switching to
 * a coarser unit as the number grows.
 */
#include "client/widgets/item_texts.h"

#include <fmt/format.h>

namespace itemtexts {

std::string formatCount(int count)
{
    if (count < 1000)
        return std::to_string(count);
    // The remainder is padded to three digits, so 1005 gives "1,005" and 1500 gives "1,500".
    if (count < 10000)
        return fmt::format("{},{:03d}", count / 1000, count % 1000);
    // The thousands are truncated, not rounded: 12999 gives "12K".
    return fmt::format("{}K", count / 1000);
}

std::string formatDuration(uint32_t seconds)
{
    if (seconds >= 3600)
        return fmt::format("{}h{:02}m", seconds / 3600, (seconds % 3600) / 60);
    if (seconds >= 60)
        return fmt::format("{}m{:02}", seconds / 60, seconds % 60);
    return fmt::format("{}s", seconds);
}

} // namespace itemtexts
