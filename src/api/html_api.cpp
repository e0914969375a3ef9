// g_html: loading module documents into widgets and building HTML text inside them.
#include "api/framework_api_parts.h"
#include "html/widgets/html_manager.h"
#include "lua/lua_interface.h"

namespace frameworkapi {

void registerHtml()
{
    g_lua.registerSingletonClass("g_html");
    g_lua.bindSingletonFunction("g_html", "load", &HtmlManager::load, &g_html);
    g_lua.bindSingletonFunction("g_html", "destroy", &HtmlManager::destroy, &g_html);
    g_lua.bindSingletonFunction("g_html", "addGlobalStyle", &HtmlManager::addGlobalStyle, &g_html);
    g_lua.bindSingletonFunction("g_html", "getRootWidget", &HtmlManager::getRootWidget, &g_html);
    g_lua.bindSingletonFunction("g_html", "createWidgetFromHTML", &HtmlManager::createWidgetFromHTML, &g_html);
}

} // namespace frameworkapi
