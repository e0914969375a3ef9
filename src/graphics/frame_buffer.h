// FrameBuffer: an OpenGL ES framebuffer object with one colour texture. Drawing between bind and release
// goes into the texture (with its size as resolution); draw puts the image back through the painter, and
// doScreenshot saves it as a PNG. Binds nest: each bind remembers the framebuffer bound before it and
// release binds that one again.
//
// Held by shared pointers (draw pools, atlases, temporary users). Render thread only, except doScreenshot
// (any thread; it posts its work) and destruction (the GL deletion is posted to `g_renderDispatcher`, and
// nothing once `g_graphics` is terminated).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <GLES3/gl3.h>

#include "core/color.h"
#include "core/matrix.h"
#include "core/rect.h"
#include "core/size.h"
#include "graphics/composition_mode.h"
#include "graphics/coords_buffer.h"
#include "graphics/texture.h"

class FrameBuffer;
using FrameBufferPtr = std::shared_ptr<FrameBuffer>;

class FrameBuffer : public std::enable_shared_from_this<FrameBuffer>
{
public:
    // How prepare maps the source onto the destination.
    enum Flip : uint8_t
    {
        NoFlip = 0,
        MirrorHorizontally = 1, // left to right
        UpsideDown = 2,
    };

    // Logs "Unable to create framebuffer object" when GL gives no name; binds then bind the window.
    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // A new texture of that size; false, with nothing changed, when the texture already has it.
    bool resize(const Size& size);
    // Drops the texture: the next resize makes one with that filtering.
    void setSmooth(bool smooth);

    // Makes this the draw target with its size and projection (after resetting the painter's state when
    // asked), sets the colour mask and clears it when asked.
    void bind();
    // bind without the clear: the texture keeps its pixels (a partial redraw clears what it redraws).
    void bindKeepingPixels();
    // Clears the bound texture to the fill colour, within the painter's scissor.
    void clear();
    // The framebuffer bound before bind, with the painter's resolution and projection of then.
    void release();
    // The quad draw() paints: src of the texture onto dest (invalid rectangles mean the whole texture), with
    // the fill colour used by clearing binds.
    void prepare(const Rect& dest, const Rect& src, const Color& fillColor = Color::alpha, uint8_t flip = NoFlip);
    // Draws the prepared quad with the painter's colour, opacity, program and transform. Drawn texel for
    // pixel with the built-in program, a smooth texture is sampled nearest for that draw: linear filtering at
    // texel centres gives the same pixels at several times the software rasteriser's cost.
    // An image drawn without blending is faded over what is beneath below full opacity, whatever alpha its
    // texels hold; a premultiplied one takes its colours once, scaled only by the opacity.
    void draw();
    // The prepared quad puts the whole texture, unflipped, texel for texel onto a target of that size, so
    // a pixel of the texture changes only the same pixel of the target.
    bool isPreparedWholeOn(const Size& target) const { return m_texture && m_preparedWhole && getSize() == target; }
    // What the last prepare put where (the whole texture for invalid rectangles given); null before one.
    const Rect& getPreparedDest() const { return m_preparedDest; }
    const Rect& getPreparedSrc() const { return m_preparedSrc; }
    uint8_t getPreparedFlip() const { return m_preparedFlip; }
    // The pixels of the prepared quad a change of `texels` may reach when drawn: a texel spreads to its
    // neighbours when scaled and filtered. The whole destination for a flipped quad; null with no texture.
    Rect reachOnTarget(const Rect& texels) const;
    CompositionMode getCompositionMode() const { return m_compositionMode; }
    // Writes the texture, less the margins, as a PNG into the write directory: read back on the render thread,
    // encoded on the worker pool. Nothing for an empty name; failures log "Can't do map screenshot: ...".
    void doScreenshot(std::string fileName, uint16_t marginX, uint16_t marginY);

    void setCompositionMode(CompositionMode mode) { m_compositionMode = mode; }
    void setAlphaWriting(bool enable) { m_alphaWriting = enable; }
    void disableBlend(bool disable = true) { m_disableBlend = disable; }
    bool isBlendDisabled() const { return m_disableBlend; }
    // The image's colours are already multiplied by their alpha, as drawing with blending onto a transparent
    // texture leaves them: drawing them blended by their alpha again would apply every opacity twice.
    void setPremultiplied(bool premultiplied) { m_premultiplied = premultiplied; }
    bool isPremultiplied() const { return m_premultiplied; }
    void setResetPainterStateOnBind(bool reset) { m_resetPainterStateOnBind = reset; }
    void setClearOnBind(bool clear) { m_clearOnBind = clear; }

    const TexturePtr& getTexture() const { return m_texture; }
    Size getSize() const { return m_texture ? m_texture->getSize() : Size(-1, -1); }
    bool isSmooth() const { return m_smooth; }
    const Color& getFillColor() const { return m_fillColor; }
    GLuint getFramebufferId() const { return m_framebufferId; }
    // The framebuffer a FrameBuffer operation bound last; 0 is the window.
    static GLuint getCurrentId() { return s_currentId; }
    // Binds the window's framebuffer and forgets every binding (the context is going away).
    static void releaseAll();

private:
    void takeScreenshot(const std::string& fileName, uint16_t marginX, uint16_t marginY);

    static GLuint s_currentId;

    Color m_fillColor{Color::alpha};
    Size m_savedResolution{-1, -1};
    Matrix3 m_projection;
    Matrix3 m_savedProjection;
    TexturePtr m_texture;
    GLuint m_framebufferId{0};
    GLuint m_previousId{0};
    CompositionMode m_compositionMode{CompositionMode::Normal};
    bool m_smooth{true};
    bool m_alphaWriting{true};
    bool m_disableBlend{false};
    bool m_premultiplied{false};
    bool m_resetPainterStateOnBind{false};
    bool m_clearOnBind{true};
    bool m_oneToOne{false}; // the prepared quad maps one texel onto one pixel
    bool m_preparedWhole{false}; // ... and the whole texture unflipped onto the same rectangle
    Rect m_preparedDest;
    Rect m_preparedSrc;
    uint8_t m_preparedFlip{NoFlip};
    CoordsBuffer m_drawCoords;
    CoordsBuffer m_screenCoords;
};
