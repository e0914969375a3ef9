/*
 * Wraps one GL shader object. It is created in the constructor and compiled from a string or a
 * resource file with the precision header in front. Its info log is read back on request, and its
 * deletion is posted to the render dispatcher when the wrapper is destroyed.
 */
#include "graphics/shader.h"

#include <exception>
#include <vector>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "graphics/graphics.h"
#include "graphics/shader_sources.h"

Shader::Shader(GLenum type) : m_shaderId(glCreateShader(type)), m_shaderType(type)
{
    if (m_shaderId == 0)
        g_logger.fatal("Unable to create GL shader");
}

Shader::~Shader()
{
    // Nothing is posted once graphics is no longer initialized. The id is captured by value
    // because this object is gone by the time the task runs.
    if (m_shaderId != 0 && g_graphics.isInitialized())
        g_renderDispatcher.addEvent([id = m_shaderId] { glDeleteShader(id); });
}

bool Shader::compileSourceCode(std::string_view source)
{
    std::string code;
    code.reserve(shader_sources::PrecisionHeader.size() + source.size());
    // The header and source are joined into one string so GL gets a single source entry.
    code.append(shader_sources::PrecisionHeader).append(source);

    const char* text = code.c_str();
    glShaderSource(m_shaderId, 1, &text, nullptr);
    glCompileShader(m_shaderId);

    GLint status = GL_FALSE;
    glGetShaderiv(m_shaderId, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

bool Shader::compileSourceFile(const std::string& path)
{
    try {
        return compileSourceCode(g_resources.readFileContents(path));
    } catch (const std::exception& e) {
        g_logger.error("Unable to load shader source form file '{}': {}", path, e.what());
        return false;
    }
}

std::string Shader::log() const
{
    GLint length = 0;
    glGetShaderiv(m_shaderId, GL_INFO_LOG_LENGTH, &length);
    // A length of 0 or 1 holds at most the terminating null, so there is no text.
    if (length < 2)
        return {};
    std::vector<char> text(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(m_shaderId, length - 1, nullptr, text.data());
    return text.data();
}
