// A game protocol fed messages through parseMessage with a real map and a hand-made dat: the world records'
// tests. Client version 860 (the dat's layout); a local player named "Knight" without an id yet; a map of
// floors 0 to 15 around (100, 100, 7); the current directory a temporary one (for "packet.log").
// Items: the enum below. Creatures: 1 and 2. Effects: 1. Missiles: 1.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/map/attached_effect.h"
#include "client/map/creature.h"
#include "client/map/effect.h"
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/map/minimap.h"
#include "client/map/missile.h"
#include "client/map/tile.h"
#include "client/map/world_lua_classes.h"
#include "client/protocol/protocol_game.h"
#include "client/things/bytes.h"
#include "client/things/dat_bytes.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/event_dispatcher.h"
#include "core/work_dir_fixture.h"
#include "lua/lua_interface.h"
#include "net/connection.h"
#include "net/version_guard.h"

enum RecordItem : uint16_t
{
    Ground = 100,
    Stackable, // 4 x 2 count patterns
    Fluid,
    ContainerItem,
    Common,
    Animated, // 3 phases
    LastRecordItem = Animated,
};

// A position record.
inline Bytes& position(Bytes& bytes, const Position& at)
{
    return bytes.u16(static_cast<uint16_t>(at.x)).u16(static_cast<uint16_t>(at.y)).u8(at.z);
}

// A local player whose pre-walk queue a test can fill.
class TestLocalPlayer : public LocalPlayer
{
public:
    void addPreWalk(const Position& position) { m_preWalks.push_back(position); }
};

class WorldRecordsTest : public WorkDirTest
{
protected:
    static inline const Position Center{100, 100, 7};
    static constexpr uint32_t PlayerId = 0x10000005;

    void SetUp() override
    {
        WorkDirTest::SetUp();
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        g_dispatcher.init(1);
        g_mapTextDispatcher.init(1);
        g_lua.registerClass<Protocol>();
        g_lua.registerClass<ProtocolGame, Protocol>();
        g_lua.registerClass<InputMessage>();
        registerThingLuaClasses();
        registerCreatureLuaClasses();
        g_lua.registerClass<LocalPlayer, Player>();
        g_lua.registerClass<TestLocalPlayer, LocalPlayer>();
        g_lua.registerClass<Tile, AttachableObject>();
        g_things.resetThingTypes();
        loadDat();
        g_map.init();
        g_minimap.init();
        g_map.setCentralPosition(Center);
        player = std::make_shared<TestLocalPlayer>();
        player->setName("Knight");
        g_game.setLocalPlayer(player);
        protocol = ProtocolGame::create();
    }

    void TearDown() override
    {
        protocol.reset();
        g_game.processDisconnect();
        g_game.setLocalPlayer(nullptr);
        player.reset();
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_map.setLight(Light());
        g_minimap.clean();
        g_dispatcher.poll();
        g_mapTextDispatcher.poll();
        g_things.clearCategories();
        g_things.resetThingTypes();
        for (int feature = 0; feature < static_cast<int>(Vtr::LastGameFeature); ++feature)
            g_game.disableFeature(static_cast<Vtr::GameFeature>(feature));
        std::filesystem::current_path(m_previousDir);
        WorkDirTest::TearDown();
    }

    // Ends the game session a test logged in: disconnects, resets the game and lets the connection close.
    static void endSession()
    {
        g_game.processDisconnect();
        g_game.resetGameStates();
        for (int i = 0; i < 5; ++i)
            Connection::poll();
        g_game.setProtocolVersion(0);
    }

    void feed(const Bytes& bytes)
    {
        auto msg = InputMessage::create();
        msg->setBuffer(bytes.data());
        protocol->parseMessage(msg);
    }

    // A trailing record that turns on a feature no record reads: on afterwards when the records before it
    // kept the stream in step.
    static constexpr Vtr::GameFeature MarkerFeature = 137;
    static Bytes& withMarker(Bytes& bytes) { return bytes.u8(0x43).u16(1).u8(MarkerFeature).u8(1); }
    void feedAndExpectInStep(Bytes bytes)
    {
        g_game.disableFeature(MarkerFeature);
        feed(withMarker(bytes));
        EXPECT_TRUE(g_game.getFeature(MarkerFeature)) << "the records did not end where the message says";
        g_game.disableFeature(MarkerFeature);
    }

    // The ids of the things on a square, bottom first; empty for a square without a tile.
    static std::vector<uint32_t> stackIds(const Position& at)
    {
        std::vector<uint32_t> ids;
        if (const TilePtr tile = g_map.getTile(at)) {
            for (const auto& thing : tile->getThings())
                ids.push_back(thing->getId());
        }
        return ids;
    }

    static CreaturePtr knownCreature(uint32_t id, const Position& at)
    {
        auto creature = std::make_shared<Monster>();
        creature->setId(id);
        g_map.addCreature(creature);
        g_map.addThing(creature, at, -1);
        return creature;
    }

    bool logged(const std::string& text) const
    {
        for (const auto& line : logMark.texts()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    int loggedCount(const std::string& text) const
    {
        int count = 0;
        for (const auto& line : logMark.texts())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    bool packetLogged() const { return std::filesystem::exists(dir.path() / "packet.log"); }

    const ClientVersionGuard m_version{860};
    std::shared_ptr<TestLocalPlayer> player;
    ProtocolGamePtr protocol;

private:
    void loadDat()
    {
        GroupSpec animated;
        animated.phases = 3;
        // The count sprites: 4 x 2 patterns.
        GroupSpec counted;
        counted.patternX = 4;
        counted.patternY = 2;
        Bytes dat;
        dat.u32(0x00120034).u16(LastRecordItem).u16(2).u16(1).u16(1);
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(150));
        plainEntry(dat, Bytes().u8(ThingAttrStackable), counted);
        plainEntry(dat, Bytes().u8(ThingAttrFluidContainer));
        plainEntry(dat, Bytes().u8(ThingAttrContainer));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes(), animated);
        plainEntry(dat, Bytes()); // creature 1
        plainEntry(dat, Bytes()); // creature 2
        plainEntry(dat, Bytes()); // effect 1
        plainEntry(dat, Bytes()); // missile 1
        dir.write("things.dat", dat.data());
        ASSERT_TRUE(g_things.loadDat("/things"));
    }

    std::filesystem::path m_previousDir;
};
