// g_client: the opacities of effects and missiles; the global switch of the map panel's viewport edge.
#include "client/api/client.h"
#include "client/api/client_api_parts.h"
#include "lua/lua_interface.h"

namespace clientapi {

void registerClientObject()
{
    g_lua.registerSingletonClass("g_client");
    // Both names set the own-spell effects' opacity; effects without a source always stay opaque.
    g_lua.bindSingletonFunction("g_client", "setEffectAlpha", &Client::setOwnSpellEffectAlpha, &g_client);
    g_lua.bindSingletonFunction("g_client", "setOwnSpellEffectAlpha", &Client::setOwnSpellEffectAlpha, &g_client);
    g_lua.bindSingletonFunction("g_client", "setOtherPlayerSpellEffectAlpha", &Client::setOtherPlayerSpellEffectAlpha,
                                &g_client);
    g_lua.bindSingletonFunction("g_client", "setCreatureSpellEffectAlpha", &Client::setCreatureSpellEffectAlpha,
                                &g_client);
    g_lua.bindSingletonFunction("g_client", "setBossAreaCreatureEffectAlpha", &Client::setBossAreaCreatureEffectAlpha,
                                &g_client);
    g_lua.bindSingletonFunction("g_client", "setMissileAlpha", &Client::setMissileAlpha, &g_client);
}

// Without a live map panel the edge cannot be switched on and reads as off.
void registerViewportEdgeGlobals()
{
    g_lua.bindGlobalFunction("setDrawViewportEdge", [](bool enabled) {
        const std::shared_ptr<MapPanel> panel = g_client.getMapPanel();
        if (panel && !panel->isDestroyed())
            panel->setDrawViewportEdge(enabled);
    });
    g_lua.bindGlobalFunction("isDrawingViewportEdge", [] {
        const std::shared_ptr<MapPanel> panel = g_client.getMapPanel();
        return panel && !panel->isDestroyed() && panel->isDrawingViewportEdge();
    });
}

} // namespace clientapi
