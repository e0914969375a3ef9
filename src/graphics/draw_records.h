// The records FrameDamage compares, made from a replayed draw list: one per draw object, in list order.
#pragma once

#include <vector>

#include "core/size.h"
#include "graphics/draw_pool.h"
#include "graphics/frame_damage.h"

// Records `objects` as drawn into a target of size `area` with ghost mode's `opacityFactor`, from the pages
// of `atlas` (may be null) as they are now. False when a
// draw's pixels depend on more than its record (an unknown action, a program of the scripts', a callback run
// with its state): then only a whole redraw is sure to be right. An action that only prepares how the pool's
// framebuffer is put on screen draws nothing into it and records as touching nothing; a known action records
// its hash and bounds.
bool recordDraws(const std::vector<DrawPool::DrawObject>& objects, const Size& area, float opacityFactor,
                 const TextureAtlas* atlas, std::vector<DrawRecord>& records);
