// g_graphics, g_textures and the shader program classes. GL work never runs on the scripts' thread: the one
// call that needs it (PainterShaderProgram:addMultiTexture) posts it to the render thread.
#include <string>

#include "api/framework_api_parts.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/painter_shader_program.h"
#include "graphics/shader_manager.h"
#include "graphics/texture_manager.h"
#include "lua/lua_interface.h"

namespace frameworkapi {

// Four functions on g_graphics, each forwarded unchanged to its Graphics member on &g_graphics.
void registerGraphics()
{
    g_lua.registerSingletonClass("g_graphics");
    g_lua.bindSingletonFunction("g_graphics", "getViewportSize", &Graphics::getViewportSize, &g_graphics);
    g_lua.bindSingletonFunction("g_graphics", "getVendor", &Graphics::getVendor, &g_graphics);
    g_lua.bindSingletonFunction("g_graphics", "getRenderer", &Graphics::getRenderer, &g_graphics);
    g_lua.bindSingletonFunction("g_graphics", "getVersion", &Graphics::getVersion, &g_graphics);
}

// The table is g_atlas, yet its one function is DrawPoolManager::getStats called on &g_drawPool,
// so the script's table name and the object behind it differ.
void registerAtlas()
{
    g_lua.registerSingletonClass("g_atlas");
    g_lua.bindSingletonFunction("g_atlas", "getStats", &DrawPoolManager::getStats, &g_drawPool);
}

// S only shortens ShaderManager; every function below except clear is forwarded unchanged to
// &g_shaders.
void registerShaders()
{
    using S = ShaderManager;
    g_lua.registerSingletonClass("g_shaders");
    g_lua.bindSingletonFunction("g_shaders", "createShader", &S::createShader, &g_shaders);
    g_lua.bindSingletonFunction("g_shaders", "createFragmentShader", &S::createFragmentShader, &g_shaders);
    g_lua.bindSingletonFunction("g_shaders", "createFragmentShaderFromCode", &S::createFragmentShaderFromCode, &g_shaders);
    g_lua.bindSingletonFunction("g_shaders", "setupMapShader", &S::setupMapShader, &g_shaders);
    g_lua.bindSingletonFunction("g_shaders", "setupTextShader", &S::setupTextShader, &g_shaders);
    g_lua.bindSingletonFunction("g_shaders", "setupItemShader", &S::setupItemShader, &g_shaders);
    g_lua.bindSingletonFunction("g_shaders", "setupOutfitShader", &S::setupOutfitShader, &g_shaders);
    g_lua.bindSingletonFunction("g_shaders", "setupMountShader", &S::setupMountShader, &g_shaders);
    // This g_shaders.addMultiTexture is the manager's own member, bound directly; it is not
    // PainterShaderProgram:addMultiTexture below, which resolves the path and posts the work to
    // the render thread.
    g_lua.bindSingletonFunction("g_shaders", "addMultiTexture", &S::addMultiTexture, &g_shaders);
    g_lua.bindSingletonFunction("g_shaders", "setScreenShader", &S::setScreenShader, &g_shaders);
    g_lua.bindSingletonFunction("g_shaders", "getShader", &S::getShader, &g_shaders);
    // The screen shader is read while the render thread draws: the registry is emptied there.
    g_lua.bindClassStaticFunction("g_shaders", "clear", [] { g_renderDispatcher.addEvent([] { g_shaders.clear(); }); });
}

// Three TextureManager members forwarded unchanged to &g_textures.
void registerTextures()
{
    g_lua.registerSingletonClass("g_textures");
    g_lua.bindSingletonFunction("g_textures", "preload", &TextureManager::preload, &g_textures);
    g_lua.bindSingletonFunction("g_textures", "clearCache", &TextureManager::clearCache, &g_textures);
    g_lua.bindSingletonFunction("g_textures", "liveReload", &TextureManager::liveReload, &g_textures);
}

void registerShaderClasses()
{
    // ShaderProgram gets no bound functions here, and PainterShaderProgram gets only the
    // addMultiTexture wrapper below.
    g_lua.registerClass<ShaderProgram>();
    g_lua.registerClass<PainterShaderProgram>();
    // This is bound as a lambda, not a member, so the work can be posted: the shared_ptr copy
    // captured by the event keeps the program alive until the render thread runs it, even if the
    // script drops its last handle first.
    g_lua.bindClassStaticFunction<PainterShaderProgram>(
        "addMultiTexture", [](const std::shared_ptr<PainterShaderProgram>& program, const std::string& file) {
            // A nil program gets the binder's warning and nothing is posted, so no posted event
            // from this path ever holds a null program.
            if (!program) {
                luabinder::warn_nil_object();
                return;
            }
            // Resolved here, against the calling script; loaded and uploaded on the render thread.
            g_renderDispatcher.addEvent(
                [program, path = g_resources.resolvePath(file)] { program->addMultiTexture(path); });
        });
}

} // namespace frameworkapi
