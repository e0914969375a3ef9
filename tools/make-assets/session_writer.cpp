/*
 * Builds a one-minute recorded session for client version 1098 from the manifest's 1098 thing set.
 * It produces text lines of "< ms hex" and a JSON description of the squares the checks look at.
 * writeSession picks the set, checks its features and builds a Scene; each add function then
 * appends encoded server records with their times to one Timeline, and MapWriter encodes the first
 * map. Timeline::text sorts the records by time and keeps the order of records added at the same
 * time, so addStart must run first for the login record to lead. Creature 0 is the local player,
 * creature 1 the stepper, and creature 2 gets a light.
 */
#include "session_writer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "byte_writer.h"
#include "session_scene.h"

namespace {

constexpr int SessionVersion = 1098;
// Session length in milliseconds. Walk steps are written up to and including this time; talks and
// effects only strictly before it.
constexpr int SessionMs = 60000;

// Server records of client version 1098.
constexpr uint8_t RecordLogin = 0x17;
constexpr uint8_t RecordEnterGame = 0x0F;
constexpr uint8_t RecordAwareRange = 0x33;
constexpr uint8_t RecordMapDescription = 0x64;
constexpr uint8_t RecordCreatureMove = 0x6D;
constexpr uint8_t RecordWorldLight = 0x82;
constexpr uint8_t RecordMagicEffect = 0x83;
constexpr uint8_t RecordAnimatedText = 0x84;
constexpr uint8_t RecordMissile = 0x85;
constexpr uint8_t RecordCreatureLight = 0x8D;
constexpr uint8_t RecordTalk = 0xAA;
constexpr uint8_t RecordTextMessage = 0xB4;

constexpr uint16_t UnknownCreature = 0x61;
// A mapped thing given by its creature id.
constexpr uint16_t CreatureById = 0xFFFF;
// A u16 of 0xFF00 or more ends a tile, and its low byte counts the empty squares skipped after it,
// which is why MaxSkip is 255.
constexpr uint16_t TileEnd = 0xFF00;
constexpr int MaxSkip = 255;
// Aware area of 18 by 14 squares, sent in the aware-range record and walked by MapWriter; the
// centre sits 8 columns from the left edge and 6 rows from the top.
constexpr uint8_t AwareWidth = 18;
constexpr uint8_t AwareHeight = 14;
constexpr int AwareLeft = 8;
constexpr int AwareTop = 6;
constexpr int SeaFloor = 7;

// Message modes as protocol 1098 writes them: say 1 (wire 1); game 18 (wire 19), login 16 (wire 17); the
// healed value 23 (wire 25) carries a position and a number shown on the map.
constexpr uint8_t WireSay = 1;
constexpr uint8_t WireGame = 19;
constexpr uint8_t WireLogin = 17;
constexpr uint8_t WireHealed = 25;

constexpr uint8_t FullLight = 255;
constexpr uint8_t WhiteLight = 215;

struct Packet
{
    int ms;
    std::string bytes;
};

void position(ByteWriter& out, const SquarePos& square)
{
    out.u16(static_cast<uint32_t>(square.x));
    out.u16(static_cast<uint32_t>(square.y));
    out.u8(static_cast<uint32_t>(square.z));
}

// Writes a creature as a full record tagged UnknownCreature. It takes the id, type, name,
// direction, look type and speed from the scene, and every other field is a fixed value.
void creatureRecord(ByteWriter& out, const SceneCreature& creature)
{
    out.u16(UnknownCreature);
    out.u32(0);
    out.u32(creature.id);
    out.u8(creature.type);
    out.str(creature.name);
    out.u8(100);
    out.u8(creature.direction);
    // Look type (u8 without the wide look types), head, body, legs, feet.
    out.u8(creature.lookType);
    for (const uint32_t colour : {78u, 69u, 58u, 76u})
        out.u8(colour);
    out.u8(0);
    out.u8(WhiteLight);
    out.u16(creature.speed);
    out.u8(0);
    out.u8(0);
    // Unpassable.
    out.u8(1);
}

// Items go out as their u16 id, and counted ones add a count byte of 1.
void itemRecord(ByteWriter& out, const SceneItem& item)
{
    out.u16(item.id);
    if (item.counted)
        out.u8(1);
}

// Encodes the map description record of the first screen from the scene's squares and the
// creatures' start squares; it holds a reference, so the scene must outlive it.
class MapWriter
{
public:
    explicit MapWriter(const Scene& scene) : m_scene(scene) {}

    // The whole aware area, floors 7 to 0, skip counts carried from floor to floor.
    std::string fullMap()
    {
        ByteWriter out;
        out.u8(RecordMapDescription);
        position(out, m_scene.centre);
        std::vector<SquarePos> order;
        // Floors run from 7 down to 0, and each floor above the centre's is shifted one square
        // right and down per floor: with the centre on floor 7, floor 6 is offset by 1 and floor 0
        // by 7. Squares are listed with x outer and y inner, the order the skip counts refer to.
        for (int z = SeaFloor; z >= 0; --z) {
            const int offset = m_scene.centre.z - z;
            for (int nx = 0; nx < AwareWidth; ++nx) {
                for (int ny = 0; ny < AwareHeight; ++ny)
                    order.push_back({m_scene.centre.x - AwareLeft + nx + offset, m_scene.centre.y - AwareTop + ny + offset, z});
            }
        }
        // Writes a tile, then skips the empty squares that follow it in the list, so skip counts
        // run on from one floor into the next. Example: a tile followed by three empty squares and
        // then a filled one ends with 0xFF03, and i advances by four. After 255 skips the next
        // square is written even if it is empty. The first square is always written.
        for (size_t i = 0; i < order.size();) {
            writeTile(out, order[i]);
            int skip = 0;
            while (skip < MaxSkip && i + 1 + skip < order.size() && isEmpty(order[i + 1 + skip]))
                ++skip;
            out.u16(TileEnd | static_cast<uint32_t>(skip));
            i += 1 + skip;
        }
        return out.data();
    }

private:
    // A square is empty only when the scene has no item entry for it and no creature starts on it;
    // a square present in the map with an empty list still counts as filled.
    bool isEmpty(const SquarePos& square) const
    {
        if (m_scene.squares.count(square))
            return false;
        return std::none_of(m_scene.creatures.begin(), m_scene.creatures.end(),
                            [&](const SceneCreature& c) { return c.start == square; });
    }

    // Things go out in this order: items marked belowCreatures, then the creatures starting on the
    // square, then the other items. A square with no entry uses an empty list.
    void writeTile(ByteWriter& out, const SquarePos& square)
    {
        const auto found = m_scene.squares.find(square);
        const std::vector<SceneItem> none;
        const auto& items = found == m_scene.squares.end() ? none : found->second;
        for (const SceneItem& item : items) {
            if (item.belowCreatures)
                itemRecord(out, item);
        }
        for (const SceneCreature& creature : m_scene.creatures) {
            if (creature.start == square)
                creatureRecord(out, creature);
        }
        for (const SceneItem& item : items) {
            if (!item.belowCreatures)
                itemRecord(out, item);
        }
    }

    const Scene& m_scene;
};

class Timeline
{
public:
    void add(int ms, const ByteWriter& record) { m_packets.push_back({ms, record.data()}); }

    std::string text()
    {
        // stable_sort keeps same-time records in the order they were added, so the five start
        // records at time 0 stay in login order.
        std::stable_sort(m_packets.begin(), m_packets.end(), [](const Packet& a, const Packet& b) { return a.ms < b.ms; });
        std::string out;
        for (const Packet& packet : m_packets) {
            // Each record becomes one line: "<", the time, a space, and its bytes as two
            // lower-case hex digits each.
            out += "< " + std::to_string(packet.ms) + " ";
            for (const char c : packet.bytes) {
                char hex[3];
                std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(c));
                out += hex;
            }
            out += "\n";
        }
        return out;
    }

private:
    std::vector<Packet> m_packets;
};

// Writes the start records at time 0 in this order: login with the first creature's id, enter
// game, aware range, full world light, and the full map.
void addStart(Timeline& timeline, const Scene& scene)
{
    ByteWriter login;
    login.u8(RecordLogin);
    login.u32(scene.creatures.front().id);
    // Server beat, bug reports allowed, and the two bytes of versions 1054 and 1058.
    login.u16(50);
    login.u8(1);
    login.u8(0);
    login.u8(0);
    timeline.add(0, login);
    ByteWriter enter;
    enter.u8(RecordEnterGame);
    timeline.add(0, enter);
    ByteWriter range;
    range.u8(RecordAwareRange);
    range.u8(AwareWidth);
    range.u8(AwareHeight);
    timeline.add(0, range);
    ByteWriter light;
    light.u8(RecordWorldLight);
    light.u8(FullLight);
    light.u8(WhiteLight);
    timeline.add(0, light);
    ByteWriter map;
    // fullMap already begins with the map description record byte, so its bytes are copied
    // unchanged.
    map.raw(MapWriter(scene).fullMap());
    timeline.add(0, map);
}

// A creature with a loop steps to loop[0] at firstStepMs, then takes step k at loopStartMs + (k -
// 1) * periodMs to loop[k % loop size]. Example: with loopStartMs 5000, periodMs 1000 and four
// loop squares, step 3 lands on loop[3] at 7000 and step 4 on loop[0] at 8000.
void addWalks(Timeline& timeline, const Scene& scene)
{
    for (const SceneCreature& creature : scene.creatures) {
        if (creature.loop.empty())
            continue;
        for (int step = 0;; ++step) {
            const int ms = step == 0 ? creature.firstStepMs : creature.loopStartMs + (step - 1) * creature.periodMs;
            if (ms > SessionMs)
                break;
            ByteWriter move;
            move.u8(RecordCreatureMove);
            move.u16(CreatureById);
            move.u32(creature.id);
            position(move, creature.loop[static_cast<size_t>(step) % creature.loop.size()]);
            timeline.add(ms, move);
        }
    }
}

// Where a walking creature stands at a time of the session.
SquarePos squareAt(const SceneCreature& creature, int ms)
{
    if (creature.loop.empty() || ms < creature.firstStepMs)
        return creature.start;
    // From loopStartMs on, steps counts the steps taken, matching addWalks. At 7500 with
    // loopStartMs 5000 and periodMs 1000, steps is 4 and the square is loop[3], reached at 7000.
    const int steps = ms < creature.loopStartMs ? 1 : 2 + (ms - creature.loopStartMs) / creature.periodMs;
    return creature.loop[static_cast<size_t>(steps - 1) % creature.loop.size()];
}

void addTexts(Timeline& timeline, const Scene& scene)
{
    const auto textMessage = [&](int ms, uint8_t wire, const std::string& text) {
        ByteWriter out;
        out.u8(RecordTextMessage);
        out.u8(wire);
        out.str(text);
        timeline.add(ms, out);
    };
    textMessage(300, WireLogin, "Welcome to the sample session.");
    textMessage(20000, WireGame, "The creatures walk their rounds.");
    textMessage(45000, WireGame, "Dusk falls.");

    // The healed message and the animated texts sit on the player's start square, whatever time
    // they are shown.
    const SceneCreature& player = scene.creatures.front();
    ByteWriter healed;
    healed.u8(RecordTextMessage);
    healed.u8(WireHealed);
    position(healed, player.start);
    healed.u32(25);
    healed.u8(30);
    healed.str("You were healed for 25 hitpoints.");
    timeline.add(12000, healed);

    // A talk is written every 9000 ms from 7000: 7000, 16000, 25000, 34000, 43000 and 52000, six
    // in all. Speakers cycle through creatures 1 to size - 1, so the scene needs at least two
    // creatures. Each speaker talks from the square squareAt gives for that time.
    for (int ms = 7000, turn = 0; ms < SessionMs; ms += 9000, ++turn) {
        const SceneCreature& speaker = scene.creatures[1 + static_cast<size_t>(turn) % (scene.creatures.size() - 1)];
        ByteWriter talk;
        talk.u8(RecordTalk);
        talk.str(speaker.name);
        talk.u8(WireSay);
        position(talk, squareAt(speaker, ms));
        talk.str(turn % 2 == 0 ? "Hello there!" : "Nice weather today.");
        timeline.add(ms, talk);
    }
    for (const int ms : {8000, 26000}) {
        ByteWriter text;
        text.u8(RecordAnimatedText);
        position(text, player.start);
        text.u8(180);
        text.str(ms == 8000 ? "Hi!" : "Level up");
        timeline.add(ms, text);
    }
}

// Every 2000 ms from 8000 to 58000, a magic effect appears on one of four fixed floor-7 spots.
// 1000 ms later a missile flies between the other two spots chosen for that turn. Effect and
// missile ids cycle from 1 up to the scene's counts, which must be above zero.
void addEffectsAndLight(Timeline& timeline, const Scene& scene)
{
    const SquarePos& c = scene.centre;
    const SquarePos spots[] = {{c.x - 4, c.y + 1, 7}, {c.x + 1, c.y - 3, 7}, {c.x + 6, c.y + 3, 7}, {c.x - 3, c.y + 3, 7}};
    int turn = 0;
    for (int ms = 8000; ms < SessionMs; ms += 2000, ++turn) {
        ByteWriter effect;
        effect.u8(RecordMagicEffect);
        position(effect, spots[turn % 4]);
        effect.u8(1 + static_cast<uint32_t>(turn % scene.effectCount));
        timeline.add(ms, effect);

        ByteWriter missile;
        missile.u8(RecordMissile);
        position(missile, spots[(turn + 1) % 4]);
        position(missile, spots[(turn + 3) % 4]);
        missile.u8(1 + static_cast<uint32_t>(turn % scene.missileCount));
        timeline.add(ms + 1000, missile);
    }

    // Creature 2 gets a light at 10000, so the scene needs at least three creatures. At 45000 the
    // world light drops to 120, together with the "Dusk falls." message.
    ByteWriter glow;
    glow.u8(RecordCreatureLight);
    glow.u32(scene.creatures[2].id);
    glow.u8(4);
    glow.u8(WhiteLight);
    timeline.add(10000, glow);
    ByteWriter dusk;
    dusk.u8(RecordWorldLight);
    dusk.u8(120);
    dusk.u8(WhiteLight);
    timeline.add(45000, dusk);
}

nlohmann::ordered_json squareJson(const SquarePos& square) { return {square.x, square.y, square.z}; }

// The records are written for these game features only: they change the thing files, not the records.
void requireFileFeaturesOnly(const nlohmann::json& set)
{
    // Any feature of the set outside this list stops the writer with an error that names the
    // feature as JSON.
    static constexpr int FileFeatures[] = {18, 56, 59, 71, 116};
    for (const nlohmann::json& feature : set.at("features")) {
        if (std::find(std::begin(FileFeatures), std::end(FileFeatures), feature.get<int>()) == std::end(FileFeatures))
            throw std::runtime_error("the 1098 set is written for game feature " + feature.dump() +
                                     ", whose record layouts the session writer does not know");
    }
}

} // namespace

// If several sets have version 1098, the last one in "sets" is used.
SessionFiles writeSession(const nlohmann::json& manifest)
{
    const nlohmann::json* set = nullptr;
    for (const nlohmann::json& candidate : manifest.at("sets")) {
        if (candidate.at("version") == SessionVersion)
            set = &candidate;
    }
    if (!set)
        throw std::runtime_error("the manifest has no thing set of client version 1098");
    requireFileFeaturesOnly(*set);
    const Scene scene = makeScene(*set);

    Timeline timeline;
    addStart(timeline, scene);
    addWalks(timeline, scene);
    addTexts(timeline, scene);
    addEffectsAndLight(timeline, scene);

    // The description reports creature 1 as the stepper: its start, loop[0] as its first target,
    // and the times of its first two steps, so this creature must have a loop.
    const SceneCreature& stepper = scene.creatures[1];
    SessionFiles files;
    files.record = timeline.text();
    files.description = {
        {"version", SessionVersion},
        {"features", set->at("features")},
        {"durationMs", SessionMs},
        {"centre", squareJson(scene.centre)},
        {"localPlayer", {{"id", scene.creatures.front().id}, {"name", scene.creatures.front().name}}},
        {"plainGround", {{"square", squareJson(scene.plainGroundSquare)}, {"sprite", scene.plainGroundSprite}}},
        {"emptySquare", squareJson(scene.emptySquare)},
        {"upperItem", {{"square", squareJson(scene.upperItemSquare)}, {"sprite", scene.upperItemSprite}}},
        {"stepper",
         {{"id", stepper.id},
          {"from", squareJson(stepper.start)},
          {"to", squareJson(stepper.loop.front())},
          {"stepMs", stepper.firstStepMs},
          {"nextStepMs", stepper.loopStartMs},
          {"northSprite", scene.stepperNorthSprite}}},
    };
    nlohmann::ordered_json walkers = nlohmann::ordered_json::array();
    for (const SceneCreature& creature : scene.creatures) {
        if (!creature.loop.empty())
            walkers.push_back({{"id", creature.id}, {"start", squareJson(creature.start)}, {"firstStepMs", creature.firstStepMs}});
    }
    files.description["walkers"] = walkers;
    // shownSquares maps each kind name in the scene to its square as [x, y, z].
    nlohmann::ordered_json shown = nlohmann::ordered_json::object();
    for (const auto& [kind, square] : scene.shownSquares)
        shown[kind] = squareJson(square);
    files.description["shownSquares"] = shown;
    return files;
}
