// The widget's image: loading it by path or from base64 data, its setters, and drawing it from coordinates
// that are built once per drawn rectangle (stretched, fixed ratio, tiled or nine slices).
#include <sstream>

#include "core/base64.h"
#include "graphics/animated_texture.h"
#include "graphics/coords_buffer.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/repeat_texture.h"
#include "graphics/texture_manager.h"
#include "ui/interface_repaint.h"
#include "ui/ui_widget.h"

namespace {

// The largest centred part of a texture of `textureSize` that has the aspect ratio of `dest`.
Rect fixedRatioSource(const Size& textureSize, const Rect& dest)
{
    // Width and height of the texture and of the destination, in whole pixels; the integer
    // divisions below truncate.
    const int tw = textureSize.width();
    const int th = textureSize.height();
    const int dw = dest.width();
    const int dh = dest.height();
    // A destination with no width or no height would divide by zero, so the whole texture is used
    // instead.
    if (dw == 0 || dh == 0)
        return Rect(0, 0, tw, th);
    // w is the width a full-height part would need to match the destination's shape. Texture
    // 100x50, dest 40x40: w = 50, which fits, so the part is 50x50 and, since only the width is
    // left over, it starts at x = 25.
    const int w = th * dw / dh;
    const int partWidth = w <= tw ? w : tw;
    // When w exceeds the texture, the width is capped and the height scaled instead. Texture
    // 50x100, dest 40x40: w = 100 > 50, so the part is 50x50 and starts at y = 25.
    const int partHeight = w <= tw ? th : tw * dh / dw;
    Point origin;
    if (th > partHeight)
        origin.y = (th - partHeight) / 2;
    else if (tw > partWidth)
        origin.x = (tw - partWidth) / 2;
    return Rect(origin, Size(partWidth, partHeight));
}

// The nine-slice code passes the last pixel of each side, which is why every right and bottom
// below ends in -1.
Rect corners(int left, int top, int right, int bottom) { return Rect(Point(left, top), Point(right, bottom)); }

} // namespace

// A cleared cache rectangle no longer equals the drawn rectangle, so the next drawImage rebuilds
// the coordinates.
void UIWidget::invalidateImageCoords()
{
    if (!m_imageCachedRect.isNull())
        m_imageCachedRect = Rect();
    // Every image setter comes here; the next frame draws the change.
    markForRepaint();
}

int UIWidget::getImageTextureWidth() const { return m_imageTexture ? m_imageTexture->getWidth() : 0; }
int UIWidget::getImageTextureHeight() const { return m_imageTexture ? m_imageTexture->getHeight() : 0; }

// Draws nothing without a current pool, a texture or a valid rectangle; coordinates are rebuilt
// only when the rectangle or the atlas region changed since the last draw.
void UIWidget::drawImage(const Rect& screenCoords)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool || !m_imageTexture || !screenCoords.isValid())
        return;

    TexturePtr texture = m_imageTexture;
    if (texture->isAnimatedTexture() && testFlag(PropImageIndividualAnimation)) {
        // Its frame follows this widget's own timer, read only here.
        pool->markTimedFrame();
        // An individually animated texture gives the frame for this widget's frame index and
        // timer; a null frame skips the draw.
        texture = std::static_pointer_cast<AnimatedTexture>(m_imageTexture)->get(m_currentFrame, m_imageAnimationTimer);
        if (!texture)
            return;
    }

    // The coordinates carry the atlas position: a texture moved into or out of the atlas needs new ones.
    const AtlasRegion* region = texture->getAtlasRegion();
    if (region != m_imageAtlasRegion) {
        m_imageAtlasRegion = region;
        m_imageCachedRect = Rect();
    }
    // A cached rectangle equal to this one means the buffers already hold its coordinates.
    if (screenCoords != m_imageCachedRect) {
        rebuildImageCoords(screenCoords);
        m_imageCachedRect = screenCoords;
    }

    // The widget's draw order applies only to its own image and is reset so later draws in the
    // pool keep the default.
    pool->setDrawOrder(m_imageDrawOrder);
    g_drawPool.addTexturedCoordsBuffer(texture, m_imageCoords, m_imageColor);
    // Pieces too large to tile are drawn from their own repeating texture, apart from the main
    // buffer.
    if (m_imageRepeatedPieces && !m_imageRepeatedPieces->empty())
        m_imageRepeatedPieces->draw(texture, m_imageColor);
    pool->setDrawOrder(FirstDrawOrder);
}

// Both buffers are created on first use and emptied on each rebuild; m_imageBuildCount counts
// rebuilds.
void UIWidget::rebuildImageCoords(const Rect& screenCoords)
{
    if (!m_imageCoords)
        m_imageCoords = CoordsBuffer::create();
    if (!m_imageRepeatedPieces)
        m_imageRepeatedPieces = std::make_shared<RepeatedPieces>();
    m_imageCoords->clear();
    m_imageRepeatedPieces->clear();
    ++m_imageBuildCount;

    // Without a valid image rect, the screen rectangle is shifted by its offset; with one, that
    // rect is placed relative to the screen's top-left. Screen (10,10,100x50) with offset (5,0)
    // and no size gives (15,10,100x50).
    Rect dest = screenCoords;
    dest.translate(m_imageRect.topLeft());
    if (m_imageRect.isValid()) {
        dest = m_imageRect;
        dest.translate(screenCoords.topLeft());
    }
    const Size textureSize = m_imageTexture->getSize();
    // A valid clip picks the source area; otherwise the whole texture is sampled.
    Rect source = m_imageClip.isValid() ? m_imageClip : Rect(Point(), textureSize);
    // Source coordinates are shifted into the atlas; pieces handed to m_imageRepeatedPieces stay
    // in the texture's own coordinates.
    const Point atlasOffset = m_imageAtlasRegion ? Point(m_imageAtlasRegion->x, m_imageAtlasRegion->y) : Point();
    // Past a bound the tiles would cost unbounded memory and time: such a piece becomes one quad over a
    // repeating copy of its source, which gives the same pixels.
    const auto addPiece = [&](const Rect& pieceDest, Rect pieceSource) {
        // Above MaxTiles the piece is kept whole and untranslated for the repeating texture
        // instead of being split into tile quads.
        if (RepeatTexture::tileCount(pieceDest, pieceSource) > RepeatTexture::MaxTiles) {
            m_imageRepeatedPieces->add(pieceDest, pieceSource);
            return;
        }
        pieceSource.translate(atlasOffset);
        m_imageCoords->addRepeatedRects(pieceDest, pieceSource);
    };

    // Without borders the image is one piece: stretched, or tiled when repeated.
    if (!testFlag(PropImageBordered)) {
        if (testFlag(PropImageFixedRatio))
            source = fixedRatioSource(textureSize, dest);
        if (testFlag(PropImageRepeated)) {
            addPiece(dest, source);
        } else {
            source.translate(atlasOffset);
            m_imageCoords->vertices().addRect(dest);
            if (source.isValid())
                m_imageCoords->textureCoords().addRect(source);
        }
        return;
    }

    // Nine slices, each tiled: centre, the corners and edges clockwise from the top-left.
    const int bt = m_imageBorder[0];
    const int br = m_imageBorder[1];
    const int bb = m_imageBorder[2];
    const int bl = m_imageBorder[3];
    const int dx1 = dest.left();
    const int dy1 = dest.top();
    const int cx1 = source.left();
    const int cy1 = source.top();
    const int cx2 = source.right();
    const int cy2 = source.bottom();
    // cw and ch are the centre's size once the borders are taken off. Dest 100x40 with borders of
    // 10: cw = 80, ch = 20, spanning x from dx1 + 10 to dx1 + 89.
    const int cw = dest.width() - bl - br;
    const int ch = dest.height() - bt - bb;
    // In 64 bits: a huge widget must not overflow the product.
    if (static_cast<int64_t>(cw) * ch > 0)
        addPiece(corners(dx1 + bl, dy1 + bt, dx1 + bl + cw - 1, dy1 + bt + ch - 1),
                 corners(cx1 + bl, cy1 + bt, cx2 - br, cy2 - bb));
    // Each corner copies a border-sized corner of the source; each edge stretches or tiles its
    // strip of the source along the centre's length.
    addPiece(corners(dx1, dy1, dx1 + bl - 1, dy1 + bt - 1), corners(cx1, cy1, cx1 + bl - 1, cy1 + bt - 1));
    addPiece(corners(dx1 + bl, dy1, dx1 + bl + cw - 1, dy1 + bt - 1), corners(cx1 + bl, cy1, cx2 - br, cy1 + bt - 1));
    // The right column starts br pixels before the dest's right end; in the source it is the last
    // br pixels, up to cx2 inclusive.
    addPiece(corners(dx1 + bl + cw, dy1, dx1 + bl + cw + br - 1, dy1 + bt - 1),
             corners(cx2 - br + 1, cy1, cx2, cy1 + bt - 1));
    addPiece(corners(dx1, dy1 + bt, dx1 + bl - 1, dy1 + bt + ch - 1), corners(cx1, cy1 + bt, cx1 + bl - 1, cy2 - bb));
    addPiece(corners(dx1 + bl + cw, dy1 + bt, dx1 + bl + cw + br - 1, dy1 + bt + ch - 1),
             corners(cx2 - br + 1, cy1 + bt, cx2, cy2 - bb));
    addPiece(corners(dx1, dy1 + bt + ch, dx1 + bl - 1, dy1 + bt + ch + bb - 1),
             corners(cx1, cy2 - bb + 1, cx1 + bl - 1, cy2));
    addPiece(corners(dx1 + bl, dy1 + bt + ch, dx1 + bl + cw - 1, dy1 + bt + ch + bb - 1),
             corners(cx1 + bl, cy2 - bb + 1, cx2 - br, cy2));
    addPiece(corners(dx1 + bl + cw, dy1 + bt + ch, dx1 + bl + cw + br - 1, dy1 + bt + ch + bb - 1),
             corners(cx2 - br + 1, cy2 - bb + 1, cx2, cy2));
}

// Every path clears the cached coordinates first; an empty source drops both the texture and its
// path.
void UIWidget::setImageSource(const std::string& source, bool base64)
{
    invalidateImageCoords();
    if (source.empty()) {
        m_imageTexture = nullptr;
        m_imageSource.clear();
        return;
    }

    if (base64) {
        // A string that does not decode becomes an empty stream for the loader.
        std::istringstream bytes(base64::decode(source).value_or(std::string()));
        m_imageTexture = g_textures.loadTexture(bytes);
    } else {
        m_imageSource = source;
        // Textures by path come from the texture manager, with the widget's smoothing setting.
        m_imageTexture = g_textures.getTexture(source, isImageSmooth());
    }
    applyImageTexture();
}

void UIWidget::setImageTexture(const TexturePtr& texture)
{
    invalidateImageCoords();
    m_imageSource.clear();
    m_imageTexture = texture;
    applyImageTexture();
}

// With no texture there is nothing to restart or size against.
void UIWidget::applyImageTexture()
{
    if (!m_imageTexture)
        return;

    // Individual animation resets this widget's own timer and frame; otherwise the texture's
    // shared animation is restarted.
    if (m_imageTexture->isAnimatedTexture()) {
        if (testFlag(PropImageIndividualAnimation)) {
            m_imageAnimationTimer.restart();
            m_currentFrame = 0;
        } else {
            std::static_pointer_cast<AnimatedTexture>(m_imageTexture)->restart();
        }
    }

    // A widget that already has a valid rect keeps its size unless image auto-resize is on.
    if (m_rect.isValid() && !isImageAutoResize())
        return;
    const bool autoResize = isImageAutoResize();
    // Each side takes the texture's size under auto-resize or when that side is inverted;
    // otherwise it keeps its current length.
    const int width = autoResize || m_rect.right() < m_rect.left() ? m_imageTexture->getWidth() : m_rect.width();
    const int height = autoResize || m_rect.bottom() < m_rect.top() ? m_imageTexture->getHeight() : m_rect.height();
    // The flow update below runs only when setRect returns true and the widget is on HTML.
    if (!setRect(Rect(m_rect.topLeft(), Size(width, height))) || !isOnHtml())
        return;
    // The image gave an HTML widget its size: the content-sized ancestors and the flow around it follow.
    invalidateFitContentHeights();
    updateParentFlexLayout();
    refreshFlowAncestors(true);
}

void UIWidget::setImageClip(const Rect& clip)
{
    m_imageClip = clip;
    invalidateImageCoords();
}

// Offsets and sizes go into m_imageRect; rebuildImageCoords uses it as a rectangle only when it is
// valid, otherwise only its top-left shifts the image.
void UIWidget::setImageOffsetX(int x)
{
    m_imageRect.setLeft(x);
    invalidateImageCoords();
}

void UIWidget::setImageOffsetY(int y)
{
    m_imageRect.setTop(y);
    invalidateImageCoords();
}

void UIWidget::setImageOffset(const Point& offset)
{
    m_imageRect.moveTo(offset);
    invalidateImageCoords();
}

void UIWidget::setImageWidth(int width)
{
    m_imageRect.setWidth(width);
    invalidateImageCoords();
}

void UIWidget::setImageHeight(int height)
{
    m_imageRect.setHeight(height);
    invalidateImageCoords();
}

void UIWidget::setImageSize(const Size& size)
{
    m_imageRect.setSize(size);
    invalidateImageCoords();
}

void UIWidget::setImageRect(const Rect& rect)
{
    m_imageRect = rect;
    invalidateImageCoords();
}

// The colour is applied at draw time; the call here is what schedules the repaint.
void UIWidget::setImageColor(const Color& color)
{
    m_imageColor = color;
    invalidateImageCoords();
}

void UIWidget::setImageFixedRatio(bool fixedRatio)
{
    setProperty(PropImageFixedRatio, fixedRatio);
    invalidateImageCoords();
}

void UIWidget::setImageRepeated(bool repeated)
{
    setProperty(PropImageRepeated, repeated);
    invalidateImageCoords();
}

// Setting any side turns bordered drawing on; the other sides keep their values.
void UIWidget::setImageBorderTop(int border)
{
    m_imageBorder[0] = border;
    setProperty(PropImageBordered, true);
    invalidateImageCoords();
}

void UIWidget::setImageBorderRight(int border)
{
    m_imageBorder[1] = border;
    setProperty(PropImageBordered, true);
    invalidateImageCoords();
}

void UIWidget::setImageBorderBottom(int border)
{
    m_imageBorder[2] = border;
    setProperty(PropImageBordered, true);
    invalidateImageCoords();
}

void UIWidget::setImageBorderLeft(int border)
{
    m_imageBorder[3] = border;
    setProperty(PropImageBordered, true);
    invalidateImageCoords();
}

void UIWidget::setImageBorder(int border)
{
    std::fill(std::begin(m_imageBorder), std::end(m_imageBorder), border);
    setProperty(PropImageBordered, true);
    invalidateImageCoords();
}
