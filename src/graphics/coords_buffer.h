// The geometry of one batch of draws: a VertexArray of screen positions and one of texture coordinates (in
// texels), both flat float arrays of two floats per vertex, laid out as glVertexAttribPointer reads them.
// Rectangles are emitted as two triangles whose right and bottom edges lie one past the inclusive corners,
// so a w x h rectangle covers exactly w x h pixels.
//
// Held by shared pointers (draw objects own theirs); a plain container with no lock: one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/point.h"
#include "core/rect.h"

// Leaves new floats uninitialised: every float a VertexArray grows by is written at once, and zeroing them
// first would cost as much as the writing when a pool records thousands of rectangles a frame.
template<typename T>
struct UninitialisedAllocator : std::allocator<T>
{
    template<typename U>
    struct rebind
    {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template<typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template<typename U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(place)) U;
    }
    template<typename U, typename... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

class VertexArray
{
public:
    using Values = std::vector<float, UninitialisedAllocator<float>>;

    // Six vertices, (l, t), (r, t), (l, b), (l, b), (r, t), (r, b) with r = x2 + 1 and b = y2 + 1: drawn as
    // triangles they are two, drawn as a strip the repeated middle vertex adds only empty triangles.
    void addRect(const Rect& rect) { addRect(rect, Point()); }
    // The rectangle moved by offset.
    void addRect(const Rect& rect, const Point& offset)
    {
        const auto left = static_cast<float>(rect.left() + offset.x);
        const auto top = static_cast<float>(rect.top() + offset.y);
        const auto right = static_cast<float>(rect.right() + 1 + offset.x);
        const auto bottom = static_cast<float>(rect.bottom() + 1 + offset.y);
        float* out = grow(12);
        out[0] = left, out[1] = top, out[2] = right, out[3] = top, out[4] = left, out[5] = bottom;
        out[6] = left, out[7] = bottom, out[8] = right, out[9] = top, out[10] = right, out[11] = bottom;
    }
    void addTriangle(const Point& a, const Point& b, const Point& c);
    void addVertex(float x, float y)
    {
        m_values.push_back(x);
        m_values.push_back(y);
    }
    void append(const float* values, size_t count) { m_values.insert(m_values.end(), values, values + count); }
    void append(const VertexArray& other) { m_values.insert(m_values.end(), other.m_values.begin(), other.m_values.end()); }

    // Empties the array and keeps its capacity.
    void clear() { m_values.clear(); }
    void reserve(size_t floats) { m_values.reserve(floats); }

    const float* data() const { return m_values.data(); }
    size_t floatCount() const { return m_values.size(); }
    int vertexCount() const { return static_cast<int>(m_values.size() / 2); }
    const Values& values() const { return m_values; }

private:
    // Room for `count` more floats at the end, unwritten.
    float* grow(size_t count)
    {
        const size_t size = m_values.size();
        if (m_values.capacity() - size < count)
            m_values.reserve(std::max(m_values.capacity() * 2, size + count));
        m_values.resize(size + count);
        return m_values.data() + size;
    }

    Values m_values;
};

class CoordsBuffer;
using CoordsBufferPtr = std::shared_ptr<CoordsBuffer>;

class CoordsBuffer
{
public:
    // Room every new buffer reserves in each array.
    static constexpr size_t InitialFloats = 64;

    CoordsBuffer();
    static CoordsBufferPtr create() { return std::make_shared<CoordsBuffer>(); }

    // Empties both arrays and keeps their capacity, so a reused buffer allocates nothing.
    void clear();
    void append(const CoordsBuffer& other);
    // Tiles src over dest, rows top to bottom and tiles left to right; tiles at the right and bottom edges
    // are cut, never stretched. Nothing when either rectangle is invalid.
    void addRepeatedRects(const Rect& dest, const Rect& src);

    VertexArray& vertices() { return m_vertices; }
    const VertexArray& vertices() const { return m_vertices; }
    VertexArray& textureCoords() { return m_textureCoords; }
    const VertexArray& textureCoords() const { return m_textureCoords; }
    int getVertexCount() const { return m_vertices.vertexCount(); }
    int getTextureCoordCount() const { return m_textureCoords.vertexCount(); }

private:
    VertexArray m_vertices;
    VertexArray m_textureCoords;
};
