// g_fonts: importing fonts and asking whether one exists.
#include "api/framework_api_parts.h"
#include "graphics/font_manager.h"
#include "lua/lua_interface.h"

namespace frameworkapi {

// Four names on g_fonts, each forwarded to the FontManager member of the same name on &g_fonts
// with the script's arguments unchanged; no check, clamp or thread hop is added here.
void registerFonts()
{
    g_lua.registerSingletonClass("g_fonts");
    g_lua.bindSingletonFunction("g_fonts", "clearFonts", &FontManager::clearFonts, &g_fonts);
    g_lua.bindSingletonFunction("g_fonts", "importFont", &FontManager::importFont, &g_fonts);
    g_lua.bindSingletonFunction("g_fonts", "importFontWithSize", &FontManager::importFontWithSize, &g_fonts);
    g_lua.bindSingletonFunction("g_fonts", "fontExists", &FontManager::fontExists, &g_fonts);
}

} // namespace frameworkapi
