// Runs the case tables of cases/*.lua: one test per case, named by file and case. A server case is fed as one message
// (its record, then the bytes it leaves for the next one) and then cut at each byte of its record (after the case's
// "before" records, which set the world up): a cut record takes the failure path, fires no event and crashes nothing.
// The world: the records fixture's map with grounds around the centre, ten effect and five missile types, monster
// 0x40000001 at the centre, paperdolls 1 (priority 2, colours 1 2 3 4) and 2 (priority 3) and attached effect 1
// registered.
#include "classified_items.h"
// The world: the records fixture's map with grounds around the centre, a stackable item 106, ten effect and five
// missile types, monster 0x40000001 at the centre, paperdolls 1 (priority 2, colours 1 2 3 4) and 2 (priority 3) and
// attached effect 1 registered. The local player's callbacks named by a case's "playerEvents" join its events.
#include "protocol_cases.h"
#include "world_records_fixture.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "client/map/attached_effect_manager.h"
#include "client/map/paperdoll_manager.h"
#include "core/clock.h"
#include "lua/lua_value_casts.h"

namespace {

constexpr uint32_t CaseMonsterId = 0x40000001;
// The one stackable item of the cases' dat: its count shows in an Item(id, count) expectation.
constexpr uint16_t CaseStackable = LastRecordItem + 1;
constexpr int GroundRadius = 3;
constexpr uint8_t MaxCaseFloor = 15;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string at(const Position& position)
{
    return fmt::format("{},{},{}", position.x, position.y, position.z);
}

} // namespace

class ProtocolCaseTest : public WorldRecordsTest, public testing::WithParamInterface<ProtocolCase>
{
protected:
    void SetUp() override
    {
        WorldRecordsTest::SetUp();
        loadCaseDat();
        g_lua.registerClass<Paperdoll>();
        g_lua.bindClassMemberFunction<InputMessage>("getUnreadSize", &InputMessage::getUnreadSize);
        g_lua.bindClassMemberFunction<InputMessage>("skipBytes", &InputMessage::skipBytes);
        // Item arguments compare by id and count.
        g_lua.bindClassMemberFunction<Item>("getId", &Item::getId);
        g_lua.bindClassMemberFunction<Item>("getCount", &Item::getCount);
        for (int dx = -GroundRadius; dx <= GroundRadius; ++dx) {
            for (int dy = -GroundRadius; dy <= GroundRadius; ++dy)
                g_map.addThing(Item::create(Ground), Position(Center.x + dx, Center.y + dy, Center.z), -1);
        }
        knownCreature(CaseMonsterId, Center);
        const PaperdollPtr first = g_paperdolls.registerPaperdoll(1, 1);
        first->setPriority(2);
        first->setHeadColor(1);
        first->setBodyColor(2);
        first->setLegsColor(3);
        first->setFeetColor(4);
        g_paperdolls.registerPaperdoll(2, 1)->setPriority(3);
        g_attachedEffects.registerByThing(1, "spark", 1, ThingCategoryEffect);

        const ProtocolCase& which = GetParam();
        const auto path =
            std::filesystem::path(MORLIXA_SOURCE_DIR) / "tests/client/protocol/cases" / (which.file + ".lua");
        g_lua.loadBuffer(ProtocolCasePrelude, "=prelude");
        g_lua.safeCall(0, 0);
        g_lua.loadBuffer(readFile(path), "@" + path.string());
        g_lua.safeCall(0, 1);
        g_lua.setGlobal("caseFile");
        runLua(fmt::format("theCase = caseFile.{}[{}] recordAllGameEvents()", which.kind, which.index));
        applyBracket();
        // Item types the case lists under "classified" carry tiers.
        for (int i = 1, count = evalLua<int>("#(theCase.classified or {})"); i <= count; ++i)
            classifyItemType(static_cast<uint16_t>(evalLua<int>(fmt::format("theCase.classified[{}]", i))));
        // The game starts at the first record above the login range: before the case, so its events are the record's
        // own.
        feedRaw("\x9A");
        runLua("recordAllGameEvents()");
        // The local player's callbacks that the case names ("playerEvents") join the events as "player.<name>".
        g_lua.pushObject(player);
        g_lua.setGlobal("casePlayer");
        runLua(R"(
            for _, name in ipairs(theCase.playerEvents or {}) do
                casePlayer[name] = function(self, ...)
                    local event = { 'player.' .. name }
                    for i = 1, select('#', ...) do event[i + 1] = select(i, ...) end
                    table.insert(caseEvents, event)
                end
            end)");
    }

    void TearDown() override
    {
        g_paperdolls.clear();
        g_attachedEffects.clear();
        g_game.processDisconnect();
        g_game.setProtocolVersion(0);
        WorldRecordsTest::TearDown();
    }

    void applyBracket()
    {
        const int protocolVersion = evalLua<int>("theCase.protocol or 1098");
        // Brackets past the fixture's last supported version raise it for the case (the version guard restores it).
        const auto highest = static_cast<uint16_t>(std::max(protocolVersion, evalLua<int>("theCase.client or 0")));
        if (highest > g_gameConfig.getLastSupportedVersion())
            g_gameConfig.setLastSupportedVersion(highest);
        g_game.setClientVersion(static_cast<uint16_t>(evalLua<int>("theCase.client or theCase.protocol or 1098")));
        const int clientVersion = evalLua<int>("theCase.client or theCase.protocol or 1098");
        // The records fixture's guard restores the limit.
        const int lastVersion = std::max(protocolVersion, clientVersion);
        if (lastVersion > g_gameConfig.getLastSupportedVersion())
            g_gameConfig.setLastSupportedVersion(static_cast<uint16_t>(lastVersion));
        g_game.setClientVersion(static_cast<uint16_t>(clientVersion));
        g_game.setProtocolVersion(static_cast<uint16_t>(protocolVersion));
        const int count = evalLua<int>("#(theCase.features or {})");
        for (int i = 1; i <= count; ++i)
            g_game.enableFeature(static_cast<Vtr::GameFeature>(evalLua<int>(fmt::format("theCase.features[{}]", i))));
    }

    std::string luaText(const std::string& expression) { return evalLua<std::string>(expression); }

    void feedRaw(const std::string& raw)
    {
        auto msg = InputMessage::create();
        msg->setBuffer(raw);
        protocol->parseMessage(msg);
    }

    // What the world shows, as Lua lists of short texts, in the global `caseWorld`.
    void snapshotWorld()
    {
        std::string lua = "caseWorld = { effects = {";
        for (const TilePtr& tile : g_map.getTiles(-1)) {
            for (const EffectPtr& effect : tile->getEffects())
                lua += fmt::format("'{} {}', ", effect->getId(), at(tile->getPosition()));
        }
        lua += "}, missiles = {";
        const int spriteSize = std::max<int>(g_gameConfig.getSpriteSize(), 1);
        for (uint8_t z = 0; z <= MaxCaseFloor; ++z) {
            for (const MissilePtr& missile : g_map.getFloorMissiles(z)) {
                const Position from = missile->getPosition();
                const Position to(from.x + missile->getDelta().x / spriteSize,
                                  from.y + missile->getDelta().y / spriteSize, from.z);
                lua += fmt::format("'{} {} -> {}', ", missile->getId(), at(from), at(to));
            }
        }
        lua += "}, paperdolls = {";
        const CreaturePtr monster = g_map.getCreatureById(CaseMonsterId);
        for (const PaperdollPtr& doll : monster->getPaperdolls()) {
            lua += fmt::format("'{} p{} {} {} {} {}', ", doll->getId(), doll->getPriority(), doll->getHeadColor(),
                               doll->getBodyColor(), doll->getLegsColor(), doll->getFeetColor());
        }
        lua += "}, attached = {";
        for (const AttachedEffectPtr& effect : monster->getAttachedEffects())
            lua += fmt::format("{}, ", effect->getId());
        lua += "} }";
        runLua(lua);
    }

    // The fixture's items (all plain but the ground) and the stackable 106, with two creatures, ten effects and
    // five missiles.
    void loadCaseDat()
    {
        Bytes dat;
        dat.u32(0x00120034).u16(CaseStackable).u16(2).u16(10).u16(5);
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(150));
        for (int id = Ground + 1; id <= LastRecordItem; ++id)
            plainEntry(dat, Bytes());
        plainEntry(dat, Bytes().u8(ThingAttrStackable));
        for (int i = 0; i < 2 + 10 + 5; ++i)
            plainEntry(dat, Bytes());
        dir.write("things.dat", dat.data());
        g_things.resetThingTypes();
        ASSERT_TRUE(g_things.loadDat("/things"));
    }

    int parseFailures() const { return loggedCount("ProtocolGame parse message exception"); }
};

TEST_P(ProtocolCaseTest, Runs)
{

    // The clock reads "beforeMillis" for the records before the case and "millis" for its record.
    const int64_t savedMicros = g_clock.micros();
    g_clock.setMicros(evalLua<int64_t>("theCase.beforeMillis or 0") * 1000);
    // Records that set the world up for the case.
    feedRaw(luaText("hexBytes(theCase.before)"));
    g_clock.setMicros(evalLua<int64_t>("theCase.millis or 1000000") * 1000);
    ASSERT_EQ(parseFailures(), 0) << "the records before the case failed";
    const std::string record = luaText("hexBytes(theCase.bytes)");
    const std::string left = luaText("hexBytes(theCase.left)");
    push_luavalue(protocol);
    g_lua.setGlobal("protocol");
    // The record's parser runs; the first record after it is only measured.
    const char* const measureNextRecord = R"(
        hookCalls, nextUnread = 0, nil
        protocol.onOpcode = function(self, opcode, msg)
            hookCalls = hookCalls + 1
            if hookCalls == 1 then return false end
            nextUnread = msg:getUnreadSize() + 1
            msg:skipBytes(nextUnread - 1)
            return true
        end)";
    runLua(measureNextRecord);
    feedRaw(record + left);
    g_clock.setMicros(savedMicros);

    // A case marked "fails" is a whole record the parser must refuse.
    if (evalLua<bool>("theCase.fails == true")) {
        EXPECT_EQ(parseFailures(), 1) << "the record did not fail";
    } else {
        EXPECT_EQ(parseFailures(), 0) << "the record failed";
        // A record that ends its message ("endsMessage") leaves nothing for the next record to read.
        const size_t expectedNext = evalLua<bool>("theCase.endsMessage == true") ? 0 : left.size();
        EXPECT_EQ(luaText("tostring(nextUnread or 0)"), std::to_string(expectedNext))
            << "the record left other bytes for the next one";
    }
    EXPECT_EQ(luaText("caseDiff(theCase.events or {}, caseEvents, 'events') or ''"), "");
    snapshotWorld();
    EXPECT_EQ(luaText("caseDiff(theCase.world or {}, (function() local w = {} for k in "
                      "pairs(theCase.world or {}) "
                      "do w[k] = caseWorld[k] end return w end)(), 'world') or ''"),
              "");
    const int logCount = evalLua<int>("#(theCase.logs or {})");
    for (int i = 1; i <= logCount; ++i) {
        const std::string text = luaText(fmt::format("theCase.logs[{}]", i));
        EXPECT_TRUE(logged(text)) << "not logged: " << text;
    }

    runLua("protocol.onOpcode = nil");
    for (size_t cut = 1; cut < record.size(); ++cut) {
        runLua("recordAllGameEvents()");
        const int failuresBefore = parseFailures();
        feedRaw(record.substr(0, cut));
        EXPECT_EQ(parseFailures(), failuresBefore + 1) << "cut at byte " << cut << " did not fail";
        EXPECT_EQ(luaText("caseDiff({}, caseEvents, 'events') or ''"), "") << "cut at byte " << cut;
    }

    // With no g_game handler a record may skip building what only a handler would see, yet it reads the same
    // bytes and fails at the same cuts.
    runLua("g_game = nil");
    for (size_t cut = 1; cut < record.size(); ++cut) {
        const int failuresBefore = parseFailures();
        feedRaw(record.substr(0, cut));
        EXPECT_EQ(parseFailures(), failuresBefore + 1) << "without handlers, cut at byte " << cut << " did not fail";
    }
    if (!evalLua<bool>("theCase.fails == true") && !evalLua<bool>("theCase.endsMessage == true")) {
        runLua(measureNextRecord);
        const int failuresBefore = parseFailures();
        feedRaw(record + left);
        EXPECT_EQ(parseFailures(), failuresBefore) << "without handlers the record failed";
        EXPECT_EQ(luaText("tostring(nextUnread or 0)"), std::to_string(left.size()))
            << "without handlers the record left other bytes for the next one";
        runLua("protocol.onOpcode = nil");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolCaseTest, testing::ValuesIn(loadProtocolCases("server")),
                         [](const testing::TestParamInfo<ProtocolCase>& info) {
                             std::string name = info.param.file + "_" + info.param.name;
                             std::ranges::replace_if(
                                 name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });
