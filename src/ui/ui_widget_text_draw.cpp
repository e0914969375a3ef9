// Drawing the widget's text into the foreground UI pool. Glyph quads are rebuilt only when the screen
// rectangle, the font's atlas region or the cache changed; an unchanged text costs one submission per colour.
#include "graphics/atlas_region.h"
#include "core/clamped_cast.h"
#include "graphics/draw_pool.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_widget.h"

namespace {

// v / scale rounded toward zero, computed as v - v * (1 - 1 / scale) in single precision.
int unscale(int value, float scale)
{
    const auto v = static_cast<float>(value);
    return stdext::clampedCast<int>(v - v * (1.0f - 1.0f / scale));
}

} // namespace

void UIWidget::drawText(const Rect& screenCoords)
{
    if (m_drawText.empty() || m_textColor.aF() == 0.0f || !m_font)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;

    if (const AtlasRegion* region = m_font->getAtlasRegion(); region != m_cachedFontAtlasRegion) {
        // The font texture moved: rebuild the quads now, lay out again on the logic thread.
        m_cachedFontAtlasRegion = region;
        invalidateTextCache();
        postTextRelayout(false);
    }

    if (screenCoords != m_textCachedScreenCoords) {
        m_textCachedScreenCoords = screenCoords;
        Rect textRect = screenCoords;
        Point offset = m_textOffset;
        if (m_fontScale != 1.0f) {
            textRect = Rect(Point(unscale(textRect.left(), m_fontScale), unscale(textRect.top(), m_fontScale)),
                            Point(unscale(textRect.right(), m_fontScale), unscale(textRect.bottom(), m_fontScale)));
            offset = Point(unscale(offset.x, m_fontScale), unscale(offset.y, m_fontScale));
        }
        textRect.translate(offset);

        if (hasEventListener(EVENT_TEXT_CLICK | EVENT_TEXT_HOVER))
            computeTextGlyphRects(true);

        if (!m_textCoordsBuffer)
            m_textCoordsBuffer = std::make_shared<CoordsBuffer>();
        if (m_wrappedColorRuns.empty())
            m_font->fillTextCoords(m_textCoordsBuffer, m_drawText, m_textSize, m_textAlign, textRect,
                                   m_glyphsPositions);
        else
            m_font->fillTextColorCoords(m_colorCoordsBuffer, m_drawText, m_wrappedColorRuns, m_textSize, m_textAlign,
                                        textRect, m_glyphsPositions);
    }

    pool->scale(m_fontScale);
    pool->setDrawOrder(m_textDrawOrder);
    const TexturePtr& texture = m_font->getTexture();
    if (m_wrappedColorRuns.empty() || m_colorCoordsBuffer.empty()) {
        if (m_textCoordsBuffer)
            g_drawPool.addTexturedCoordsBuffer(texture, m_textCoordsBuffer, m_textColor);
    } else {
        for (const auto& [color, coords] : m_colorCoordsBuffer)
            g_drawPool.addTexturedCoordsBuffer(texture, coords, color);
    }
    pool->setDrawOrder(FirstDrawOrder);
    pool->scale(1.0f);

    if (m_underlineCoords && m_underlineCoords->getVertexCount() > 0)
        g_drawPool.addTexturedCoordsBuffer(nullptr, m_underlineCoords, m_textColor);
}
