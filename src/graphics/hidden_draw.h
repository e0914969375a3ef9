// Replay leaves out a solid draw object that the next object paints over completely: the next one is a
// single pixel-aligned rectangle of an opaque texture, drawn opaque with normal blending and the same clip,
// so every pixel the solid one would write comes out as the texel alone whatever lay beneath (a widget's
// background under an image that fills it). Only what nobody sees is skipped: the frame's pixels stay.
//
// Render thread, during a replay.
#pragma once

#include "graphics/draw_pool.h"
#include "graphics/vertex_stream.h"

// `opacityFactor`: what PoolState::execute multiplies each state's opacity by (ghost mode).
bool isHiddenByNext(const DrawPool::DrawObject& object, const VertexStream::Range& range,
                    const DrawPool::DrawObject& next, const VertexStream::Range& nextRange, float opacityFactor);
