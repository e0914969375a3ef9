// InterfacePainter: prepares a widget tree into the foreground-UI pool. A frame goes whole after anything
// that cannot name what it changed (a whole repaint, a pool or root it did not paint last, another
// publisher in between); otherwise only where the widgets marked as changed, and those whose draws change
// with time, were and now are, and in the parts that widgets named as changed: the widgets whose last drawn
// area meets that damage are drawn again and the pool keeps the rest of its framebuffer, so the work follows
// what changed rather than the tree's size.
//
// The thread preparing the interface (the logic thread); one painter per tree and pool it keeps a frame in.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rect.h"

class DrawPool;
class FrameDamage;
class UIWidget;

class InterfacePainter
{
public:
    // Prepares and publishes one frame of `root` into the foreground-UI pool, put on the window at `dest`.
    void paint(UIWidget& root, const Rect& dest);

private:
    // Draws the parts; false (the recording to be dropped) when the damage grew to the whole tree.
    bool drawInParts(UIWidget& root, FrameDamage& damage, DrawPool& pool);

    // Redrawing parts where the changed widgets' new areas were not yet in the damage; past that many
    // rounds the frame goes whole.
    static constexpr int MaxPartRounds = 3;

    const DrawPool* m_pool{nullptr};
    uint64_t m_publishCount{0};
    Rect m_rootRect;
    bool m_painted{false};
    std::vector<UIWidget*> m_changed;
};
