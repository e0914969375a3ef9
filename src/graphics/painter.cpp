/*
 * Implements the painter declared in painter.h. The constructor builds the four built-in programs
 * from shared shader source pieces and then pushes every tracked value to GL once. Each setter
 * compares against its cached field and calls the matching apply function only on a change. Every
 * draw except drawLines goes through prepareDraw, which picks a program and uploads its uniforms.
 * Texture state lives in two fields: m_boundTexture is what textured draws use, and m_glTexture is
 * what GL really has bound. Between draws the vertex and texture-coordinate arrays stay enabled
 * and the colour array stays disabled; each draw restores that after changing it.
 */
#include "graphics/painter.h"

#include <algorithm>

#include "graphics/coords_buffer.h"
#include "graphics/shader_sources.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"
#include "graphics/vertex_stream.h"

Painter* g_painter = nullptr;

namespace {

// These indices must equal the attribute locations PainterShaderProgram binds before linking (0,
// 1, 2), or the shaders read the wrong arrays.
constexpr GLuint VertexAttribute = 0;
constexpr GLuint TexCoordAttribute = 1;
constexpr GLuint ColorAttribute = 2;

// Only stores the sources; they are compiled by the program's first link.
PainterShaderProgramPtr makeProgram(std::string_view vertexSource, std::string_view fragmentSource)
{
    auto program = std::make_shared<PainterShaderProgram>();
    program->setSourcesForLink(std::string(vertexSource), std::string(fragmentSource));
    return program;
}

// Appends every piece in argument order, so each piece must be something std::string::append
// accepts. For example, join(PlainVertexMain, PositionFunction) gives the vertex main followed by
// the position function.
template<typename... Pieces>
std::string join(Pieces... pieces)
{
    std::string text;
    (text.append(pieces), ...);
    return text;
}

} // namespace

Painter::Painter(const Size& windowSize)
{
    using namespace shader_sources;
    // A negative size leaves m_resolution at (-1, -1) and the projection at its default, and the
    // viewport call below is skipped.
    if (windowSize.width() >= 0 && windowSize.height() >= 0) {
        m_resolution = windowSize;
        m_projectionMatrix = getProjectionMatrix(windowSize);
    }

    // Solid and textured rectangles share one program, so a widget's background, image, border and label
    // never switch programs.
    m_texturedProgram = makeProgram(join(RectVertexMain, PositionFunction), RectFragment);
    m_solidColorProgram = makeProgram(join(PlainVertexMain, PositionFunction), join(FragmentMain, SolidColorPixel));
    m_replaceColorProgram =
        makeProgram(join(TexturedVertexMain, PositionFunction), join(FragmentMain, ReplaceColorPixel));
    m_lineProgram = makeProgram(LineVertex, LineFragment);

    ShaderProgram::release();
    if (m_resolution.width() >= 0 && m_resolution.height() >= 0)
        glViewport(0, 0, m_resolution.width(), m_resolution.height());
    applyCompositionMode();
    applyBlendEquation();
    updateScissor();
    // Pushes the texture-binding state and makes m_glTexture agree with it, so the binding check
    // in setTexture starts out correct.
    if (m_boundTexture != 0)
        glBindTexture(GL_TEXTURE_2D, m_boundTexture);
    m_glTexture = m_boundTexture;
    applyAlphaWriting();
    // From here on, the vertex and texture-coordinate arrays count as enabled. drawCoords and
    // drawLines disable the texture-coordinate array only around an untextured draw, and the
    // colour array is enabled only inside drawStreamRange.
    glEnableVertexAttribArray(VertexAttribute);
    glEnableVertexAttribArray(TexCoordAttribute);
    // What a solid draw (its texture coordinate array disabled) reads: w = 0 tells the rectangle program
    // to take white for the texel.
    glVertexAttrib4f(TexCoordAttribute, 0.0f, 0.0f, 0.0f, 0.0f);
    applyColorAttribute();
}

Matrix3 Painter::getProjectionMatrix(const Size& size)
{
    // Traced for 800 x 600: x 0 goes to -1 and x 800 goes to 1, while y 0 goes to 1 and y 600 goes
    // to -1. Pixel (400, 300) lands on (0, 0).
    return Matrix3({2.0f / static_cast<float>(size.width()), 0.0f, 0.0f,
                    0.0f, -2.0f / static_cast<float>(size.height()), 0.0f,
                    -1.0f, 1.0f, 1.0f});
}

void Painter::setCompositionMode(CompositionMode mode)
{
    if (mode == m_compositionMode)
        return;
    m_compositionMode = mode;
    applyCompositionMode();
}

void Painter::applyCompositionMode()
{
    switch (m_compositionMode) {
    case CompositionMode::Normal:
        // Colour blends by source alpha, but alpha uses ONE, ONE: the stored alpha becomes source
        // plus destination alpha, and only when alpha writing lets it through.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        break;
    case CompositionMode::Multiply:
        glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case CompositionMode::Addition:
        glBlendFunc(GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
        break;
    case CompositionMode::Replace:
        glBlendFunc(GL_ONE, GL_ZERO);
        break;
    case CompositionMode::DestBlending:
        glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
        break;
    case CompositionMode::Light:
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        break;
    }
}

void Painter::setBlendEquation(GLenum equation)
{
    if (equation == m_blendEquation)
        return;
    m_blendEquation = equation;
    applyBlendEquation();
}

void Painter::applyBlendEquation() { glBlendEquation(m_blendEquation); }

void Painter::setClipRect(const Rect& clipRect)
{
    if (clipRect == m_clipRect)
        return;
    m_clipRect = clipRect;
    updateScissor();
}

void Painter::setScissorLimit(const Rect& limit)
{
    if (limit == m_scissorLimit)
        return;
    m_scissorLimit = limit;
    updateScissor();
}

void Painter::updateScissor()
{
    const bool clipped = m_clipRect.isValid();
    const bool limited = m_scissorLimit.isValid();
    if (!clipped && !limited) {
        // With no clipping at all, the box is reset to the whole target before the test is
        // disabled. The max turns an unset resolution (-1) into 0.
        glScissor(0, 0, std::max(m_resolution.width(), 0), std::max(m_resolution.height(), 0));
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // Takes whichever rectangle is valid, and the intersection when both are. Disjoint rectangles
    // give an invalid intersection, which becomes a zero-sized box, so everything is cut away
    // instead of nothing.
    const Rect scissor = !limited ? m_clipRect : !clipped ? m_scissorLimit : m_clipRect.intersection(m_scissorLimit);
    if (!scissor.isValid()) {
        glScissor(0, 0, 0, 0);
        return;
    }
    // GL counts rows from the bottom.
    glScissor(scissor.left(), m_resolution.height() - scissor.bottom() - 1, scissor.width(), scissor.height());
}

void Painter::setAlphaWriting(bool enable)
{
    if (enable == m_alphaWriting)
        return;
    m_alphaWriting = enable;
    applyAlphaWriting();
}

// Only the alpha channel is switched; colour channels are always written.
void Painter::applyAlphaWriting() { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, m_alphaWriting ? GL_TRUE : GL_FALSE); }

// Null only clears m_boundTexture, so textured draws stop. GL's binding stays, and binding the
// same texture again later skips glBindTexture.
void Painter::setTexture(const Texture* texture)
{
    if (texture)
        setTexture(texture->getId(), texture->getMatrixId());
    else
        m_boundTexture = 0;
}

// Clears both fields, so a new texture that reuses this name is bound again instead of being taken
// as already bound.
void Painter::forgetTexture(GLuint glId)
{
    if (glId == m_boundTexture)
        m_boundTexture = 0;
    if (glId == m_glTexture)
        m_glTexture = 0;
}

void Painter::setTexture(GLuint glId, uint16_t matrixId)
{
    if (glId == m_boundTexture) {
        // The same GL texture may have changed its matrix since (turned upside down, resized by a reload).
        if (glId != 0 && matrixId != m_boundMatrixId) {
            m_boundMatrixId = matrixId;
            m_textureMatrix = g_textures.getMatrixById(matrixId);
        }
        return;
    }
    m_boundTexture = glId;
    // Zero keeps the previous matrix and GL's binding; only textured draws are stopped.
    if (glId == 0)
        return;
    m_boundMatrixId = matrixId;
    m_textureMatrix = g_textures.getMatrixById(matrixId);
    // A solid draw between two draws of one texture leaves GL's binding alone: binding it again would make
    // the driver validate its texture state anew.
    if (glId == m_glTexture)
        return;
    m_glTexture = glId;
    glBindTexture(GL_TEXTURE_2D, glId);
}

void Painter::setResolution(const Size& resolution, const Matrix3& projection)
{
    if (resolution == m_resolution)
        return;
    // The identity stands for the default, so the resolution's own projection is computed instead.
    // A new projection with an unchanged resolution is ignored by the early return above.
    const Matrix3 newProjection =
        projection.hash() == Matrix3::identity.hash() ? getProjectionMatrix(resolution) : projection;
    if (newProjection.hash() != m_projectionMatrix.hash())
        m_projectionMatrix = newProjection;
    m_resolution = resolution;
    glViewport(0, 0, resolution.width(), resolution.height());
}

// Leaves the texture, the resolution and the scissor limit untouched, and turns alpha writing off.
void Painter::resetState()
{
    if (m_color.rgba() != Color::white.rgba())
        m_color = Color::white;
    m_opacity = 1.0f;
    setCompositionMode(CompositionMode::Normal);
    setBlendEquation(GL_FUNC_ADD);
    setClipRect(Rect());
    // With no caller program, prepareDraw picks a built-in one again.
    m_shaderProgram.reset();
    setAlphaWriting(false);
    if (m_transformMatrix.hash() != Matrix3::identity.hash())
        m_transformMatrix = Matrix3::identity;
}

void Painter::clear(const Color& color)
{
    glClearColor(color.rF(), color.gF(), color.bF(), color.aF());
    // glClear honours the scissor box and the colour mask. It clears only the clip area, and it
    // clears alpha only when alpha writing is on.
    glClear(GL_COLOR_BUFFER_BIT);
}

void Painter::clearRect(const Color& color, const Rect& rect)
{
    // The rectangle stays the clip rectangle after the clear.
    setClipRect(rect);
    clear(color);
}

PainterShaderProgram* Painter::prepareDraw(bool textured)
{
    // Null tells the caller to skip the draw: a textured draw needs a bound texture.
    if (textured && m_boundTexture == 0)
        return nullptr;
    // Example: with no caller program and an untextured draw at opacity 0.5, the solid-colour
    // program is used. At opacity 1 the rectangle program is used, and it takes white for the
    // texel because the constant texture coordinate's w is 0.
    PainterShaderProgram* program = m_shaderProgram ? m_shaderProgram.get()
                                    : textured || m_opacity >= 1.0f ? m_texturedProgram.get()
                                                                    : m_solidColorProgram.get();
    m_drawProgram = program;
    program->bind();

    program->setTransformMatrix(m_transformMatrix);
    program->setProjectionMatrix(m_projectionMatrix);
    program->setOpacity(m_opacity);
    program->setColor(m_color);
    // The rectangle program reads the colour from the constant colour attribute. That attribute is
    // refreshed only when m_color differs from the colour last written there.
    if (program == m_texturedProgram.get() && m_color.rgba() != m_attributeColor.rgba())
        applyColorAttribute();
    program->setResolution(m_resolution);
    program->updateTime();
    if (textured) {
        program->setTextureMatrix(m_textureMatrix);
        // Leaves texture unit 0 active, so later glBindTexture calls in setTexture still target
        // unit 0.
        program->bindMultiTextures();
    }
    return program;
}

void Painter::bindArrayBuffer(GLuint buffer)
{
    if (buffer == m_arrayBuffer)
        return;
    m_arrayBuffer = buffer;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void Painter::forgetArrayBuffer(GLuint buffer)
{
    if (buffer == m_arrayBuffer)
        m_arrayBuffer = 0;
}

void Painter::drawCoords(const CoordsBuffer& coords, GLenum mode)
{
    const int vertexCount = coords.getVertexCount();
    if (vertexCount == 0)
        return;
    const bool textured = coords.getTextureCoordCount() > 0;
    if (!prepareDraw(textured))
        return;

    // Client-side arrays: no buffer may be bound.
    bindArrayBuffer(0);
    // Client-side texture coordinates give two floats; GL fills in w = 1, so the rectangle program
    // samples the texture.
    if (textured)
        glVertexAttribPointer(TexCoordAttribute, 2, GL_FLOAT, GL_FALSE, 0, coords.textureCoords().data());
    else
        glDisableVertexAttribArray(TexCoordAttribute);

    glVertexAttribPointer(VertexAttribute, 2, GL_FLOAT, GL_FALSE, 0, coords.vertices().data());
    glDrawArrays(mode, 0, vertexCount);

    // Restores the default that the texture-coordinate array is enabled between draws.
    if (!textured)
        glEnableVertexAttribArray(TexCoordAttribute);
}

void Painter::drawStreamRange(GLuint buffer, int firstVertex, int vertexCount, bool textured, GLenum mode)
{
    // Negative ranges, buffer 0 or a failed prepareDraw draw nothing.
    if (vertexCount <= 0 || firstVertex < 0 || buffer == 0 || !prepareDraw(textured))
        return;
    bindArrayBuffer(buffer);
    constexpr GLsizei Stride = VertexStream::FloatsPerVertex * sizeof(float);
    // Turns an offset counted in floats into the byte offset GL expects for a bound buffer.
    const auto offset = [](size_t floats) { return reinterpret_cast<const void*>(floats * sizeof(float)); };
    glVertexAttribPointer(VertexAttribute, 2, GL_FLOAT, GL_FALSE, Stride, offset(VertexStream::PositionOffset));
    glVertexAttribPointer(TexCoordAttribute, 4, GL_FLOAT, GL_FALSE, Stride, offset(VertexStream::TexCoordOffset));
    glVertexAttribPointer(ColorAttribute, 4, GL_FLOAT, GL_FALSE, Stride, offset(VertexStream::ColorOffset));
    glEnableVertexAttribArray(ColorAttribute);
    glDrawArrays(mode, firstVertex, vertexCount);
    // Disabled again so client-side draws read the constant colour.
    glDisableVertexAttribArray(ColorAttribute);
    // The disabled array's current value is what the next client-side draw reads.
    applyColorAttribute();
}

void Painter::applyColorAttribute()
{
    m_attributeColor = m_color;
    glVertexAttrib4f(ColorAttribute, m_color.rF(), m_color.gF(), m_color.bF(), m_color.aF());
}

// Skips prepareDraw: the caller's program, opacity, resolution and time are not applied, and there
// is no texture check.
void Painter::drawLines(const float* points, int count, float width)
{
    if (!points || count <= 0)
        return;
    PainterShaderProgram* program = m_lineProgram.get();
    m_drawProgram = program;
    bindArrayBuffer(0);
    program->bind();
    program->setTransformMatrix(m_transformMatrix);
    program->setProjectionMatrix(m_projectionMatrix);
    program->setTextureMatrix(m_textureMatrix);
    program->setColor(m_color);

    glLineWidth(width);
    glDisableVertexAttribArray(TexCoordAttribute);
    glVertexAttribPointer(VertexAttribute, 2, GL_FLOAT, GL_FALSE, 0, points);
    glDrawArrays(GL_LINE_STRIP, 0, count);
    glEnableVertexAttribArray(TexCoordAttribute);
}
