// The client API comes into being in a fixed order: a hook on the globals table records every global as
// the registration creates it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/api_test_fixture.h"
#include "client/api/client.h"

namespace {

// Every singleton, global function and class of the client API, in the order scripts see them appear.
const std::vector<std::string> RegistrationOrder = {
    "g_things", "g_sprites", "g_spriteAppearances", "setDrawViewportEdge", "isDrawingViewportEdge", "g_map",
    "g_minimap", "g_satelliteMap", "g_game", "g_gameConfig", "g_client", "g_attachedEffects", "g_paperdolls",
    "getOutfitColor", "getAngleFromPos", "getDirectionFromPos",
    "ProtocolGame", "Container", "AttachableObject", "Thing", "Creature", "ThingType", "Item", "Effect", "Missile",
    "AttachedEffect", "Paperdoll", "StaticText", "AnimatedText", "Player", "Npc", "Monster", "LocalPlayer", "Tile",
    "UIItem", "UIEffect", "UIMissile", "UISprite", "UICreature", "UIMap", "UIMinimap", "UIProgressRect", "UIGraph",
    "UIMapAnchorLayout"};

// The singletons and global functions exist already; of the classes, those whose subsystems are built.
const std::vector<std::string> AlwaysThere(RegistrationOrder.begin(), RegistrationOrder.begin() + 16);

using ClientApiOrder = ApiTest;

TEST_F(ClientApiOrder, SingletonsFunctionsAndClassesAppearInTheirOrder)
{
    runLua(R"(
        created = {}
        setmetatable(_G, {__newindex = function(t, k, v)
            if type(k) == 'string' and not k:find('_fieldmethods$') and not k:find('_mt$') then
                created[#created + 1] = k
            end
            rawset(t, k, v)
        end})
    )");
    Client::registerLuaFunctions();
    runLua("setmetatable(_G, nil)");
    const auto created = evalLua<std::vector<std::string>>("created");

    // Nothing outside the API, nothing twice, and every singleton and global function.
    for (const std::string& name : created)
        EXPECT_NE(std::ranges::find(RegistrationOrder, name), RegistrationOrder.end()) << name;
    std::vector<std::string> present;
    std::ranges::copy_if(RegistrationOrder, std::back_inserter(present),
                         [&](const std::string& name) { return std::ranges::find(created, name) != created.end(); });
    EXPECT_EQ(created, present);
    for (const std::string& name : AlwaysThere)
        EXPECT_NE(std::ranges::find(created, name), created.end()) << name;
}

} // namespace
