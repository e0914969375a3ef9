/*
 * Lays out a text once per change of text, font or alignment, and keeps the glyph rectangles of
 * the last screen rectangle it was drawn into, so each frame's draw only copies cached floats into
 * the current draw pool. The setters and wrapText call update, which asks the font for glyph
 * positions and the text size and clears the cached rectangle. draw then rebuilds the rectangles
 * only when that rectangle, or the font's atlas region, differs from the cached one. A short text
 * is rebuilt by drawRebuilt into the pool and the cache at once; a longer one is filled into the
 * cache by the font and then copied.
 */
#include "graphics/cached_text.h"

#include <algorithm>
#include <cstring>

#include "graphics/draw_pool_manager.h"

CachedText::CachedText() : m_coordsBuffer(CoordsBuffer::create()) {}

void CachedText::setText(const std::string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CachedText::setFont(const BitmapFontPtr& font)
{
    if (font == m_font)
        return;
    m_font = font;
    update();
}

void CachedText::setAlign(Fw::AlignmentFlag align)
{
    if (align == m_align)
        return;
    m_align = align;
    update();
}

void CachedText::wrapText(int maxWidth)
{
    if (!m_font)
        return;
    // The stored text is replaced by the wrapped one, so a later wrap starts from text that is
    // already wrapped.
    m_text = m_font->wrapText(m_text, maxWidth, TextWrapOptions{});
    update();
}

void CachedText::update()
{
    if (m_font)
        m_font->calculateGlyphsPositions(m_text, m_align, m_glyphsPositions, &m_textSize);
    // Clearing the cached rectangle makes the next draw rebuild the glyph rectangles even at the
    // same screen rectangle.
    m_cachedScreenRect.reset();
}

void CachedText::draw(const Rect& screenRect, const Color& color)
{
    if (!m_font || !m_font->getTexture())
        return;
    // A different atlas region forces a rebuild just as a new screen rectangle does.
    if (const AtlasRegion* region = m_font->getAtlasRegion(); region != m_cachedAtlasRegion) {
        m_cachedAtlasRegion = region;
        m_cachedScreenRect.reset();
    }
    DrawPool* pool = g_drawPool.getCurrentPool();
    const bool rebuild = screenRect != m_cachedScreenRect;
    if (rebuild) {
        m_cachedScreenRect = screenRect;
        ++m_rebuildCount;
        // A label's few glyphs are made once for both the cache and the pool. A long text is cut to its
        // rectangle into the cache first: room for all of its glyphs in the pool could be far more than it shows.
        const size_t maxQuads = std::min(m_text.size(), m_glyphsPositions.size());
        // Without a pool, or with more glyphs than one quad block, the font fills the cache and
        // the copy below sends it to the pool, if there is one.
        if (pool && maxQuads <= BitmapFont::QuadBlockGlyphs) {
            drawRebuilt(*pool, screenRect, color, maxQuads);
            return;
        }
        m_font->fillTextCoords(m_coordsBuffer, m_text, m_textSize, m_align, screenRect, m_glyphsPositions);
    }
    if (!pool)
        return;
    // Copied once, straight into the pool's buffer: through `add` the rectangles would be appended again.
    const VertexArray& vertices = m_coordsBuffer->vertices();
    const VertexArray& textureCoords = m_coordsBuffer->textureCoords();
    // The shorter array bounds the copy, so no quad goes out without texture coordinates; e.g. 120
    // vertex floats and 120 texture floats give 10 quads.
    const size_t quads = std::min(vertices.floatCount(), textureCoords.floatCount()) / VertexArray::FloatsPerRect;
    pool->addQuads(color, m_font->getTexture(), quads, [&](float* vertexOut, float* textureOut) {
        std::memcpy(vertexOut, vertices.data(), quads * VertexArray::FloatsPerRect * sizeof(float));
        std::memcpy(textureOut, textureCoords.data(), quads * VertexArray::FloatsPerRect * sizeof(float));
        return quads;
    });
}

void CachedText::drawRebuilt(DrawPool& pool, const Rect& screenRect, const Color& color, size_t maxQuads)
{
    VertexArray& vertices = m_coordsBuffer->vertices();
    VertexArray& textureCoords = m_coordsBuffer->textureCoords();
    m_coordsBuffer->clear();
    BitmapFont::QuadOutput out;
    out.vertexCopy = vertices.extend(maxQuads * VertexArray::FloatsPerRect);
    out.textureCopy = textureCoords.extend(maxQuads * VertexArray::FloatsPerRect);
    size_t written = 0;
    pool.addQuads(color, m_font->getTexture(), maxQuads, [&](float* vertexOut, float* textureOut) {
        out.vertices = vertexOut;
        out.textureCoords = textureOut;
        written = m_font->writeTextQuads(out, m_text, m_textSize, m_align, screenRect, m_glyphsPositions);
        return written;
    });
    // Should the pool drop the draw, the cache is still made.
    if (!out.vertices && maxQuads > 0) {
        BitmapFont::QuadOutput cacheOnly;
        cacheOnly.vertices = out.vertexCopy;
        cacheOnly.textureCoords = out.textureCopy;
        written = m_font->writeTextQuads(cacheOnly, m_text, m_textSize, m_align, screenRect, m_glyphsPositions);
    }
    // Gives back the room reserved beyond what was written; e.g. 8 quads reserved and 5 written
    // keep 60 floats in each array.
    vertices.truncate(written * VertexArray::FloatsPerRect);
    textureCoords.truncate(written * VertexArray::FloatsPerRect);
}
