#include "graphics/cached_text.h"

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
    m_text = m_font->wrapText(m_text, maxWidth, TextWrapOptions{});
    update();
}

void CachedText::update()
{
    if (m_font)
        m_font->calculateGlyphsPositions(m_text, m_align, m_glyphsPositions, &m_textSize);
    m_cachedScreenRect.reset();
}

void CachedText::draw(const Rect& screenRect, const Color& color)
{
    if (!m_font || !m_font->getTexture())
        return;
    if (const AtlasRegion* region = m_font->getAtlasRegion(); region != m_cachedAtlasRegion) {
        m_cachedAtlasRegion = region;
        m_cachedScreenRect.reset();
    }
    if (screenRect != m_cachedScreenRect) {
        m_cachedScreenRect = screenRect;
        m_font->fillTextCoords(m_coordsBuffer, m_text, m_textSize, m_align, screenRect, m_glyphsPositions);
        ++m_rebuildCount;
    }
    if (DrawPool* pool = g_drawPool.getCurrentPool())
        pool->add(color, m_font->getTexture(), DrawPool::DrawMethod{}, m_coordsBuffer);
}
