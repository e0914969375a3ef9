/*
 * Keeps a target's damage as a few disjoint rectangles, filled by pairing two frames' draw lists.
 * add clips each rectangle to the area, absorbs every stored one within MergeGap of it, and
 * switches to full damage when the result covers the area or MaxRects are already stored. compare
 * calls add for each draw it cannot pair and stops once damage is full. reset must come first so
 * clipping uses the right area.
 */
#include "graphics/frame_damage.h"

#include <algorithm>

namespace {

Rect widened(const Rect& rect, int by)
{
    // With `by` 8, a rectangle from (10,10) to (20,20) becomes one from (2,2) to (28,28).
    return Rect(Point(rect.left() - by, rect.top() - by), Point(rect.right() + by, rect.bottom() + by));
}

// Where `hash` turns up in records[from + 1 .. from + LookAhead]: its distance from `from`, or 0.
size_t distanceTo(const std::vector<DrawRecord>& records, size_t from, uint64_t hash)
{
    // Clamped to the list's end; `at` starts past `from`, so 0 can only mean not found.
    const size_t end = std::min(records.size(), from + 1 + FrameDamage::LookAhead);
    for (size_t at = from + 1; at < end; ++at) {
        if (records[at].hash == hash)
            return at - from;
    }
    return 0;
}

} // namespace

void FrameDamage::reset(const Size& area)
{
    m_area = area;
    m_full = false;
    m_rects.clear();
}

void FrameDamage::add(const Rect& rect)
{
    if (m_full || !rect.isValid())
        return;
    Rect merged = rect.intersection(Rect(0, 0, m_area.width(), m_area.height()));
    if (!merged.isValid())
        return;
    // Every rectangle near the new one joins it; what it grows into may reach others, so look again.
    for (bool joined = true; joined;) {
        joined = false;
        const Rect reach = widened(merged, MergeGap);
        for (size_t i = 0; i < m_rects.size();) {
            if (m_rects[i].intersects(reach)) {
                merged = merged.united(m_rects[i]);
                // The last rectangle moves into slot i, so i stays put to test it next.
                m_rects[i] = m_rects.back();
                m_rects.pop_back();
                joined = true;
            } else {
                ++i;
            }
        }
    }
    if (merged == Rect(0, 0, m_area.width(), m_area.height()) || m_rects.size() >= MaxRects) {
        setFull();
        return;
    }
    m_rects.push_back(merged);
}

void FrameDamage::add(const FrameDamage& other)
{
    if (other.m_full) {
        setFull();
        return;
    }
    for (const Rect& rect : other.m_rects)
        add(rect);
}

void FrameDamage::compare(const std::vector<DrawRecord>& before, const std::vector<DrawRecord>& after)
{
    size_t i = 0;
    size_t j = 0;
    while (i < before.size() && j < after.size() && !m_full) {
        if (before[i].hash == after[j].hash) {
            ++i;
            ++j;
            continue;
        }
        // Inserted draws come before the old one; removed ones before the new one. The shorter skip wins.
        const size_t inserted = distanceTo(after, j, before[i].hash);
        const size_t removed = distanceTo(before, i, after[j].hash);
        // Before A B against after X A B: A is found one step on in after, X nowhere in before, so
        // X's bounds are damaged and pairing resumes at A.
        if (inserted != 0 && (removed == 0 || inserted <= removed)) {
            for (const size_t end = j + inserted; j < end; ++j)
                add(after[j].bounds);
        } else if (removed != 0) {
            for (const size_t end = i + removed; i < end; ++i)
                add(before[i].bounds);
        } else {
            // Neither draw turns up within LookAhead, so both count as replaced.
            add(before[i++].bounds);
            add(after[j++].bounds);
        }
    }
    // Whatever one list has left pairs with nothing.
    for (; i < before.size() && !m_full; ++i)
        add(before[i].bounds);
    for (; j < after.size() && !m_full; ++j)
        add(after[j].bounds);
}
