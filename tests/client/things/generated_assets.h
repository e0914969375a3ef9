// The asset folder that make-assets generated for the tests (its manifest says what every file holds), and
// a fixture that mounts it and switches the game to a set's client version and features. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/resource_manager.h"
#include "support/log_history.h"

inline const std::string& assetsDir()
{
    static const std::string dir = MORLIXA_TEST_ASSETS_DIR;
    return dir;
}

inline const nlohmann::json& manifest()
{
    static const nlohmann::json parsed = [] {
        std::ifstream in(assetsDir() + "/manifest.json");
        return nlohmann::json::parse(in);
    }();
    return parsed;
}

// The manifest's entry of one client version's dat and spr set.
inline const nlohmann::json& assetSet(int version)
{
    for (const auto& set : manifest()["sets"]) {
        if (set["version"] == version)
            return set;
    }
    throw std::runtime_error("no asset set for version " + std::to_string(version));
}

// Switches the game to the set's client version and features (and the last supported version up to it).
inline void useAssetSet(const nlohmann::json& set)
{
    g_gameConfig.setLastSupportedVersion(set["version"].get<uint16_t>());
    g_game.setClientVersion(0);
    g_game.setClientVersion(set["version"].get<uint16_t>());
    for (const int feature : set["features"])
        g_game.enableFeature(static_cast<uint8_t>(feature));
}

inline void resetGameVersion()
{
    g_game.setClientVersion(0);
    g_game.setProtocolVersion(0);
    g_gameConfig.setLastSupportedVersion(740);
}

// The generated folder as a search path, for tests without a Lua state.
class GeneratedAssetsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(assetsDir(), true));
    }

    void TearDown() override
    {
        resetGameVersion();
        g_resources.removeSearchPath(assetsDir());
        g_resources.terminate();
    }

    std::vector<std::string> loggedErrors() const { return logMark.texts(Fw::LogError); }

    LogMark logMark;
};
