// The game protocol's record parsing against plain references, statistics paused and no "onOpcode" hook.
// "BM_ParseMapDescription": a 0x64 of 18 x 14 squares on the 8 floors of z 7, three things a square, through
// ProtocolGame::parseMessage into the real map; "BM_ReferenceMapParse" reads the same bytes by the same rules
// into a hash map from position to a tile struct holding shared pointers to {id, count}, and like the map
// drops a square's tile when the description cleans it and makes a new one for its first thing.
// "BM_DispatchSmallRecords": 10,000 creature-property and light records in 10 messages through parseMessage
// onto 100 known creatures; "BM_ReferenceRecords" reads them with a switch into plain structs applied to a
// hash map of creature structs; like the client it offers each record to a script hook, tells each changed
// value to the creature's handler when it has one, and looks up g_game's handler for each changed world
// light. Goal: each at most 2.0 times its reference's time. The world has the typing icon every creature
// takes, as a client with its assets does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "against_reference.h"
#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/map/tile.h"
#include "client/protocol/protocol_game.h"
#include "client/things/bytes.h"
#include "client/things/dat_bytes.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "core/event_dispatcher.h"
#include "graphics/apng.h"
#include "lua/lua_interface.h"
#include "client/world/game_config.h"
#include "record_stream/record_stream.h"
#include "support/bench_world.h"
#include "support/reference_reader.h"
#include "support/reference_scripts.h"
#include "support/temp_dir.h"

namespace {

constexpr uint16_t GroundId = 100;
constexpr uint16_t CommonId = 101;
constexpr uint16_t StackableId = 102;
const Position Center{1000, 1000, 7};
constexpr int CreatureCount = 100;
constexpr uint32_t FirstCreatureId = 0x40000000;
constexpr int RecordsPerMessage = 1000;
constexpr int SmallMessages = 10;

class World
{
public:
    World()
    {
        g_dispatcher.init(1);
        g_mapTextDispatcher.init(1);
        // A script state as the client has one; no script takes records over.
        g_lua.init();
        g_lua.registerClass<Protocol>();
        g_lua.registerClass<ProtocolGame, Protocol>();
        g_lua.registerClass<AttachableObject>();
        g_lua.registerClass<Thing, AttachableObject>();
        g_lua.registerClass<Item, Thing>();
        g_lua.registerClass<Creature, Thing>();
        g_lua.registerClass<Player, Creature>();
        g_lua.registerClass<Monster, Creature>();
        g_lua.registerClass<LocalPlayer, Player>();
        g_lua.registerClass<Tile, AttachableObject>();

        Bytes dat;
        dat.u32(0x00120034).u16(StackableId).u16(1).u16(1).u16(1);
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(150));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes().u8(ThingAttrStackable));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        startBenchWorld(m_dir, dat, "protocol_bench");
        // Every creature takes the typing icon when it is made; as in a client with its assets, the file is
        // there, so the records that make creatures do not measure a failed read and its error line.
        std::ostringstream icon;
        const uint8_t pixel[4] = {255, 255, 255, 255};
        writePNGFile(icon, 1, 1, 4, pixel);
        m_dir.write(g_gameConfig.getTypingIcon().substr(1) + ".png", icon.str());
        g_map.setCentralPosition(Center);

        auto player = LocalPlayer::create();
        player->setName("Bench");
        g_game.setLocalPlayer(player);
        m_protocol = ProtocolGame::create();

        for (int i = 0; i < CreatureCount; ++i) {
            auto creature = std::make_shared<Monster>();
            creature->setId(FirstCreatureId + static_cast<uint32_t>(i));
            g_map.addCreature(creature);
            g_map.addThing(creature, Position(Center.x + i % 10, Center.y + i / 10, Center.z));
            m_referenceCreatures[creature->getId()] = ReferenceCreature{};
        }
        buildMapMessage();
        buildSmallMessages();
        // The first parse starts the game and makes the map known; the runs measure the steady state.
        parseMap();
    }

    void parseMap()
    {
        m_mapMessage->setReadPos(m_mapMessage->getHeaderPos());
        m_protocol->parseMessage(m_mapMessage);
        // The notifications and the text clean-up the parse posted are part of its cost.
        g_dispatcher.poll();
        g_mapTextDispatcher.poll();
    }

    void parseSmallRecords()
    {
        for (const auto& message : m_smallMessages) {
            message->setReadPos(message->getHeaderPos());
            m_protocol->parseMessage(message);
        }
    }

    size_t referenceMap()
    {
        ReferenceReader reader(m_mapBytes);
        if (reader.u8() != 0x64)
            throw std::runtime_error("not a map description");
        const Position center = reader.position();
        const AwareRange& range = g_map.getAwareRange();
        const int x = center.x - range.left;
        const int y = center.y - range.top;
        const int width = range.left + range.right + 1;
        const int height = range.top + range.bottom + 1;
        int skip = 0;
        for (int nz = 7; nz >= 0; --nz) {
            const int offset = center.z - nz;
            for (int nx = 0; nx < width; ++nx) {
                for (int ny = 0; ny < height; ++ny) {
                    const Position position(x + nx + offset, y + ny + offset, static_cast<uint8_t>(nz));
                    // Cleaning leaves the tile empty, and the map drops an empty tile.
                    m_referenceTiles.erase(position);
                    if (skip > 0) {
                        --skip;
                        continue;
                    }
                    skip = referenceTile(reader, position);
                }
            }
        }
        return m_referenceTiles.size();
    }

    void referenceRecords()
    {
        for (const std::string& bytes : m_smallBytes) {
            ReferenceReader reader(bytes);
            while (!reader.atEnd()) {
                const uint8_t opcode = reader.u8();
                // Every record is offered to the protocol's script hook first; the benchmark sets none.
                if (m_referenceOpcodeHook)
                    throw std::runtime_error("no record hook is set");
                if (opcode == 0x82) {
                    const std::pair<uint8_t, uint8_t> light{reader.u8(), reader.u8()};
                    // A changed world light is told to the scripts.
                    if (light != m_referenceLight)
                        benchmark::DoNotOptimize(referenceScriptsHandle("onWorldLightChange"));
                    m_referenceLight = light;
                    continue;
                }
                const uint32_t id = reader.u32();
                const auto it = m_referenceCreatures.find(id);
                ReferenceCreature* creature = it == m_referenceCreatures.end() ? nullptr : &it->second;
                switch (opcode) {
                case 0x8C: {
                    const uint8_t health = reader.u8();
                    if (creature)
                        change(*creature, creature->health, health, HealthHandler);
                    break;
                }
                case 0x8D: {
                    const uint8_t intensity = reader.u8();
                    const uint8_t color = reader.u8();
                    // A creature's light has no handler.
                    if (creature)
                        creature->light = {intensity, color};
                    break;
                }
                case 0x8F: {
                    const uint16_t speed = reader.u16();
                    if (creature)
                        change(*creature, creature->speed, speed, SpeedHandler);
                    break;
                }
                case 0x90: {
                    const uint8_t skull = reader.u8();
                    if (creature)
                        change(*creature, creature->skull, skull, SkullHandler);
                    break;
                }
                default: throw std::runtime_error("unexpected record");
                }
            }
        }
    }

private:
    struct ReferenceThing
    {
        uint16_t id{0};
        uint16_t count{0};
    };
    struct ReferenceTile
    {
        std::vector<std::shared_ptr<ReferenceThing>> things;
    };
    static constexpr uint64_t HealthHandler = 1;
    static constexpr uint64_t SpeedHandler = 2;
    static constexpr uint64_t SkullHandler = 4;
    struct ReferenceCreature
    {
        uint8_t health{100};
        uint8_t skull{0};
        uint16_t speed{0};
        std::pair<uint8_t, uint8_t> light;
        // The events the creature's scripts handle; the benchmark sets none.
        uint64_t handlers{0};
    };

    // A changed value is told to the creature's handler of that event, where it has one.
    template<typename T>
    static void change(ReferenceCreature& creature, T& field, T value, uint64_t event)
    {
        if (field == value)
            return;
        field = value;
        if ((creature.handlers & event) != 0)
            throw std::runtime_error("no creature handler is set");
    }

    int referenceTile(ReferenceReader& reader, const Position& position)
    {
        ReferenceTile* tile = nullptr;
        for (int stackPos = 0; stackPos < 256; ++stackPos) {
            const uint16_t marker = reader.peekU16();
            if (marker >= 0xFF00) {
                reader.u16();
                return marker & 0xFF;
            }
            auto thing = std::make_shared<ReferenceThing>();
            thing->id = reader.u16();
            const ThingType* type = g_things.getRawThingType(thing->id, ThingCategoryItem);
            if (!type)
                throw std::runtime_error("unknown item");
            if (type->isStackable())
                thing->count = reader.u8();
            if (!tile)
                tile = &m_referenceTiles[position];
            tile->things.push_back(std::move(thing));
        }
        return 0;
    }

    void buildMapMessage()
    {
        const AwareRange& range = g_map.getAwareRange();
        const int squares = (range.left + range.right + 1) * (range.top + range.bottom + 1) * 8;
        Bytes bytes;
        bytes.u8(0x64).u16(static_cast<uint16_t>(Center.x)).u16(static_cast<uint16_t>(Center.y)).u8(Center.z);
        for (int square = 0; square < squares; ++square)
            bytes.u16(GroundId).u16(CommonId).u16(StackableId).u8(static_cast<uint8_t>(1 + square % 100)).u16(0xFF00);
        m_mapBytes = bytes.data();
        m_mapMessage = messageOf(m_mapBytes);
    }

    // Health, creature light, speed and skull records over the creatures, and a world light now and then;
    // the values change from one record to the next as a fight's would.
    void buildSmallMessages()
    {
        for (int message = 0; message < SmallMessages; ++message) {
            Bytes bytes;
            for (int record = 0; record < RecordsPerMessage; ++record) {
                const int n = message * RecordsPerMessage + record;
                const uint32_t id = FirstCreatureId + static_cast<uint32_t>(n % CreatureCount);
                switch (n % 5) {
                case 0: bytes.u8(0x8C).u32(id).u8(static_cast<uint8_t>(n % 101)); break;
                case 1: bytes.u8(0x8D).u32(id).u8(static_cast<uint8_t>(n % 8)).u8(215); break;
                case 2: bytes.u8(0x8F).u32(id).u16(static_cast<uint16_t>(200 + n % 50)); break;
                case 3: bytes.u8(0x90).u32(id).u8(static_cast<uint8_t>(n % 6)); break;
                default: bytes.u8(0x82).u8(static_cast<uint8_t>(n % 255)).u8(215); break;
                }
            }
            m_smallBytes.push_back(bytes.data());
            m_smallMessages.push_back(messageOf(bytes.data()));
        }
    }

    static InputMessagePtr messageOf(const std::string& bytes)
    {
        auto message = InputMessage::create();
        message->setBuffer(bytes);
        return message;
    }

    TempDir m_dir;
    ProtocolGamePtr m_protocol;
    std::string m_mapBytes;
    InputMessagePtr m_mapMessage;
    std::vector<std::string> m_smallBytes;
    std::vector<InputMessagePtr> m_smallMessages;
    std::unordered_map<Position, ReferenceTile, PositionHasher> m_referenceTiles;
    std::unordered_map<uint32_t, ReferenceCreature> m_referenceCreatures;
    std::pair<uint8_t, uint8_t> m_referenceLight;
    bool m_referenceOpcodeHook{false};
};

World& world()
{
    static World instance;
    return instance;
}

void BM_ParseMapDescription(benchmark::State& state)
{
    World& w = world();
    bench::runAgainstReference(state, [&] { w.parseMap(); }, [&] { benchmark::DoNotOptimize(w.referenceMap()); });
}
BENCHMARK(BM_ParseMapDescription)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReferenceMapParse(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.referenceMap());
}
BENCHMARK(BM_ReferenceMapParse)->Unit(benchmark::kMillisecond);

void BM_DispatchSmallRecords(benchmark::State& state)
{
    World& w = world();
    bench::runAgainstReference(state, [&] { w.parseSmallRecords(); }, [&] { w.referenceRecords(); });
}
BENCHMARK(BM_DispatchSmallRecords)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReferenceRecords(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state)
        w.referenceRecords();
}
BENCHMARK(BM_ReferenceRecords)->Unit(benchmark::kMicrosecond);

// Every theme's records (record_stream/), one message per theme, through parseMessage with no g_game handlers,
// each theme with exactly its own game features on; the reference reads the same bytes straight into plain
// structs, segment by segment, and looks up the handler of each market offer the client tells the scripts.
class RecordStream
{
public:
    RecordStream()
    {
        world();
        g_gameConfig.setLastSupportedVersion(RecordStreamVersion);
        useStreamVersion();
        m_protocol = ProtocolGame::create();
        for (const RecordStreamSegment& segment : recordStreamSegments()) {
            Bytes bytes;
            segment.write(bytes);
            Part part{&segment, bytes.data(), InputMessage::create()};
            part.message->setBuffer(part.bytes);
            m_parts.push_back(std::move(part));
            m_label += (m_label.empty() ? "" : " ") + segment.opcodes;
        }
        // A stream the parse does not read to its end would measure a failure path.
        for (const Part& part : m_parts) {
            parse(part);
            if (part.message->getUnreadSize() != 0)
                throw std::runtime_error("the records " + part.segment->opcodes + " stopped with " +
                                         std::to_string(part.message->getUnreadSize()) + " bytes unread");
        }
    }

    const std::string& label() const { return m_label; }

    void parse()
    {
        for (const Part& part : m_parts)
            parse(part);
    }

    size_t reference()
    {
        size_t kept = 0;
        for (const Part& part : m_parts) {
            ReferenceReader reader(part.bytes);
            kept += part.segment->reference(reader);
            if (!reader.atEnd())
                throw std::runtime_error("the reference of " + part.segment->opcodes + " left bytes unread");
        }
        return kept;
    }

private:
    struct Part
    {
        const RecordStreamSegment* segment;
        std::string bytes;
        InputMessagePtr message;
    };

    void parse(const Part& part)
    {
        for (const Vtr::GameFeature feature : part.segment->features)
            g_game.enableFeature(feature);
        part.message->setReadPos(part.message->getHeaderPos());
        m_protocol->parseMessage(part.message);
        for (const Vtr::GameFeature feature : part.segment->features)
            g_game.disableFeature(feature);
    }

    // The map benchmarks, registered first, run at the bench world's version in a game their map parse
    // started; the stream ends that game to switch versions once, when it is first used, and plays with a
    // fresh local player.
    static void useStreamVersion()
    {
        g_game.processDisconnect();
        g_game.setClientVersion(RecordStreamVersion);
        g_game.setProtocolVersion(RecordStreamVersion);
        auto player = LocalPlayer::create();
        player->setName("Bench");
        g_game.setLocalPlayer(player);
    }

    ProtocolGamePtr m_protocol;
    std::vector<Part> m_parts;
    std::string m_label;
};

RecordStream& recordStream()
{
    static RecordStream instance;
    return instance;
}

void BM_ParseRecordStream(benchmark::State& state)
{
    RecordStream& stream = recordStream();
    bench::runAgainstReference(state, [&] { stream.parse(); }, [&] { benchmark::DoNotOptimize(stream.reference()); });
    state.SetLabel(stream.label());
}
BENCHMARK(BM_ParseRecordStream)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReferenceRecordStream(benchmark::State& state)
{
    RecordStream& stream = recordStream();
    for (auto _ : state)
        benchmark::DoNotOptimize(stream.reference());
    state.SetLabel(stream.label());
}
BENCHMARK(BM_ReferenceRecordStream)->Unit(benchmark::kMicrosecond);

} // namespace
