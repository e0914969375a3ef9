// ShaderManager (`g_shaders`): the registry of named PainterShaderPrograms that scripts define (fragment
// shaders from files or code on the standard vertex shader), their one-byte ids, their extra uniforms and
// textures, and the choice of the screen shader. Creating, setting up and choosing programs is GL work: it
// is posted to `g_renderDispatcher` (run at once when posted from the render thread). Lookups run on the
// caller's thread.
//
// One static instance. The registry is guarded by a mutex, so lookups may come from any thread; the screen
// shader is the draw pool manager's and is written only on the render thread (setScreenShader's task and
// clear, which callers run there).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "graphics/painter_shader_program.h"

class ShaderManager
{
public:
    // Ids are one byte and 0 means no shader.
    static constexpr size_t MaxPrograms = 255;

    void createShader(const std::string& name, bool useFramebuffer);
    void createFragmentShader(const std::string& name, const std::string& file, bool useFramebuffer);
    void createFragmentShaderFromCode(const std::string& name, const std::string& code, bool useFramebuffer);
    void setupMapShader(const std::string& name);
    void setupItemShader(const std::string& name);
    void setupOutfitShader(const std::string& name);
    void setupMountShader(const std::string& name);
    void setupTextShader(const std::string& name);
    void addMultiTexture(const std::string& name, const std::string& file);
    // An empty or unknown name turns the screen shader off.
    void setScreenShader(const std::string& name);

    PainterShaderProgramPtr getShader(const std::string& name) const;
    // Null for 0 and ids beyond the registered programs.
    PainterShaderProgramPtr getShaderById(uint8_t id) const;

    // Render thread: forgets every program and the screen shader; ids start again at 1.
    void clear();

private:
    // False, with the program dropped, when the name is taken or the ids are used up.
    bool registerProgram(const std::string& name, const PainterShaderProgramPtr& program);
    void setupUniforms(const std::string& name, std::vector<std::pair<ShaderUniform, const char*>> uniforms);

    mutable std::mutex m_mutex;
    absl::flat_hash_map<std::string, PainterShaderProgramPtr> m_programsByName; // guarded by m_mutex
    std::vector<PainterShaderProgramPtr> m_programsById;                      // guarded by m_mutex
};

extern ShaderManager g_shaders;
