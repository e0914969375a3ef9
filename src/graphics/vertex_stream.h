// VertexStream: one GL vertex buffer that receives the geometry of a whole published frame at once, so the
// replay draws ranges of it instead of handing GL a client-side array per draw (which the driver copies and
// allocates for on every call). Every vertex is (x, y, u, v, 0, w, r, g, b, a): w is 1 for a textured range
// and 0, with u = v = 0, for a solid one, and the colour is the range's draw colour, so ranges that differ
// only in colour (and solid ranges beside textured ones) can be drawn by one call.
//
// Owned by one draw pool; render thread only. The GL buffer is made at the first upload and deleted with
// the stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include <GLES3/gl3.h>

class Color;
class CoordsBuffer;

class VertexStream
{
public:
    static constexpr size_t FloatsPerVertex = 10;
    static constexpr size_t PositionOffset = 0;
    static constexpr size_t TexCoordOffset = 2;
    static constexpr size_t ColorOffset = 6;

    struct Range
    {
        int firstVertex{0};
        int vertexCount{0};
        bool textured{false};
    };

    VertexStream() = default;
    ~VertexStream();
    VertexStream(const VertexStream&) = delete;
    VertexStream& operator=(const VertexStream&) = delete;

    // The floats one buffer takes in the stream.
    static size_t floatsFor(const CoordsBuffer& coords);

    // Gives the buffer a fresh store of `floats` floats (the frame GL may still read keeps the old one) and
    // maps it; then write each buffer in turn and finish. False when GL cannot map it: nothing is drawn from it.
    bool begin(size_t floats);
    Range write(const CoordsBuffer& coords, const Color& color);
    void finish();

    GLuint id() const { return m_id; }

private:
    GLuint m_id{0};
    float* m_mapped{nullptr};
    size_t m_capacity{0};
    size_t m_written{0};
};
