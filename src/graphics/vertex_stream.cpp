/*
 * Streams vertices into one GL array buffer: begin sizes the buffer for a float count and maps it,
 * each write appends a CoordsBuffer's vertices with one colour and returns where they landed, and
 * finish unmaps it. The mapped pointer ties the three together, so writes made before a successful
 * begin or after finish are dropped.
 */
#include "graphics/vertex_stream.h"

#include <algorithm>
#include <cstring>

#include "core/color.h"
#include "graphics/coords_buffer.h"
#include "graphics/painter.h"

VertexStream::~VertexStream()
{
    if (m_id == 0)
        return;
    // A buffer that is still mapped when the stream dies is unmapped before it is deleted.
    if (m_mapped) {
        glBindBuffer(GL_ARRAY_BUFFER, m_id);
        glUnmapBuffer(GL_ARRAY_BUFFER);
    }
    if (g_painter)
        g_painter->forgetArrayBuffer(m_id);
    glDeleteBuffers(1, &m_id);
}

size_t VertexStream::floatsFor(const CoordsBuffer& coords)
{
    return static_cast<size_t>(coords.getVertexCount()) * FloatsPerVertex;
}

bool VertexStream::begin(size_t floats)
{
    // Every begin starts again at offset zero with the new capacity.
    m_written = 0;
    m_capacity = floats;
    if (floats == 0)
        return false;
    if (m_id == 0)
        glGenBuffers(1, &m_id);
    if (g_painter)
        g_painter->bindArrayBuffer(m_id);
    else
        glBindBuffer(GL_ARRAY_BUFFER, m_id);
    const auto bytes = static_cast<GLsizeiptr>(floats * sizeof(float));
    // Passing no data gives the buffer fresh storage, and the invalidate bit lets the mapping
    // discard what it held before.
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    m_mapped = static_cast<float*>(
        glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    return m_mapped != nullptr;
}

VertexStream::Range VertexStream::write(const CoordsBuffer& coords, const Color& color)
{
    Range range;
    // firstVertex counts the whole vertices already written, so after one 6-vertex write it is 6.
    range.firstVertex = static_cast<int>(m_written / FloatsPerVertex);
    const size_t floats = floatsFor(coords);
    // A write that would pass the capacity given to begin is dropped whole, not cut short.
    if (!m_mapped || floats == 0 || m_written + floats > m_capacity)
        return range;
    range.vertexCount = coords.getVertexCount();
    range.textured = coords.getTextureCoordCount() > 0;
    float* out = m_mapped + m_written;
    const float* positions = coords.vertices().data();
    // Fewer texture coordinates than vertices read as (0, 0), as nothing past the array may be read.
    const float* texels = coords.textureCoords().data();
    const size_t texelPairs =
        std::min(static_cast<size_t>(coords.getTextureCoordCount()), static_cast<size_t>(range.vertexCount));
    // Slot 4 stays 0, and slot 5 is 1 only when the coordinates have texels.
    const float w = range.textured ? 1.0f : 0.0f;
    const float r = color.rF(), g = color.gF(), b = color.bF(), a = color.aF();
    for (size_t v = 0; v < static_cast<size_t>(range.vertexCount); ++v, out += FloatsPerVertex) {
        out[0] = positions[v * 2];
        out[1] = positions[v * 2 + 1];
        out[2] = v < texelPairs ? texels[v * 2] : 0.0f;
        out[3] = v < texelPairs ? texels[v * 2 + 1] : 0.0f;
        out[4] = 0.0f;
        out[5] = w;
        out[6] = r;
        out[7] = g;
        out[8] = b;
        out[9] = a;
    }
    m_written += floats;
    return range;
}

void VertexStream::finish()
{
    if (!m_mapped)
        return;
    if (g_painter)
        g_painter->bindArrayBuffer(m_id);
    else
        glBindBuffer(GL_ARRAY_BUFFER, m_id);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    m_mapped = nullptr;
}
