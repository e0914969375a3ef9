// g_app: the Application operations (first group) and the GraphicalApplication operations (second group),
// both bound to the one application object.
#include <string>

#include "api/framework_api_parts.h"
#include "app/graphical_application.h"
#include "lua/lua_interface.h"

namespace frameworkapi {

// Binds each Application member under the same name it has in C++, always against &g_app, so every
// Lua call runs on the one application object and not on an instance a script makes.
void registerApplication()
{
    // The table is made before any binding because every bindSingletonFunction call below reaches
    // it only through the string "g_app", which must be spelled the same each time.
    g_lua.registerSingletonClass("g_app");
    g_lua.bindSingletonFunction("g_app", "setName", &Application::setName, &g_app);
    g_lua.bindSingletonFunction("g_app", "setCompactName", &Application::setCompactName, &g_app);
    g_lua.bindSingletonFunction("g_app", "setOrganizationName", &Application::setOrganizationName, &g_app);
    g_lua.bindSingletonFunction("g_app", "isRunning", &Application::isRunning, &g_app);
    g_lua.bindSingletonFunction("g_app", "isStopping", &Application::isStopping, &g_app);
    g_lua.bindSingletonFunction("g_app", "getName", &Application::getName, &g_app);
    g_lua.bindSingletonFunction("g_app", "getCompactName", &Application::getCompactName, &g_app);
    // From here to getOs the build and platform values are read-only from scripts: no matching
    // setter is bound in either group.
    g_lua.bindSingletonFunction("g_app", "getVersion", &Application::getVersion, &g_app);
    g_lua.bindSingletonFunction("g_app", "getBuildCompiler", &Application::getBuildCompiler, &g_app);
    g_lua.bindSingletonFunction("g_app", "getBuildDate", &Application::getBuildDate, &g_app);
    g_lua.bindSingletonFunction("g_app", "getBuildRevision", &Application::getBuildRevision, &g_app);
    g_lua.bindSingletonFunction("g_app", "getBuildCommit", &Application::getBuildCommit, &g_app);
    g_lua.bindSingletonFunction("g_app", "getBuildType", &Application::getBuildType, &g_app);
    g_lua.bindSingletonFunction("g_app", "getBuildArch", &Application::getBuildArch, &g_app);
    g_lua.bindSingletonFunction("g_app", "getOs", &Application::getOs, &g_app);
    // Startup options are exposed to scripts only as a getter, so scripts can read them but cannot
    // set them through g_app.
    g_lua.bindSingletonFunction("g_app", "getStartupOptions", &Application::getStartupOptions, &g_app);
    g_lua.bindSingletonFunction("g_app", "exit", &Application::exit, &g_app);
    g_lua.bindSingletonFunction("g_app", "restart", &Application::restart, &g_app);
}

// Adds to the g_app table made by registerApplication.
void registerGraphicalApplication()
{
    using App = GraphicalApplication;
    // GraphicalApplication member pointers are applied to the same &g_app used in
    // registerApplication, so the object behind g_app has to be a GraphicalApplication for these
    // bindings to hold.
    g_lua.bindSingletonFunction("g_app", "isOnInputEvent", &App::isOnInputEvent, &g_app);
    g_lua.bindSingletonFunction("g_app", "optimize", &App::optimize, &g_app);
    g_lua.bindSingletonFunction("g_app", "forceEffectOptimization", &App::forceEffectOptimization, &g_app);
    g_lua.bindSingletonFunction("g_app", "setDrawEffectOnTop", &App::setDrawEffectOnTop, &g_app);
    g_lua.bindSingletonFunction("g_app", "getFps", &App::getFps, &g_app);
    g_lua.bindSingletonFunction("g_app", "getGraphicsFps", &App::getGraphicsFps, &g_app);
    g_lua.bindSingletonFunction("g_app", "getProcessingFps", &App::getProcessingFps, &g_app);
    // Two frame-rate limits are exposed, each with a getter and a setter: the maximum here and the
    // target below, and only the target also has a reset.
    g_lua.bindSingletonFunction("g_app", "getMaxFps", &App::getMaxFps, &g_app);
    g_lua.bindSingletonFunction("g_app", "setMaxFps", &App::setMaxFps, &g_app);
    g_lua.bindSingletonFunction("g_app", "getTargetFps", &App::getTargetFps, &g_app);
    g_lua.bindSingletonFunction("g_app", "setTargetFps", &App::setTargetFps, &g_app);
    g_lua.bindSingletonFunction("g_app", "resetTargetFps", &App::resetTargetFps, &g_app);
    g_lua.bindSingletonFunction("g_app", "isDrawingTexts", &App::isDrawingTexts, &g_app);
    g_lua.bindSingletonFunction("g_app", "setDrawTexts", &App::setDrawTexts, &g_app);
    g_lua.bindSingletonFunction("g_app", "setLoadingAsyncTexture", &App::setLoadingAsyncTexture, &g_app);
    // isScaled is the only scale query bound; the four scale setters that follow have no getters,
    // so scripts cannot read those values back through g_app.
    g_lua.bindSingletonFunction("g_app", "isScaled", &App::isScaled, &g_app);
    g_lua.bindSingletonFunction("g_app", "setHUDScale", &App::setHUDScale, &g_app);
    g_lua.bindSingletonFunction("g_app", "setCreatureInformationScale", &App::setCreatureInformationScale, &g_app);
    g_lua.bindSingletonFunction("g_app", "setAnimatedTextScale", &App::setAnimatedTextScale, &g_app);
    g_lua.bindSingletonFunction("g_app", "setStaticTextScale", &App::setStaticTextScale, &g_app);
    // The frame is read at the render loop's next swap and written by the worker pool.
    g_lua.bindSingletonFunction("g_app", "doScreenshot", &App::doScreenshot, &g_app);
    // This is the last binding of the group; any new GraphicalApplication operation for scripts
    // belongs in this function, which must run after registerApplication has made the table.
    g_lua.bindSingletonFunction("g_app", "doMapScreenshot", &App::doMapScreenshot, &g_app);
}

} // namespace frameworkapi
