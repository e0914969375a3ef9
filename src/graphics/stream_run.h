// StreamRun: consecutive draw objects of one replayed pool that the rectangle program draws with one call
// from the pool's vertex stream. Objects join while their state differs only in colour (each vertex carries
// its own) and every textured one reads the same texture; a solid object joins any run, as the program
// takes white for its texel whatever texture is bound. Fewer calls mean fewer rebinds and fewer copies of
// the software rasteriser's fragment state.
//
// Render thread, for the length of one replay.
#pragma once

#include <cstdint>

#include <GLES3/gl3.h>

#include "graphics/draw_pool.h"
#include "graphics/vertex_stream.h"

class StreamRun
{
public:
    // `opacityFactor`: what PoolState::execute multiplies each state's opacity by (ghost mode).
    StreamRun(GLuint buffer, float opacityFactor) : m_buffer(buffer), m_opacityFactor(opacityFactor) {}

    // Before the object's state is executed: whether it joins the open run.
    bool accepts(const DrawPool::PoolState& state, const VertexStream::Range& range) const;
    // After the state is executed: opens a run with the object when the rectangle program draws it alone
    // (any open run must have been flushed); false, with nothing opened, otherwise.
    bool open(const DrawPool::PoolState& state, const VertexStream::Range& range);
    // After the state is executed: the object joins the run accepts() or open() allowed.
    void add(const VertexStream::Range& range);
    // Draws the open run, if any, and closes it.
    void flush();

private:
    bool drawsAlone(const DrawPool::PoolState& state, const VertexStream::Range& range) const;

    GLuint m_buffer;
    float m_opacityFactor;
    const DrawPool::PoolState* m_state{nullptr};
    int m_firstVertex{0};
    int m_vertexCount{0};
    bool m_textured{false};
    GLuint m_texture{0};
    uint16_t m_matrixId{0};
};
