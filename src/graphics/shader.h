// Shader: one compiled GL shader object (vertex or fragment). Every source is compiled with the precision
// header in front of it. Held by shared pointers (the programs it is attached to keep it).
//
// Render thread only, except destruction: the GL deletion is posted to `g_renderDispatcher` (nothing is
// posted once `g_graphics` is terminated), so the last holder may let go on any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <GLES3/gl3.h>

class Shader
{
public:
    // A GL that cannot create the object is fatal ("Unable to create GL shader").
    explicit Shader(GLenum type);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // The precision header followed by the source, as one string; true when it compiled.
    bool compileSourceCode(std::string_view source);
    // The whole file through the resource manager; an unreadable file is logged and gives false.
    bool compileSourceFile(const std::string& path);
    // The compiler's info log, empty when it has none.
    std::string log() const;

    GLuint getShaderId() const { return m_shaderId; }
    GLenum getShaderType() const { return m_shaderType; }

private:
    GLuint m_shaderId;
    GLenum m_shaderType;
};

using ShaderPtr = std::shared_ptr<Shader>;
