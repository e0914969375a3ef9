// AtlasFreeRects: the unused pieces of one atlas layer's pages and the best-fit search over them. The best
// fit for w x h is the free rectangle with width >= w and height >= h of the smallest area; among equal
// areas the lower page, then the lower y, then the lower x.
//
// The rectangles are grouped by height, each group ordered by width, then page, y, x. Within one height,
// area order is width order, so one binary search finds each height's best candidate. The non-empty heights
// are visited upwards through a bit set, and only while height x w can still beat the best area found, so
// a search touches a few groups where a scan would touch every free rectangle.
//
// Owned by its TextureAtlas (one per layer). Render thread only, like the atlas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AtlasFreeRect
{
    int32_t x, y, width, height, page;
    bool operator==(const AtlasFreeRect&) const = default;
};

class AtlasFreeRects
{
public:
    void insert(const AtlasFreeRect& rect);
    // Nothing when the rectangle is not free.
    void erase(const AtlasFreeRect& rect);
    // False when no free rectangle is at least width x height.
    bool findBestFit(int width, int height, AtlasFreeRect& found) const;

    size_t size() const { return m_count; }
    // Every free rectangle, ordered by page, then area, y, x.
    std::vector<AtlasFreeRect> ordered() const;

private:
    using Group = std::vector<AtlasFreeRect>;

    // The first non-empty height >= from, or -1.
    int nextHeight(int from) const;

    std::vector<Group> m_groups;         // index: height
    std::vector<uint64_t> m_nonEmpty;    // one bit per height
    size_t m_count{0};
};
