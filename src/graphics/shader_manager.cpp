/*
 * Keeps the named shader programs that scripts create and hands them out by name or by one-byte
 * id. Create, setup, texture and screen-shader calls only queue a task on the render dispatcher,
 * which builds or changes the program with GL there. Lookups take the mutex and return shared
 * pointers. Because the queue runs in order, a setup call posted after its create call finds the
 * program registered, unless creation failed and was logged. An id is a program's position in
 * m_programsById plus one, so ids stay fixed until clear().
 */
#include "graphics/shader_manager.h"

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/shader_sources.h"

ShaderManager g_shaders;

namespace {

std::string standardVertexSource()
{
    std::string source(shader_sources::TexturedVertexMain);
    source.append(shader_sources::PositionFunction);
    return source;
}

} // namespace

bool ShaderManager::registerProgram(const std::string& name, const PainterShaderProgramPtr& program)
{
    std::lock_guard lock(m_mutex);
    // On a duplicate name the first program is kept. The new program is released when the task
    // that made it ends.
    if (m_programsByName.contains(name))
        return false;
    if (m_programsById.size() >= MaxPrograms) {
        g_logger.error("Unable to register shader '{}': all {} shader ids are in use", name, MaxPrograms);
        return false;
    }
    m_programsByName.emplace(name, program);
    m_programsById.push_back(program);
    // The first program gets id 1 and the 255th gets 255. 0 stays free to mean no shader.
    program->setId(static_cast<uint8_t>(m_programsById.size()));
    return true;
}

void ShaderManager::createShader(const std::string& name, bool useFramebuffer)
{
    // The name is copied into the task because the task runs later, possibly after the caller's
    // string is gone.
    g_renderDispatcher.addEvent([this, name, useFramebuffer] {
        auto program = std::make_shared<PainterShaderProgram>();
        program->setUseFramebuffer(useFramebuffer);
        registerProgram(name, program);
    });
}

void ShaderManager::createFragmentShader(const std::string& name, const std::string& file, bool useFramebuffer)
{
    // The path is resolved on the calling thread before queuing. The "frag" extension is guessed
    // later, on the render thread.
    g_renderDispatcher.addEvent([this, name, path = g_resources.resolvePath(file), useFramebuffer] {
        auto program = std::make_shared<PainterShaderProgram>();
        program->setUseFramebuffer(useFramebuffer);
        const std::string completed = ResourceManager::guessFilePath(path, "frag");
        program->addShaderFromSourceCode(GL_VERTEX_SHADER, standardVertexSource());
        if (!program->addShaderFromSourceFile(GL_FRAGMENT_SHADER, completed)) {
            g_logger.error("Unable to load fragment shader '{}' from source file '{}'", name, completed);
            return;
        }
        // Both stages are attached before linking, so a failure here is a link failure, not a
        // compile failure.
        if (!program->link()) {
            g_logger.error("Unable to link shader '{}' from file '{}'", name, completed);
            return;
        }
        registerProgram(name, program);
    });
}

void ShaderManager::createFragmentShaderFromCode(const std::string& name, const std::string& code, bool useFramebuffer)
{
    g_renderDispatcher.addEvent([this, name, code, useFramebuffer] {
        auto program = std::make_shared<PainterShaderProgram>();
        program->setUseFramebuffer(useFramebuffer);
        program->addShaderFromSourceCode(GL_VERTEX_SHADER, standardVertexSource());
        if (!program->addShaderFromSourceCode(GL_FRAGMENT_SHADER, code)) {
            g_logger.error("Unable to load fragment shader '{}'", name);
            return;
        }
        if (!program->link()) {
            g_logger.error("Unable to link shader '{}'", name);
            return;
        }
        registerProgram(name, program);
    });
}

void ShaderManager::setupUniforms(const std::string& name, std::vector<std::pair<ShaderUniform, const char*>> uniforms)
{
    // The list is moved into the task. The uniform names must outlive the task, and every caller
    // here passes string literals. A name not registered by the time the task runs does nothing.
    g_renderDispatcher.addEvent([this, name, uniforms = std::move(uniforms)] {
        const PainterShaderProgramPtr program = getShader(name);
        if (!program)
            return;
        for (const auto& [slot, uniform] : uniforms)
            program->bindUniformLocation(slot, uniform);
    });
}

void ShaderManager::setupMapShader(const std::string& name)
{
    setupUniforms(name, {{ShaderUniform::MapCenterCoord, "u_MapCenterCoord"},
                         {ShaderUniform::MapGlobalCoord, "u_MapGlobalCoord"},
                         {ShaderUniform::MapWalkOffset, "u_WalkOffset"},
                         {ShaderUniform::MapZoom, "u_MapZoom"}});
}

void ShaderManager::setupItemShader(const std::string& name) { setupUniforms(name, {{ShaderUniform::ItemId, "u_ItemId"}}); }

void ShaderManager::setupOutfitShader(const std::string& name)
{
    setupUniforms(name, {{ShaderUniform::OutfitId, "u_OutfitId"}});
}

void ShaderManager::setupMountShader(const std::string& name)
{
    setupUniforms(name, {{ShaderUniform::MountId, "u_MountId"}});
}

void ShaderManager::setupTextShader(const std::string& name)
{
    setupUniforms(name, {{ShaderUniform::TextOffset, "u_Offset"}, {ShaderUniform::TextCenter, "u_Center"}});
}

void ShaderManager::addMultiTexture(const std::string& name, const std::string& file)
{
    g_renderDispatcher.addEvent([this, name, path = g_resources.resolvePath(file)] {
        if (const PainterShaderProgramPtr program = getShader(name))
            program->addMultiTexture(path);
    });
}

void ShaderManager::setScreenShader(const std::string& name)
{
    // An unknown name also turns the shader off, because getShader returns null for it.
    g_renderDispatcher.addEvent([this, name] { g_drawPool.setScreenShader(name.empty() ? nullptr : getShader(name)); });
}

PainterShaderProgramPtr ShaderManager::getShader(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_programsByName.find(name);
    return it == m_programsByName.end() ? nullptr : it->second;
}

PainterShaderProgramPtr ShaderManager::getShaderById(uint8_t id) const
{
    std::lock_guard lock(m_mutex);
    // Ids are one-based: id 3 reads index 2.
    if (id == 0 || id > m_programsById.size())
        return nullptr;
    return m_programsById[id - 1];
}

void ShaderManager::clear()
{
    // Drops the screen shader first so the pool no longer holds a program the registry is about to
    // forget.
    g_drawPool.setScreenShader(nullptr);
    std::lock_guard lock(m_mutex);
    m_programsByName.clear();
    m_programsById.clear();
}
