// The minimap, progress and graph widget classes and the minimap's layout class.
#include "client/api/client_api_parts.h"
#include "client/widgets/ui_graph.h"
#include "client/widgets/ui_map_anchor_layout.h"
#include "client/widgets/ui_minimap.h"
#include "client/widgets/ui_progress_rect.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Registers three widget classes with UIWidget as their base and gives each a create function and
// its members. It then registers UIMapAnchorLayout with UIAnchorLayout as its base and no bindings
// of its own.
void registerGameWidgetClasses()
{
    using M = UIMinimap;
    // Each class is registered before any static or member function is bound to it. The short
    // aliases M, P and G only save typing within their block.
    g_lua.registerClass<UIMinimap, UIWidget>();
    // create is wrapped in a lambda with no parameters, so Lua calls it with no arguments and gets
    // back what UIMinimap::create returns. The other two widget classes use the same pattern.
    g_lua.bindClassStaticFunction<M>("create", [] { return UIMinimap::create(); });
    // The zoom setters and getters, camera position, floor stepping and getTile* queries follow.
    // Each Lua name is the member's own name, including setMixZoom.
    g_lua.bindClassMemberFunction<M>("zoomIn", &M::zoomIn);
    g_lua.bindClassMemberFunction<M>("zoomOut", &M::zoomOut);
    g_lua.bindClassMemberFunction<M>("setZoom", &M::setZoom);
    g_lua.bindClassMemberFunction<M>("setMixZoom", &M::setMixZoom);
    g_lua.bindClassMemberFunction<M>("setMaxZoom", &M::setMaxZoom);
    g_lua.bindClassMemberFunction<M>("setCameraPosition", &M::setCameraPosition);
    g_lua.bindClassMemberFunction<M>("floorUp", &M::floorUp);
    g_lua.bindClassMemberFunction<M>("floorDown", &M::floorDown);
    g_lua.bindClassMemberFunction<M>("getTilePoint", &M::getTilePoint);
    g_lua.bindClassMemberFunction<M>("getTilePosition", &M::getTilePosition);
    g_lua.bindClassMemberFunction<M>("getTileRect", &M::getTileRect);
    g_lua.bindClassMemberFunction<M>("getCameraPosition", &M::getCameraPosition);
    g_lua.bindClassMemberFunction<M>("getMinZoom", &M::getMinZoom);
    g_lua.bindClassMemberFunction<M>("getMaxZoom", &M::getMaxZoom);
    g_lua.bindClassMemberFunction<M>("getZoom", &M::getZoom);
    g_lua.bindClassMemberFunction<M>("getScale", &M::getScale);
    g_lua.bindClassMemberFunction<M>("anchorPosition", &M::anchorPosition);
    g_lua.bindClassMemberFunction<M>("fillPosition", &M::fillPosition);
    g_lua.bindClassMemberFunction<M>("centerInPosition", &M::centerInPosition);
    // These settings are bound as setter and query pairs: setSatelliteMode with isSatelliteMode,
    // setUseStaticMinimap with isUseStaticMinimap, and setFloorSeparatorOpacity with
    // getFloorSeparatorOpacity.
    g_lua.bindClassMemberFunction<M>("setSatelliteMode", &M::setSatelliteMode);
    g_lua.bindClassMemberFunction<M>("setUseStaticMinimap", &M::setUseStaticMinimap);
    g_lua.bindClassMemberFunction<M>("isUseStaticMinimap", &M::isUseStaticMinimap);
    g_lua.bindClassMemberFunction<M>("isSatelliteMode", &M::isSatelliteMode);
    g_lua.bindClassMemberFunction<M>("setFloorSeparatorOpacity", &M::setFloorSeparatorOpacity);
    g_lua.bindClassMemberFunction<M>("getFloorSeparatorOpacity", &M::getFloorSeparatorOpacity);

    using P = UIProgressRect;
    // The progress rectangle's bindings are start, stop, showTime, showProgress, the time and
    // duration getters, and the percent and reverse-flag setters and getters.
    g_lua.registerClass<UIProgressRect, UIWidget>();
    g_lua.bindClassStaticFunction<P>("create", [] { return UIProgressRect::create(); });
    g_lua.bindClassMemberFunction<P>("setPercent", &P::setPercent);
    g_lua.bindClassMemberFunction<P>("getPercent", &P::getPercent);
    g_lua.bindClassMemberFunction<P>("stop", &P::stop);
    g_lua.bindClassMemberFunction<P>("setDuration", &P::setDuration);
    g_lua.bindClassMemberFunction<P>("start", &P::start);
    g_lua.bindClassMemberFunction<P>("showTime", &P::showTime);
    g_lua.bindClassMemberFunction<P>("showProgress", &P::showProgress);
    g_lua.bindClassMemberFunction<P>("getTimeElapsed", &P::getTimeElapsed);
    g_lua.bindClassMemberFunction<P>("getDuration", &P::getDuration);
    g_lua.bindClassMemberFunction<P>("setPercentReverse", &P::setPercentReverse);
    g_lua.bindClassMemberFunction<P>("isPercentReverse", &P::isPercentReverse);

    using G = UIGraph;
    // The graph widget's members cover clearing, creating graphs, counting them with
    // getGraphsCount, adding values, and the styling setters that follow.
    g_lua.registerClass<UIGraph, UIWidget>();
    g_lua.bindClassStaticFunction<G>("create", [] { return UIGraph::create(); });
    g_lua.bindClassMemberFunction<G>("clear", &G::clear);
    g_lua.bindClassMemberFunction<G>("createGraph", &G::createGraph);
    g_lua.bindClassMemberFunction<G>("getGraphsCount", &G::getGraphsCount);
    g_lua.bindClassMemberFunction<G>("addValue", &G::addValue);
    g_lua.bindClassMemberFunction<G>("setCapacity", &G::setCapacity);
    g_lua.bindClassMemberFunction<G>("setTitle", &G::setTitle);
    g_lua.bindClassMemberFunction<G>("setShowLabels", &G::setShowLabels);
    g_lua.bindClassMemberFunction<G>("setShowInfo", &G::setShowInfo);
    g_lua.bindClassMemberFunction<G>("setLineWidth", &G::setLineWidth);
    g_lua.bindClassMemberFunction<G>("setLineColor", &G::setLineColor);
    g_lua.bindClassMemberFunction<G>("setInfoText", &G::setInfoText);
    g_lua.bindClassMemberFunction<G>("setInfoLineColor", &G::setInfoLineColor);
    g_lua.bindClassMemberFunction<G>("setTextBackground", &G::setTextBackground);
    g_lua.bindClassMemberFunction<G>("setGraphVisible", &G::setGraphVisible);

    // UIMapAnchorLayout gets no create function and no members here, so this line only adds the
    // class, with UIAnchorLayout as its base.
    g_lua.registerClass<UIMapAnchorLayout, UIAnchorLayout>();
}

} // namespace clientapi
