// FrameDamage: the parts of a target that differ between the frame drawn there last and the next one, found
// by comparing the two frames' draw lists rather than asking what changed. Draws equal in both frames (same
// state, texture, colour and coordinates: one hash each) are paired along a common subsequence; the bounds
// of every draw left unpaired, old or new, are damaged. A pixel outside all of them is covered by the same
// draws in the same order in both frames, so it cannot change, blending included.
//
// Value type; render thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/rect.h"
#include "core/size.h"

// One draw of a frame: what its pixels depend on, and the pixels it may touch (null: none).
struct DrawRecord
{
    uint64_t hash{0};
    Rect bounds;
};

class FrameDamage
{
public:
    // Beyond this many merged rectangles a partial redraw costs more than it saves: the whole area is damaged.
    static constexpr size_t MaxRects = 16;
    // Rectangles closer than this merge, so near changes redraw as one.
    static constexpr int MergeGap = 8;
    // How far past a difference the comparison looks for the draw it lost sight of (an insert or a removal).
    static constexpr size_t LookAhead = 8;

    // Nothing damaged in an area of that size.
    void reset(const Size& area);
    void setFull() { m_full = true; m_rects.clear(); }
    // Adds a rectangle, clipped to the area; a null one adds nothing.
    void add(const Rect& rect);
    // Adds all of another damage of the same area.
    void add(const FrameDamage& other);
    // Adds the bounds of the draws that pair with none of the other frame's.
    void compare(const std::vector<DrawRecord>& before, const std::vector<DrawRecord>& after);

    bool isFull() const { return m_full; }
    bool isEmpty() const { return !m_full && m_rects.empty(); }
    // Disjoint, at least MergeGap apart; empty when full.
    const std::vector<Rect>& rects() const { return m_rects; }
    const Size& area() const { return m_area; }

private:
    Size m_area;
    bool m_full{false};
    std::vector<Rect> m_rects;
};
