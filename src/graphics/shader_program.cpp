/*
 * Owns a GL program, its attached shaders and its link state, and tracks which program is in use.
 * Shaders are compiled and attached one at a time. Each attach marks the program unlinked, and
 * bind() links on demand before calling glUseProgram. s_currentProgramId is shared by all programs
 * so that bind() and release() can skip redundant GL calls. It matches GL only while programs are
 * switched through these two methods.
 */
#include "graphics/shader_program.h"

#include <vector>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "graphics/graphics.h"

GLuint ShaderProgram::s_currentProgramId = 0;

namespace {

// MurmurHash3's 64-bit finaliser, first half, over the program id.
uint64_t programHash(GLuint programId)
{
    uint64_t h = programId;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

} // namespace

ShaderProgram::ShaderProgram() : m_programId(glCreateProgram())
{
    // -1 is GL's "no location": a uniform that was never bound is ignored by glUniform calls.
    m_uniformLocations.fill(-1);
    if (m_programId == 0)
        g_logger.fatal("Unable to create GL shader program");
}

ShaderProgram::~ShaderProgram()
{
    if (m_programId != 0 && g_graphics.isInitialized())
        g_renderDispatcher.addEvent([id = m_programId] { glDeleteProgram(id); });
}

bool ShaderProgram::addShaderFromSourceCode(GLenum type, std::string_view source)
{
    auto shader = std::make_shared<Shader>(type);
    return addShader(shader, shader->compileSourceCode(source));
}

bool ShaderProgram::addShaderFromSourceFile(GLenum type, const std::string& path)
{
    auto shader = std::make_shared<Shader>(type);
    return addShader(shader, shader->compileSourceFile(path));
}

bool ShaderProgram::addShader(const ShaderPtr& shader, bool compiled)
{
    // A failed compile leaves the program as it was. The shader is released when this call
    // returns.
    if (!compiled) {
        g_logger.error("Failed to compile shader: {}", shader->log());
        return false;
    }
    glAttachShader(m_programId, shader->getShaderId());
    // Attaching invalidates any earlier link, so the next bind() links again.
    m_linked = false;
    // The program keeps each attached shader alive for its own lifetime.
    m_shaders.push_back(shader);
    m_hash = programHash(m_programId);
    return true;
}

bool ShaderProgram::link()
{
    if (m_linked)
        return true;

    glLinkProgram(m_programId);
    GLint status = GL_FALSE;
    glGetProgramiv(m_programId, GL_LINK_STATUS, &status);
    // On failure the program's info log is logged and m_linked stays false, so a later bind()
    // tries to link again.
    m_linked = status != GL_FALSE;
    if (!m_linked)
        g_logger.traceWarning(log());
    return m_linked;
}

std::string ShaderProgram::log() const
{
    GLint length = 0;
    glGetProgramiv(m_programId, GL_INFO_LOG_LENGTH, &length);
    if (length < 2)
        return {};
    std::vector<char> text(static_cast<size_t>(length), '\0');
    glGetProgramInfoLog(m_programId, length - 1, nullptr, text.data());
    return text.data();
}

bool ShaderProgram::bind()
{
    // If this program is already in use, there is no GL call and the result is false.
    if (isCurrent())
        return false;
    if (!m_linked && !link())
        return false;
    glUseProgram(m_programId);
    s_currentProgramId = m_programId;
    return true;
}

void ShaderProgram::release()
{
    // If no program is in use, this returns without calling glUseProgram(0).
    if (s_currentProgramId == 0)
        return;
    s_currentProgramId = 0;
    glUseProgram(0);
}
