// Painter (`g_painter`): the only object that issues drawing GL calls. It tracks the GL state that draws
// depend on (program, transform, projection, texture and texture matrix, colour, opacity, composition mode,
// blend equation, clip rectangle, colour mask, resolution), changes GL state only when a value differs from
// the one it last applied, and draws coordinate buffers with the built-in or a caller's program.
//
// Owned by `g_graphics` from Graphics::init to Graphics::terminate. Render thread only: the tracked state
// mirrors that thread's GL context, no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <GLES3/gl3.h>

#include "core/color.h"
#include "core/matrix.h"
#include "core/rect.h"
#include "core/size.h"
#include "graphics/composition_mode.h"
#include "graphics/painter_shader_program.h"

class CoordsBuffer;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;

class Painter
{
public:
    // Makes the four built-in programs (compiled when first drawn with) and pushes the whole tracked state to
    // GL once. A valid window size becomes the resolution.
    explicit Painter(const Size& windowSize);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // The projection of a w x h target: pixel (0, 0) at the top-left corner, y downwards.
    static Matrix3 getProjectionMatrix(const Size& size);

    // State setters: GL is called only on a change.
    void setCompositionMode(CompositionMode mode);
    // Sets GL's blend function to the current composition mode's again, after a draw that set its own.
    void restoreCompositionMode() { applyCompositionMode(); }
    void setBlendEquation(GLenum equation);
    // (0, 0, -1, -1), or any invalid rectangle, clips nothing.
    void setClipRect(const Rect& clipRect);
    // Confines every draw and clear to this rectangle of the current target, on top of the clip rectangle,
    // until it is set back to an invalid one; resetState leaves it alone. Partial redraws use it.
    void setScissorLimit(const Rect& limit);
    const Rect& getScissorLimit() const { return m_scissorLimit; }
    void setAlphaWriting(bool enable);
    // Binds the texture's GL name (and takes its matrix) unless it is bound already; none leaves GL alone.
    void setTexture(const Texture* texture);
    void setTexture(const TexturePtr& texture) { setTexture(texture.get()); }
    void setTexture(GLuint glId, uint16_t matrixId);
    // The GL texture is being deleted: GL falls back to no texture, and a new texture may get the same name.
    void forgetTexture(GLuint glId);
    // Nothing when the size is the resolution already. The identity projection stands for the size's own.
    void setResolution(const Size& resolution, const Matrix3& projection = Matrix3::identity);

    // Plain fields that reach GL at the next draw.
    void setColor(const Color& color) { m_color = color; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    void setTransformMatrix(const Matrix3& transform) { m_transformMatrix = transform; }
    // Null draws with the built-in program that fits each draw.
    void setShaderProgram(const PainterShaderProgramPtr& program) { m_shaderProgram = program; }

    // Back to the defaults: white, opaque, normal composition, additive blending, no clip, no program, alpha
    // left alone, no transform.
    void resetState();

    void clear(const Color& color);
    void clearRect(const Color& color, const Rect& rect);

    // Draws the buffer's vertices with `mode`; textured when it has texture coordinates, which then needs a
    // bound texture (else nothing is drawn).
    void drawCoords(const CoordsBuffer& coords, GLenum mode = GL_TRIANGLES);
    // The same for `vertexCount` vertices of a vertex buffer laid out as VertexStream writes it, from vertex
    // `firstVertex`; the rectangle program takes each vertex's own colour, so one call may draw rectangles
    // of many colours, solid and textured (from the bound texture) alike.
    void drawStreamRange(GLuint buffer, int firstVertex, int vertexCount, bool textured, GLenum mode = GL_TRIANGLES);
    // The GL_ARRAY_BUFFER binding, changed only when it differs; a buffer being deleted is forgotten.
    void bindArrayBuffer(GLuint buffer);
    void forgetArrayBuffer(GLuint buffer);
    // A line strip of `count` points (two floats each) with the line program.
    void drawLines(const float* points, int count, float width);

    const Size& getResolution() const { return m_resolution; }
    const Matrix3& getProjectionMatrix() const { return m_projectionMatrix; }
    const Matrix3& getTransformMatrix() const { return m_transformMatrix; }
    const Rect& getClipRect() const { return m_clipRect; }
    CompositionMode getCompositionMode() const { return m_compositionMode; }
    GLenum getBlendEquation() const { return m_blendEquation; }
    bool getAlphaWriting() const { return m_alphaWriting; }
    const Color& getColor() const { return m_color; }
    float getOpacity() const { return m_opacity; }
    GLuint getBoundTexture() const { return m_boundTexture; }
    uint16_t getBoundMatrixId() const { return m_boundMatrixId; }
    const PainterShaderProgramPtr& getShaderProgram() const { return m_shaderProgram; }
    // The program of the last draw.
    PainterShaderProgram* getDrawProgram() const { return m_drawProgram; }

    // Textured rectangles, and solid ones at full opacity, draw with the same program; the solid-colour
    // program draws solid rectangles at a lower opacity.
    const PainterShaderProgramPtr& getTexturedProgram() const { return m_texturedProgram; }
    const PainterShaderProgramPtr& getSolidColorProgram() const { return m_solidColorProgram; }
    const PainterShaderProgramPtr& getReplaceColorProgram() const { return m_replaceColorProgram; }
    const PainterShaderProgramPtr& getLineProgram() const { return m_lineProgram; }

private:
    void applyCompositionMode();
    void applyBlendEquation();
    void updateScissor();
    void applyAlphaWriting();
    // The colour a rectangle-program draw without a colour array takes: the current colour.
    void applyColorAttribute();
    // Binds the program that fits the draw and uploads what changed of its uniforms; null: nothing to draw.
    PainterShaderProgram* prepareDraw(bool textured);

    Matrix3 m_transformMatrix;
    Matrix3 m_projectionMatrix;
    const Matrix3* m_textureMatrix{nullptr}; // null is the identity
    GLenum m_blendEquation{GL_FUNC_ADD};
    bool m_alphaWriting{false};
    GLuint m_boundTexture{0};
    GLuint m_glTexture{0}; // what GL has bound, which a solid draw leaves in place
    GLuint m_arrayBuffer{0};
    uint16_t m_boundMatrixId{0};
    float m_opacity{1.0f};
    PainterShaderProgramPtr m_shaderProgram;
    CompositionMode m_compositionMode{CompositionMode::Normal};
    Color m_color{Color::white};
    Color m_attributeColor{Color::white};
    Size m_resolution{-1, -1};
    Rect m_clipRect;
    Rect m_scissorLimit;
    PainterShaderProgram* m_drawProgram{nullptr};

    PainterShaderProgramPtr m_texturedProgram;
    PainterShaderProgramPtr m_solidColorProgram;
    PainterShaderProgramPtr m_replaceColorProgram;
    PainterShaderProgramPtr m_lineProgram;
};

// Set while `g_graphics` is initialised, null otherwise.
extern Painter* g_painter;
