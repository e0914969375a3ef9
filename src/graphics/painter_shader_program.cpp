/*
 * Gives every painter program a cache of its standard uniform values, so a value is uploaded only
 * when it differs from the cached one. Before any upload, each setter binds the program through
 * bindForUpload. Linking compiles any stored sources once and binds the attribute names to the
 * painter's locations 0, 1 and 2. After that, setupUniforms looks up the uniform locations and
 * pushes the cached values. Extra textures are loaded through g_textures and bound to units 1 and
 * up on textured draws.
 */
#include "graphics/painter_shader_program.h"

#include <utility>

#include "core/clock.h"
#include "core/logger.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

namespace {

constexpr GLuint VertexAttributeLocation = 0;
constexpr GLuint TexCoordAttributeLocation = 1;
constexpr GLuint ColorAttributeLocation = 2;

void uploadMatrix(GLint location, const Matrix3& matrix) { glUniformMatrix3fv(location, 1, GL_FALSE, matrix.data()); }

} // namespace

// Starts the time origin at construction; every link moves it again.
PainterShaderProgram::PainterShaderProgram() : m_startMicros(g_clock.micros()) {}

void PainterShaderProgram::setSourcesForLink(std::string vertexSource, std::string fragmentSource)
{
    m_vertexSourceForLink = std::move(vertexSource);
    m_fragmentSourceForLink = std::move(fragmentSource);
}

bool PainterShaderProgram::link()
{
    m_startMicros = g_clock.micros();
    // std::exchange empties the stored sources, so a later link does not add the same shaders a
    // second time.
    if (!m_vertexSourceForLink.empty() || !m_fragmentSourceForLink.empty()) {
        // Once: a source that does not compile is logged now and leaves the program unlinked, as it would have.
        addShaderFromSourceCode(GL_VERTEX_SHADER, std::exchange(m_vertexSourceForLink, {}));
        addShaderFromSourceCode(GL_FRAGMENT_SHADER, std::exchange(m_fragmentSourceForLink, {}));
    }
    // Attribute bindings take effect only at the next link, so they must come before
    // ShaderProgram::link.
    glBindAttribLocation(getProgramId(), VertexAttributeLocation, "a_Vertex");
    glBindAttribLocation(getProgramId(), TexCoordAttributeLocation, "a_TexCoord");
    glBindAttribLocation(getProgramId(), ColorAttributeLocation, "a_Color");
    // On failure the uniform locations and the cached values are left as they were.
    if (!ShaderProgram::link())
        return false;
    ShaderProgram::bind();
    setupUniforms();
    ShaderProgram::release();
    return true;
}

void PainterShaderProgram::setupUniforms()
{
    bindUniformLocation(ShaderUniform::TransformMatrix, "u_TransformMatrix");
    bindUniformLocation(ShaderUniform::ProjectionMatrix, "u_ProjectionMatrix");
    bindUniformLocation(ShaderUniform::TextureMatrix, "u_TextureMatrix");
    bindUniformLocation(ShaderUniform::Color, "u_Color");
    bindUniformLocation(ShaderUniform::Opacity, "u_Opacity");
    bindUniformLocation(ShaderUniform::Time, "u_Time");
    bindUniformLocation(ShaderUniform::Tex0, "u_Tex0");
    bindUniformLocation(ShaderUniform::Tex1, "u_Tex1");
    bindUniformLocation(ShaderUniform::Tex2, "u_Tex2");
    bindUniformLocation(ShaderUniform::Tex3, "u_Tex3");
    bindUniformLocation(ShaderUniform::Resolution, "u_Resolution");

    // Linking resets GL's uniforms to their defaults, so the cached values are uploaded again to
    // keep the cache true.
    uploadMatrix(getUniformLocation(ShaderUniform::TransformMatrix), m_transformMatrix);
    uploadMatrix(getUniformLocation(ShaderUniform::ProjectionMatrix), m_projectionMatrix);
    uploadMatrix(getUniformLocation(ShaderUniform::TextureMatrix),
                 m_textureMatrix ? *m_textureMatrix : Matrix3::identity);
    glUniform4f(getUniformLocation(ShaderUniform::Color), m_color.rF(), m_color.gF(), m_color.bF(), m_color.aF());
    glUniform1f(getUniformLocation(ShaderUniform::Opacity), m_opacity);
    glUniform1f(getUniformLocation(ShaderUniform::Time), m_time);
    // Samplers: u_Tex0 reads unit 0, and u_Tex1 to u_Tex3 read the units that bindMultiTextures
    // fills.
    glUniform1i(getUniformLocation(ShaderUniform::Tex0), 0);
    glUniform1i(getUniformLocation(ShaderUniform::Tex1), 1);
    glUniform1i(getUniformLocation(ShaderUniform::Tex2), 2);
    glUniform1i(getUniformLocation(ShaderUniform::Tex3), 3);
    glUniform2f(getUniformLocation(ShaderUniform::Resolution), static_cast<float>(m_resolution.width()),
                static_cast<float>(m_resolution.height()));
}

void PainterShaderProgram::bindUniformLocation(ShaderUniform slot, const char* name)
{
    // A name the shader lacks gives -1, and GL ignores uploads to -1.
    m_uniformLocations[static_cast<size_t>(slot)] = glGetUniformLocation(getProgramId(), name);
}

bool PainterShaderProgram::bindForUpload()
{
    // A program that is not current after bind could not link: an upload would land in another program.
    return bind() || isCurrent();
}

void PainterShaderProgram::setTransformMatrix(const Matrix3& matrix)
{
    // Matrices count as equal when their hashes match. When binding fails, the cache is left
    // unchanged, so the next call tries the upload again.
    if (matrix.hash() == m_transformMatrix.hash() || !bindForUpload())
        return;
    uploadMatrix(getUniformLocation(ShaderUniform::TransformMatrix), matrix);
    m_transformMatrix = matrix;
}

void PainterShaderProgram::setProjectionMatrix(const Matrix3& matrix)
{
    if (matrix.hash() == m_projectionMatrix.hash() || !bindForUpload())
        return;
    uploadMatrix(getUniformLocation(ShaderUniform::ProjectionMatrix), matrix);
    m_projectionMatrix = matrix;
}

void PainterShaderProgram::setTextureMatrix(const Matrix3* matrix)
{
    // Compared by address: a matrix changed in place at the same address is not uploaded again.
    if (matrix == m_textureMatrix || !bindForUpload())
        return;
    uploadMatrix(getUniformLocation(ShaderUniform::TextureMatrix), matrix ? *matrix : Matrix3::identity);
    m_textureMatrix = matrix;
}

void PainterShaderProgram::setColor(const Color& color)
{
    if (color.rgba() == m_color.rgba() || !bindForUpload())
        return;
    glUniform4f(getUniformLocation(ShaderUniform::Color), color.rF(), color.gF(), color.bF(), color.aF());
    m_color = color;
}

void PainterShaderProgram::setOpacity(float opacity)
{
    if (opacity == m_opacity || !bindForUpload())
        return;
    glUniform1f(getUniformLocation(ShaderUniform::Opacity), opacity);
    m_opacity = opacity;
}

void PainterShaderProgram::setResolution(const Size& resolution)
{
    if (resolution == m_resolution || !bindForUpload())
        return;
    glUniform2f(getUniformLocation(ShaderUniform::Resolution), static_cast<float>(resolution.width()),
                static_cast<float>(resolution.height()));
    m_resolution = resolution;
}

void PainterShaderProgram::updateTime()
{
    // Taken on the micros and made a float last: the clock's float seconds would step by 31 ms after 100 hours.
    const auto time = static_cast<float>(static_cast<double>(g_clock.micros() - m_startMicros) / 1e6);
    // The time changes between most draws, so this usually uploads each time.
    if (time == m_time || !bindForUpload())
        return;
    glUniform1f(getUniformLocation(ShaderUniform::Time), time);
    m_time = time;
}

void PainterShaderProgram::addMultiTexture(const std::string& file)
{
    // At most three, matching units 1 to 3.
    if (m_multiTextures.size() >= MaxMultiTextures) {
        g_logger.error("Cannot add more multi textures to shader, the max is {}", MaxMultiTextures);
        return;
    }
    const TexturePtr texture = g_textures.getTexture(file, false);
    // A texture that cannot be found is skipped without a message.
    if (!texture)
        return;
    texture->setSmooth(true);
    texture->setRepeat(true);
    texture->create();
    m_multiTextures.push_back(texture);
}

void PainterShaderProgram::bindMultiTextures() const
{
    if (m_multiTextures.empty())
        return;
    GLenum unit = GL_TEXTURE1;
    for (const TexturePtr& texture : m_multiTextures) {
        // GL_TEXTURE1, GL_TEXTURE2 and GL_TEXTURE3 are consecutive values, so incrementing walks
        // through the units.
        glActiveTexture(unit++);
        glBindTexture(GL_TEXTURE_2D, texture->getId());
    }
    // The painter binds and tracks its texture on unit 0, so unit 0 must be active again here.
    glActiveTexture(GL_TEXTURE0);
}
