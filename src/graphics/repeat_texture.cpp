/*
 * Makes stand-alone, repeat-wrapped copies of texture rectangles and draws tiled pieces with them.
 * The RepeatTexture constructor only clips the rectangle and sets flags and size, with no GL call.
 * create() later copies the texels out of the source's GL texture through a temporary read
 * framebuffer. RepeatedPieces::draw resolves an animated texture to its current frame and drops
 * copies that no piece needs. It then makes any missing copies and emits one quad per piece, using
 * texture coordinates larger than the copy so that wrapping tiles it.
 */
#include "graphics/repeat_texture.h"

#include <algorithm>

#include "core/logger.h"
#include "graphics/animated_texture.h"
#include "graphics/draw_pool_manager.h"

int64_t RepeatTexture::tileCount(const Rect& dest, const Rect& src)
{
    if (!dest.isValid() || !src.isValid())
        return 0;
    // Uses ceiling division so a partial tile counts: 100 wide over 32 wide gives (100 + 31) / 32
    // = 4. The 64-bit type keeps the product of two large counts from overflowing.
    const auto across = (static_cast<int64_t>(dest.width()) + src.width() - 1) / src.width();
    const auto down = (static_cast<int64_t>(dest.height()) + src.height() - 1) / src.height();
    return across * down;
}

RepeatTexture::RepeatTexture(TexturePtr source, const Rect& sourceRect)
    : m_source(std::move(source)), m_requestedRect(sourceRect)
{
    if (!m_source)
        return;
    // Texels outside the source have no defined value to copy.
    m_sourceRect = sourceRect.intersection(Rect(Point(), m_source->getSize()));
    setFlag(Smooth, m_source->isSmooth());
    setFlag(Repeat, true);
    // A size is set only when the rectangle overlaps the source. When setupSize fails, the size
    // stays different from m_sourceRect's, and create() checks for that.
    if (m_sourceRect.isValid() && setupSize(m_sourceRect.size()))
        setUpsideDown(m_source->isUpsideDown()); // the copy keeps the source's row order
}

void RepeatTexture::create()
{
    // A size GL refused was logged by setupSize and stays unmade.
    if (m_glId != 0 || !m_source || !m_sourceRect.isValid() || getSize() != m_sourceRect.size())
        return;
    // Uploads the source first if it has not been uploaded yet, so the copy can be made in the
    // same replay.
    m_source->create();
    const GLuint sourceId = m_source->getId();
    // The source has no GL texture, so there is nothing to copy. m_glId stays 0, so a later
    // create() tries again.
    if (sourceId == 0)
        return;

    generateGLName();
    bind();
    const int width = m_sourceRect.width();
    const int height = m_sourceRect.height();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    // Read through a framebuffer of our own; the draw target of the replay in progress stays bound.
    GLint previousReader = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousReader);
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, reader);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sourceId, 0);
    const GLenum status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // A source stored upside down keeps its rows mirrored, so the read starts at height - 1 -
        // bottom. For a 100-high source with bottom 29, reading starts at y = 70.
        const int y = m_source->isUpsideDown() ? m_source->getHeight() - 1 - m_sourceRect.bottom() : m_sourceRect.top();
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_sourceRect.left(), y, width, height);
    } else {
        g_logger.error("Unable to copy the {}x{} piece at {},{} of a texture for repeating: framebuffer status {:#x}",
                       width, height, m_sourceRect.left(), m_sourceRect.top(), status);
    }
    // Puts the previous read binding back before deleting the temporary framebuffer, so the
    // replay's framebuffer state is as it was.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousReader));
    glDeleteFramebuffers(1, &reader);
    // Applies the Repeat and Smooth flags set in the constructor to the new GL texture.
    applyWrapping();
    applyFilters();
}

void RepeatedPieces::draw(const TexturePtr& texture, const Color& color)
{
    TexturePtr source = texture;
    if (source && source->isAnimatedTexture())
        source = std::static_pointer_cast<AnimatedTexture>(source)->getCurrentFrame();
    if (!source)
        return;

    const auto wanted = [&](const std::shared_ptr<RepeatTexture>& copy) {
        return std::any_of(m_pieces.begin(), m_pieces.end(),
                           [&](const Piece& piece) { return copy->copies(source.get(), piece.source); });
    };
    // Copies of an earlier frame, or of rectangles no longer listed, are released before new
    // copies are made.
    std::erase_if(m_copies, [&](const auto& copy) { return !wanted(copy); });

    for (const Piece& piece : m_pieces) {
        auto it = std::find_if(m_copies.begin(), m_copies.end(),
                               [&](const auto& copy) { return copy->copies(source.get(), piece.source); });
        // Pieces with the same source rectangle share one copy, found by copies().
        if (it == m_copies.end())
            it = m_copies.insert(m_copies.end(), std::make_shared<RepeatTexture>(source, piece.source));
        // Texture coordinates past the copy's size wrap: the quad starts with the piece's first texel.
        g_drawPool.addTexturedRect(piece.dest, *it, Rect(0, 0, piece.dest.width(), piece.dest.height()), color);
    }
}
