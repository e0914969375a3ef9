#include "graphics/hidden_draw.h"

#include <algorithm>
#include <cmath>

namespace {

bool isWhole(float value) { return std::floor(value) == value; }

// The rectangle addRect lays out as (l, t), (r, t), (l, b), (l, b), (r, t), (r, b), with whole-pixel
// edges, so no pixel centre lies on its border and its two triangles cover every centre inside it.
bool alignedRect(const CoordsBuffer& coords, float& left, float& top, float& right, float& bottom)
{
    if (coords.getVertexCount() != 6)
        return false;
    const float* v = coords.vertices().data();
    left = v[0], top = v[1], right = v[10], bottom = v[11];
    const bool laidOut = v[2] == right && v[3] == top && v[4] == left && v[5] == bottom && v[6] == left &&
        v[7] == bottom && v[8] == right && v[9] == top;
    return laidOut && left < right && top < bottom && isWhole(left) && isWhole(top) && isWhole(right) &&
        isWhole(bottom);
}

// Drawn by the painter's rectangle program with normal blending and nothing run around it.
bool plainState(const DrawPool::PoolState& state)
{
    return !state.shaderProgram && !state.action && state.compositionMode == CompositionMode::Normal &&
        state.blendEquation == GL_FUNC_ADD && state.transformMatrix.hash() == Matrix3::identity.hash();
}

} // namespace

bool isHiddenByNext(const DrawPool::DrawObject& object, const VertexStream::Range& range,
                    const DrawPool::DrawObject& next, const VertexStream::Range& nextRange, float opacityFactor)
{
    // The solid object: nothing of its own to upload, so leaving its state out changes nothing else.
    if (object.action || !object.coords || range.vertexCount <= 0 || range.textured || object.state.texture ||
        !plainState(object.state))
        return false;
    // The next one writes texel x colour at full alpha: with normal blending that replaces the colour
    // beneath, and the alpha, added to what lies beneath, saturates at one either way.
    const DrawPool::PoolState& cover = next.state;
    if (next.action || !next.coords || !nextRange.textured || nextRange.vertexCount != 6 || !plainState(cover) ||
        !cover.opaqueTexture || cover.color.aF() < 1.0f || cover.opacity * opacityFactor < 1.0f ||
        cover.clipRect != object.state.clipRect)
        return false;
    // Drawn for sure: a texture without a GL name would draw nothing.
    if (cover.texture ? cover.texture->getId() == 0 : cover.textureId == 0)
        return false;

    float left = 0, top = 0, right = 0, bottom = 0;
    if (!alignedRect(*next.coords, left, top, right, bottom))
        return false;
    const float* v = object.coords->vertices().data();
    const size_t floats = static_cast<size_t>(object.coords->getVertexCount()) * 2;
    for (size_t i = 0; i < floats; i += 2) {
        if (!(v[i] >= left && v[i] <= right && v[i + 1] >= top && v[i + 1] <= bottom))
            return false;
    }
    return true;
}
