/*
 * Batches consecutive rectangle-program draws from one vertex stream into one call. accepts()
 * tests a following object before its state runs, and open() starts a run after it. add() grows
 * the vertex count and records the painter's bound texture at the first textured range. flush()
 * draws the run and closes it.
 */
#include "graphics/stream_run.h"

#include "graphics/painter.h"

bool StreamRun::drawsAlone(const DrawPool::PoolState& state, const VertexStream::Range& range) const
{
    // The painter's choice of program: a solid draw below full opacity takes the solid-colour program.
    return range.vertexCount > 0 && !state.shaderProgram && !state.action &&
        (range.textured || state.opacity * m_opacityFactor >= 1.0f);
}

bool StreamRun::accepts(const DrawPool::PoolState& state, const VertexStream::Range& range) const
{
    // The range must start where the run ends: a run from vertex 12 holding 18 vertices takes only
    // a range starting at 30.
    if (!m_state || !drawsAlone(state, range) || range.firstVertex != m_firstVertex + m_vertexCount)
        return false;
    const DrawPool::PoolState& first = *m_state;
    if (state.opacity != first.opacity || state.compositionMode != first.compositionMode ||
        state.blendEquation != first.blendEquation || state.clipRect != first.clipRect ||
        state.transformMatrix.hash() != first.transformMatrix.hash())
        return false;
    // With either side solid, a solid newcomer always joins. A textured one joins a solid run only
    // when its state names a nonzero texture, which add() then records.
    if (!range.textured || !m_textured)
        return !range.textured || (state.texture ? state.texture->getId() : state.textureId) != 0;
    const GLuint texture = state.texture ? state.texture->getId() : state.textureId;
    const uint16_t matrixId = state.texture ? state.texture->getMatrixId() : state.textureMatrixId;
    return texture == m_texture && matrixId == m_matrixId;
}

bool StreamRun::open(const DrawPool::PoolState& state, const VertexStream::Range& range)
{
    // A textured object can only open a run if a texture is bound, since add() records it.
    if (!drawsAlone(state, range) || (range.textured && g_painter->getBoundTexture() == 0))
        return false;
    m_state = &state;
    m_firstVertex = range.firstVertex;
    m_vertexCount = 0;
    m_textured = false;
    add(range);
    return true;
}

void StreamRun::add(const VertexStream::Range& range)
{
    m_vertexCount += range.vertexCount;
    if (range.textured && !m_textured) {
        m_textured = true;
        m_texture = g_painter->getBoundTexture();
        m_matrixId = g_painter->getBoundMatrixId();
    }
}

void StreamRun::flush()
{
    if (!m_state)
        return;
    // A solid object since the last textured one left the painter without a texture; GL still has it bound.
    if (m_textured)
        g_painter->setTexture(m_texture, m_matrixId);
    g_painter->drawStreamRange(m_buffer, m_firstVertex, m_vertexCount, m_textured, GL_TRIANGLES);
    // Clearing the state pointer closes the run, so a second flush draws nothing.
    m_state = nullptr;
    m_vertexCount = 0;
}
