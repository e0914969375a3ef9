/*
 * Keeps free atlas rectangles in buckets by height, each bucket sorted by width and then page and
 * position. A bitmask of non-empty heights lets the next occupied height be found one 64-bit word
 * at a time. findBestFit walks occupied heights upward from the requested one and takes the
 * narrowest rectangle wide enough in each. It stops once no taller bucket can beat the smallest
 * area found.
 */
#include "graphics/atlas_free_rects.h"

#include <algorithm>
#include <bit>
#include <tuple>

namespace {

int64_t areaOf(const AtlasFreeRect& rect) { return static_cast<int64_t>(rect.width) * rect.height; }

// Ties on area go to the lower page, then the lower y, then the lower x.
auto fitKey(const AtlasFreeRect& rect) { return std::make_tuple(areaOf(rect), rect.page, rect.y, rect.x); }

// Order within one height group.
bool byWidth(const AtlasFreeRect& a, const AtlasFreeRect& b)
{
    return std::tie(a.width, a.page, a.y, a.x) < std::tie(b.width, b.page, b.y, b.x);
}

} // namespace

void AtlasFreeRects::insert(const AtlasFreeRect& rect)
{
    // Negative heights are ignored.
    if (rect.height < 0)
        return;
    const auto height = static_cast<size_t>(rect.height);
    if (height >= m_groups.size()) {
        m_groups.resize(height + 1);
        m_nonEmpty.resize(height / 64 + 1);
    }
    Group& group = m_groups[height];
    // upper_bound places a rectangle after equal ones, so duplicates are kept and each one counts.
    group.insert(std::upper_bound(group.begin(), group.end(), rect, byWidth), rect);
    m_nonEmpty[height / 64] |= uint64_t{1} << (height % 64);
    ++m_count;
}

void AtlasFreeRects::erase(const AtlasFreeRect& rect)
{
    if (rect.height < 0 || static_cast<size_t>(rect.height) >= m_groups.size())
        return;
    const auto height = static_cast<size_t>(rect.height);
    Group& group = m_groups[height];
    const auto it = std::lower_bound(group.begin(), group.end(), rect, byWidth);
    // Only a rectangle equal to the one passed is removed; one that is not stored is ignored.
    if (it == group.end() || !(*it == rect))
        return;
    group.erase(it);
    --m_count;
    // The height's bit is cleared only when its last rectangle goes.
    if (group.empty())
        m_nonEmpty[height / 64] &= ~(uint64_t{1} << (height % 64));
}

int AtlasFreeRects::nextHeight(int from) const
{
    if (from < 0)
        from = 0;
    auto word = static_cast<size_t>(from) / 64;
    if (word >= m_nonEmpty.size())
        return -1;
    // Heights below from are masked off in the first word. Example: from 70 reads word 1 from bit
    // 6 on.
    uint64_t bits = m_nonEmpty[word] & (~uint64_t{0} << (from % 64));
    while (bits == 0) {
        if (++word == m_nonEmpty.size())
            return -1;
        bits = m_nonEmpty[word];
    }
    return static_cast<int>(word * 64 + static_cast<size_t>(std::countr_zero(bits)));
}

bool AtlasFreeRects::findBestFit(int width, int height, AtlasFreeRect& found) const
{
    const AtlasFreeRect* best = nullptr;
    int64_t bestArea = 0;
    for (int h = nextHeight(height); h >= 0; h = nextHeight(h + 1)) {
        // Whatever fits from this height on has an area of at least h x width; an equal area may still win on
        // page or position.
        if (best && static_cast<int64_t>(h) * width > bestArea)
            break;
        const Group& group = m_groups[static_cast<size_t>(h)];
        // Each group is sorted by width, so the partition point is its narrowest rectangle at
        // least width wide.
        const auto it = std::partition_point(group.begin(), group.end(),
                                             [width](const AtlasFreeRect& rect) { return rect.width < width; });
        if (it != group.end() && (!best || fitKey(*it) < fitKey(*best))) {
            best = &*it;
            bestArea = areaOf(*it);
        }
    }
    if (!best)
        return false;
    found = *best;
    return true;
}

std::vector<AtlasFreeRect> AtlasFreeRects::ordered() const
{
    std::vector<AtlasFreeRect> rects;
    rects.reserve(m_count);
    for (const Group& group : m_groups)
        rects.insert(rects.end(), group.begin(), group.end());
    // Every rectangle is sorted by page, then area, y, x and width, whatever its bucket.
    std::sort(rects.begin(), rects.end(), [](const AtlasFreeRect& a, const AtlasFreeRect& b) {
        return std::make_tuple(a.page, areaOf(a), a.y, a.x, a.width) <
               std::make_tuple(b.page, areaOf(b), b.y, b.x, b.width);
    });
    return rects;
}
