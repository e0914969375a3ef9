/*
 * Wraps one GL framebuffer object rendering into a texture that is remade whenever the size or
 * smoothing changes. bind or bindKeepingPixels points GL and the painter at it, and release goes
 * back to the framebuffer bound before. prepare records where and how the texture goes on a
 * target: the rectangles, the flip and the fill colour. draw then puts it there with the blending
 * its flags ask for, and reachOnTarget maps changed texels to the target pixels they can touch.
 * Screenshots read the pixels back on the render thread and write the PNG on the thread pool.
 */
#include "graphics/frame_buffer.h"

#include <cmath>
#include <exception>
#include <vector>

#include "app/thread_pool.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/painter.h"

// The framebuffer this code last bound, 0 for the default one; each bind keeps it so release can
// return to it.
GLuint FrameBuffer::s_currentId = 0;

namespace {

// Runs on a thread-pool thread; failures are logged, never thrown.
void saveScreenshot(const Size& size, const std::vector<uint8_t>& pixels, const std::string& fileName)
{
    try {
        Image image(size, 4, pixels.data());
        // GL's rows run bottom-up.
        image.flipVertically();
        // Every pixel is written opaque into the PNG.
        image.setAlpha(255);
        image.savePNG(fileName);
    } catch (const std::exception& e) {
        g_logger.error("Can't do map screenshot: {}", e.what());
    }
}

// Both filters of the bound texture.
void setFilter(GLint filter)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

} // namespace

FrameBuffer::FrameBuffer()
{
    // An id of 0 is only logged; the object is still made.
    glGenFramebuffers(1, &m_framebufferId);
    if (m_framebufferId == 0)
        g_logger.warning("Unable to create framebuffer object");
}

FrameBuffer::~FrameBuffer()
{
    // The delete runs on the render thread through the dispatcher, with the id copied because this
    // object is going away; once graphics is down it is skipped.
    if (m_framebufferId != 0 && g_graphics.isInitialized())
        g_renderDispatcher.addEvent([id = m_framebufferId] { glDeleteFramebuffers(1, &id); });
}

bool FrameBuffer::resize(const Size& size)
{
    // Same size: false, and the texture and its pixels stay. A new texture starts with
    // m_preparedWhole false until prepare runs again.
    if (m_texture && m_texture->getSize() == size)
        return false;

    m_texture = std::make_shared<Texture>(size);
    m_preparedWhole = false;
    m_texture->setSmooth(m_smooth);
    m_texture->setUpsideDown(true);

    m_projection = Painter::getProjectionMatrix(size);
    m_screenCoords.clear();
    // Covers the whole texture for clear's fill, e.g. 800x600 gives (0,0)-(799,599).
    m_screenCoords.vertices().addRect(Rect(Point(0, 0), Point(size.width() - 1, size.height() - 1)));

    glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getId(), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        g_logger.warning("Unable to setup framebuffer object");
    // Back to the tracked binding, so a framebuffer bound for drawing stays bound after a resize.
    glBindFramebuffer(GL_FRAMEBUFFER, s_currentId);
    return true;
}

void FrameBuffer::setSmooth(bool smooth)
{
    m_smooth = smooth;
    // Dropping the texture makes the next resize build one even at the same size, with the new
    // smoothing.
    m_texture.reset();
}

void FrameBuffer::bind()
{
    bindKeepingPixels();
    if (m_clearOnBind)
        clear();
}

void FrameBuffer::bindKeepingPixels()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);
    // Each bind must be released before this object is bound again, or the saved previous id is
    // overwritten.
    m_previousId = s_currentId;
    s_currentId = m_framebufferId;
    if (m_resetPainterStateOnBind)
        g_painter->resetState();

    // Kept for release; without a texture the painter's resolution is left unchanged.
    m_savedResolution = g_painter->getResolution();
    m_savedProjection = g_painter->getProjectionMatrix();
    if (m_texture)
        g_painter->setResolution(m_texture->getSize(), m_projection);
    g_painter->setAlphaWriting(m_alphaWriting);
}

void FrameBuffer::clear()
{
    // Full transparency is a plain clear; any other colour is an untextured quad over
    // m_screenCoords through the painter's current state.
    if (m_fillColor.rgba() == Color::alpha.rgba()) {
        g_painter->clear(Color::alpha);
    } else {
        g_painter->setTexture(0, 0);
        g_painter->setColor(m_fillColor);
        g_painter->drawCoords(m_screenCoords, GL_TRIANGLE_STRIP);
    }
}

void FrameBuffer::release()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_previousId);
    s_currentId = m_previousId;
    // Only the resolution and projection return; a painter state reset by bind stays reset.
    g_painter->setResolution(m_savedResolution, m_savedProjection);
}

void FrameBuffer::prepare(const Rect& dest, const Rect& src, const Color& fillColor, uint8_t flip)
{
    // No texture: the earlier prepared values stay.
    if (!m_texture)
        return;
    const Rect whole(Point(0, 0), Point(m_texture->getWidth() - 1, m_texture->getHeight() - 1));
    // An invalid rectangle stands for the whole texture.
    const Rect destRect = dest.isValid() ? dest : whole;
    const Rect srcRect = src.isValid() ? src : whole;

    if (fillColor.rgba() != m_fillColor.rgba())
        m_fillColor = fillColor;

    // Same sizes at any positions, e.g. dest 100x50 at (40,40) and src 100x50 at (0,0), gives
    // true.
    m_oneToOne = destRect.size() == srcRect.size();
    m_preparedWhole = destRect == whole && srcRect == whole && flip == NoFlip;
    m_preparedDest = destRect;
    m_preparedSrc = srcRect;
    m_preparedFlip = flip;
    m_drawCoords.clear();
    m_drawCoords.vertices().addRect(destRect);

    VertexArray& texels = m_drawCoords.textureCoords();
    // Right and bottom are inclusive rect edges, so one is added: src (10,20)-(41,51) gives l 10,
    // t 20, r 42, b 52.
    const auto l = static_cast<float>(srcRect.left());
    const auto t = static_cast<float>(srcRect.top());
    const auto r = static_cast<float>(srcRect.right() + 1);
    const auto b = static_cast<float>(srcRect.bottom() + 1);
    // Per vertex, in the order addRect gives the screen corners: TL, TR, BL, BL, TR, BR.
    switch (flip) {
    // The texel order below swaps left and right for a mirror, and top and bottom for upside down.
    case MirrorHorizontally: {
        const float values[] = {r, t, l, t, r, b, r, b, l, t, l, b};
        texels.append(values, std::size(values));
        break;
    }
    case UpsideDown: {
        const float values[] = {l, b, r, b, l, t, l, t, r, b, r, t};
        texels.append(values, std::size(values));
        break;
    }
    default:
        texels.addRect(srcRect);
        break;
    }
}

Rect FrameBuffer::reachOnTarget(const Rect& texels) const
{
    // Nothing prepared or invalid texels: an empty rect.
    if (!m_texture || !m_preparedDest.isValid() || !m_preparedSrc.isValid() || !texels.isValid())
        return {};
    // A flipped image answers with all of its destination.
    if (m_preparedFlip != NoFlip)
        return m_preparedDest;
    // A pure move: texels (5,5)-(9,9) with dest left 100 and src left 0 land at (105,105), size
    // 5x5, cut to the destination.
    if (m_oneToOne) {
        const Point moved(texels.left() + m_preparedDest.left() - m_preparedSrc.left(),
                          texels.top() + m_preparedDest.top() - m_preparedSrc.top());
        return Rect(moved, texels.size()).intersection(m_preparedDest);
    }
    // Scaled: dest width 200 over src 100 gives scale 2 and spread 3. With both lefts at 0, texels
    // 10..19 reach x from floor(10*2)-3=17 to floor(20*2)+3=43.
    const double scaleX = static_cast<double>(m_preparedDest.width()) / m_preparedSrc.width();
    const double scaleY = static_cast<double>(m_preparedDest.height()) / m_preparedSrc.height();
    // A filtered texel reaches the pixels of the texels beside it; a pixel more against rounding.
    const int spreadX = static_cast<int>(std::ceil(scaleX)) + 1;
    const int spreadY = static_cast<int>(std::ceil(scaleY)) + 1;
    const auto at = [](int destStart, int srcStart, int texel, double scale) {
        return destStart + static_cast<int>(std::floor((texel - srcStart) * scale));
    };
    const int left = at(m_preparedDest.left(), m_preparedSrc.left(), texels.left(), scaleX) - spreadX;
    const int top = at(m_preparedDest.top(), m_preparedSrc.top(), texels.top(), scaleY) - spreadY;
    const int right = at(m_preparedDest.left(), m_preparedSrc.left(), texels.right() + 1, scaleX) + spreadX;
    const int bottom = at(m_preparedDest.top(), m_preparedSrc.top(), texels.bottom() + 1, scaleY) + spreadY;
    return Rect(Point(left, top), Point(right, bottom)).intersection(m_preparedDest);
}

void FrameBuffer::draw()
{
    g_painter->setCompositionMode(m_compositionMode);
    const float opacity = g_painter->getOpacity();
    // With m_disableBlend at full opacity blending is off and the image replaces the target; below
    // full opacity it fades instead.
    const bool fading = m_disableBlend && opacity < 1.0f;
    const bool premultiplied = m_premultiplied && !m_disableBlend && m_compositionMode == CompositionMode::Normal;
    if (m_disableBlend && !fading)
        glDisable(GL_BLEND);
    if (fading || premultiplied) {
        // The opacity as a constant: the shader scales only the alpha, and an opaque image's alpha may be
        // anything (its framebuffer need not write it).
        glBlendColor(0.0f, 0.0f, 0.0f, opacity);
        // Fading mixes image and target by the opacity alone. Premultiplied colour is scaled by
        // the opacity over the target scaled by one minus the source alpha.
        if (fading)
            glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        else
            glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    g_painter->setTexture(m_texture);
    // Not under a program of the caller's, which may sample between texels.
    const bool nearest = m_oneToOne && !g_painter->getShaderProgram() && m_texture && m_texture->isSmooth() &&
        !m_texture->hasMipmaps() &&
        g_painter->getBoundTexture() == m_texture->getId() &&
        g_painter->getTransformMatrix().hash() == Matrix3::identity.hash();
    // A one-to-one draw puts each texel on one pixel, so nearest sampling matches it exactly; the
    // bound-texture check makes the filter land on this texture.
    if (nearest)
        setFilter(GL_NEAREST);
    g_painter->drawCoords(m_drawCoords, GL_TRIANGLE_STRIP);
    // Back to linear, which isSmooth made the filter before.
    if (nearest)
        setFilter(GL_LINEAR);
    if (fading || premultiplied)
        g_painter->restoreCompositionMode();
    // The painter is left in Normal composition whatever this framebuffer's mode was.
    g_painter->setCompositionMode(CompositionMode::Normal);
    if (m_disableBlend && !fading)
        glEnable(GL_BLEND);
}

void FrameBuffer::doScreenshot(std::string fileName, uint16_t marginX, uint16_t marginY)
{
    // An empty name does nothing.
    if (fileName.empty())
        return;
    // The read-back waits for the render thread; shared_from_this needs this object to be owned by
    // a shared pointer, and keeps it alive until the event runs.
    g_renderDispatcher.addEvent([self = shared_from_this(), fileName = std::move(fileName), marginX, marginY] {
        self->takeScreenshot(fileName, marginX, marginY);
    });
}

void FrameBuffer::takeScreenshot(const std::string& fileName, uint16_t marginX, uint16_t marginY)
{
    if (!m_texture) {
        g_logger.error("Can't do map screenshot: the framebuffer has no texture");
        return;
    }
    // Margins shrink the read, e.g. 800x600 with margins 20 and 10 reads 780x590.
    const int width = m_texture->getWidth() - marginX;
    const int height = m_texture->getHeight() - marginY;
    if (width <= 0 || height <= 0) {
        g_logger.error("Can't do map screenshot: margins of {}x{} leave no pixels of {}x{}", marginX, marginY,
                       m_texture->getWidth(), m_texture->getHeight());
        return;
    }

    // Four bytes per pixel, sized in size_t so large targets do not overflow int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // A framebuffer bound for drawing keeps what its own release needs.
    const GLuint previousId = s_currentId;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);
    s_currentId = m_framebufferId;
    glReadPixels(marginX / 3, static_cast<GLint>(marginY / 1.5), width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, previousId);
    s_currentId = previousId;

    // Without a thread pool the pixels read are dropped, and neither a file nor a log line
    // follows.
    if (!g_threadPool)
        return;
    // Encoding and writing happen off the render thread, with the pixels moved into the task.
    g_threadPool->detach([size = Size(width, height), pixels = std::move(pixels), fileName] {
        saveScreenshot(size, pixels, fileName);
    });
}

void FrameBuffer::releaseAll()
{
    // Only the tracked id resets; each object's saved previous id is left as it was.
    if (s_currentId != 0)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_currentId = 0;
}
