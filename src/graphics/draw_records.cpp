#include "graphics/draw_records.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include <absl/hash/hash.h>

namespace {

// Past this a coordinate is off any target; clamping keeps the conversion to int defined.
constexpr float CoordinateLimit = 1.0e6f;

// The pixels whose centres the vertices can reach through the transform, with a pixel to spare against the
// rasteriser's rounding; every pixel of the area when a coordinate is not a number or the transform is not
// affine.
Rect vertexBounds(const VertexArray& vertices, const Matrix3& transform, const Size& area)
{
    const Rect whole(0, 0, area.width(), area.height());
    const float* v = vertices.data();
    const size_t floats = vertices.floatCount() & ~size_t{1};
    if (floats == 0)
        return {};
    float left = v[0], right = v[0], top = v[1], bottom = v[1];
    for (size_t i = 2; i < floats; i += 2) {
        left = std::min(left, v[i]);
        right = std::max(right, v[i]);
        top = std::min(top, v[i + 1]);
        bottom = std::max(bottom, v[i + 1]);
    }
    if (transform.hash() != Matrix3::identity.hash()) {
        // The shader's column-major reading of the row-by-row values: x' = m0 x + m3 y + m6, y' = m1 x + m4 y + m7.
        const Matrix3::Values& m = transform.values();
        if (m[2] != 0.0f || m[5] != 0.0f || m[8] != 1.0f)
            return whole;
        float xs[4], ys[4];
        const float cornerX[4] = {left, right, left, right};
        const float cornerY[4] = {top, top, bottom, bottom};
        for (int i = 0; i < 4; ++i) {
            xs[i] = m[0] * cornerX[i] + m[3] * cornerY[i] + m[6];
            ys[i] = m[1] * cornerX[i] + m[4] * cornerY[i] + m[7];
        }
        left = std::min({xs[0], xs[1], xs[2], xs[3]});
        right = std::max({xs[0], xs[1], xs[2], xs[3]});
        top = std::min({ys[0], ys[1], ys[2], ys[3]});
        bottom = std::max({ys[0], ys[1], ys[2], ys[3]});
    }
    if (std::isnan(left) || std::isnan(right) || std::isnan(top) || std::isnan(bottom))
        return whole;
    const auto pixel = [](float value) {
        return static_cast<int>(std::clamp(value, -CoordinateLimit, CoordinateLimit));
    };
    return Rect(Point(pixel(std::floor(left)) - 1, pixel(std::floor(top)) - 1),
                Point(pixel(std::ceil(right)) + 1, pixel(std::ceil(bottom)) + 1));
}

uint64_t hashFloats(const VertexArray& values)
{
    return absl::HashOf(std::string_view(reinterpret_cast<const char*>(values.data()),
                                         values.floatCount() * sizeof(float)));
}

} // namespace

bool recordDraws(const std::vector<DrawPool::DrawObject>& objects, const Size& area, float opacityFactor,
                 const TextureAtlas* atlas, std::vector<DrawRecord>& records)
{
    // Consecutive draws mostly read the same page.
    GLuint lastTextureId = 0;
    uint64_t lastPageWrites = 0;
    records.clear();
    // Found before any hashing: a list with an unknown action is redrawn whole anyway (nested framebuffers).
    for (const DrawPool::DrawObject& object : objects) {
        if (object.action ? !object.preparesFrameBuffer && object.actionHash == 0
                          : object.state.shaderProgram || object.state.action)
            return false;
    }
    records.reserve(objects.size());
    const Rect whole(0, 0, area.width(), area.height());
    for (const DrawPool::DrawObject& object : objects) {
        if (object.action) {
            if (object.preparesFrameBuffer)
                records.push_back(DrawRecord{0x5eedu, Rect()});
            else
                records.push_back(DrawRecord{object.actionHash, object.actionBounds.intersection(whole)});
            continue;
        }
        const DrawPool::PoolState& state = object.state;
        if (!object.coords || object.coords->getVertexCount() == 0) {
            records.push_back(DrawRecord{0x0e0du, Rect()});
            continue;
        }
        const Texture* texture = state.texture.get();
        if (atlas && state.textureId != 0 && state.textureId != lastTextureId) {
            lastTextureId = state.textureId;
            lastPageWrites = atlas->getPageWrites(state.textureId);
        }
        const uint64_t pageWrites = state.textureId != 0 && state.textureId == lastTextureId ? lastPageWrites : 0;
        const uint64_t hash = absl::HashOf(
            state.hash, state.color.rgba(), std::bit_cast<uint32_t>(state.opacity * opacityFactor),
            static_cast<int>(state.compositionMode), static_cast<unsigned>(state.blendEquation),
            state.clipRect.left(), state.clipRect.top(), state.clipRect.right(), state.clipRect.bottom(),
            state.transformMatrix.hash(), state.textureId, state.textureMatrixId, texture,
            texture ? texture->getHash() : 0, pageWrites, hashFloats(object.coords->vertices()),
            hashFloats(object.coords->textureCoords()));
        Rect bounds = vertexBounds(object.coords->vertices(), state.transformMatrix, area);
        if (state.clipRect.isValid())
            bounds = bounds.intersection(state.clipRect);
        records.push_back(DrawRecord{hash, bounds.intersection(whole)});
    }
    return true;
}
