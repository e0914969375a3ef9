// The geometry of one batch of draws: a VertexArray of screen positions and one of texture coordinates (in
// texels), both flat float arrays of two floats per vertex, laid out as glVertexAttribPointer reads them.
// Rectangles are emitted as two triangles whose right and bottom edges lie one past the inclusive corners,
// so a w x h rectangle covers exactly w x h pixels.
//
// Held by shared pointers (draw objects own theirs); a plain container with no lock: one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/point.h"
#include "core/rect.h"

// The floats live in a buffer whose used part is counted apart from its allocated room, so adding a
// rectangle is a room check and twelve stores: a pool records thousands of them a frame.
class VertexArray
{
public:
    // The floats addRect adds: six vertices of two.
    static constexpr size_t FloatsPerRect = 12;

    // Six vertices, (l, t), (r, t), (l, b), (l, b), (r, t), (r, b) with r = x2 + 1 and b = y2 + 1: drawn as
    // triangles they are two, drawn as a strip the repeated middle vertex adds only empty triangles.
    void addRect(const Rect& rect) { addRect(rect, Point()); }
    // The rectangle moved by offset.
    void addRect(const Rect& rect, const Point& offset)
    {
        // The room first: vectors computed before it would be live across the growing call and spilled on
        // every rectangle.
        writeRect(grow(12), rect, offset);
    }
    // The twelve floats addRect adds, written at out.
    static void writeRect(float* out, const Rect& rect, const Point& offset)
    {
        // The four edges converted at once and shuffled into the six vertices: scalar conversions were the
        // bulk of recording a textured rectangle.
        using Ints = int __attribute__((vector_size(16)));
        using Floats = float __attribute__((vector_size(16)));
        // The rectangle's four ints, left top right bottom, are loaded as one vector rather than gathered.
        static_assert(sizeof(Rect) == sizeof(Ints) && std::is_trivially_copyable_v<Rect>);
        Ints edges;
        std::memcpy(&edges, &rect, sizeof(edges));
        // The offset (an atlas position, or none) added as unsigned, which cannot overflow; the step past the far
        // edges in floats, as an edge at the end of int's range has no int past it.
        using Unsigned = unsigned __attribute__((vector_size(16)));
        const auto ox = static_cast<unsigned>(offset.x);
        const auto oy = static_cast<unsigned>(offset.y);
        edges = reinterpret_cast<Ints>(reinterpret_cast<Unsigned>(edges) + Unsigned{ox, oy, ox, oy});
        const Floats ltrb = __builtin_convertvector(edges, Floats) + Floats{0.0f, 0.0f, 1.0f, 1.0f};
        const Floats first = __builtin_shufflevector(ltrb, ltrb, 0, 1, 2, 1);  // l t r t
        const Floats second = __builtin_shufflevector(ltrb, ltrb, 0, 3, 0, 3); // l b l b
        const Floats third = __builtin_shufflevector(ltrb, ltrb, 2, 1, 2, 3);  // r t r b
        std::memcpy(out, &first, sizeof(first));
        std::memcpy(out + 4, &second, sizeof(second));
        std::memcpy(out + 8, &third, sizeof(third));
    }
    // Room for `count` more floats at the end, unwritten, for a writer that knows at most how many it adds:
    // it checks the room once, writes, and gives back with truncate what it did not use.
    float* extend(size_t count) { return grow(count); }
    // Keeps only the first `floats` floats.
    void truncate(size_t floats) { m_size = std::min(m_size, floats); }
    void addTriangle(const Point& a, const Point& b, const Point& c);
    void addVertex(float x, float y)
    {
        float* out = grow(2);
        out[0] = x;
        out[1] = y;
    }
    void append(const float* values, size_t count) { std::copy_n(values, count, grow(count)); }
    void append(const VertexArray& other) { append(other.data(), other.floatCount()); }

    // Empties the array and keeps its capacity.
    void clear() { m_size = 0; }
    void reserve(size_t floats)
    {
        if (floats > m_room.size())
            m_room.resize(floats);
    }
    size_t capacity() const { return m_room.size(); }

    const float* data() const { return m_room.data(); }
    size_t floatCount() const { return m_size; }
    int vertexCount() const { return static_cast<int>(m_size / 2); }
    // A copy of the floats (tests and checks).
    std::vector<float> values() const { return {m_room.begin(), m_room.begin() + static_cast<std::ptrdiff_t>(m_size)}; }

private:
    // Room for `count` more floats at the end, unwritten.
    float* grow(size_t count)
    {
        if (m_room.size() - m_size < count)
            enlarge(count);
        float* out = m_room.data() + m_size;
        m_size += count;
        return out;
    }

    // Out of line, so the inline adders keep their values in registers.
    [[gnu::noinline]] void enlarge(size_t count) { m_room.resize(std::max(m_room.size() * 2, m_size + count)); }

    std::vector<float> m_room;
    size_t m_size{0};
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
