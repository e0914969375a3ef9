/*
 * Builds the sample session's world from one set's manifest entry. TypeChooser splits the set's
 * types into items (category 0) and creatures (category 1) and hands out item types that pass a
 * test. It records the ids it hands out so one type does not fill two roles. makeScene picks a
 * plain ground, three more grounds and a roof, a wall, a lamp in art sets and three plain items,
 * then a stepping creature and three other creatures. It lays grounds over an 18 x 14 floor with a
 * pond, a walled house and a path, adds the house's upper floor and the items, and records the
 * squares and sprites the pixel test checks. A missing kind throws runtime_error naming it.
 */
#include "session_scene.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "item_attributes.h"
#include "sprite_rule.h"

namespace {

using Json = nlohmann::json;

// The stepping creature's type has one idle phase and the three moving ones.
constexpr int StepperPhases = 4;

const SquarePos Centre{1000, 1000, 7};

// Linear search through the type's list of attribute numbers; .at throws when the type has no
// "attributes".
bool hasAttribute(const Json& type, int attr)
{
    const Json& attributes = type.at("attributes");
    return std::find(attributes.begin(), attributes.end(), attr) != attributes.end();
}

// These four attributes decide SceneItem::counted, which puts a count byte in the type's record.
bool isCounted(const Json& type)
{
    return hasAttribute(type, AttrStackable) || hasAttribute(type, AttrFluidContainer) ||
           hasAttribute(type, AttrSplash) || hasAttribute(type, AttrChargeable);
}

// Rejects sprite 0, ids beyond the set's regular sprite count, and every id that is a multiple of
// EmptySpriteEvery.
bool drawable(uint32_t sprite, uint32_t regular) { return sprite != 0 && sprite <= regular && sprite % EmptySpriteEvery != 0; }

// One square of its own: it never draws over a neighbour, whatever its patterns.
bool fitsOneSquare(const Json& type)
{
    return type.at("width") == 1 && type.at("height") == 1 && type.at("displacement").at("x") == 0 &&
           type.at("displacement").at("y") == 0 && type.at("elevation") == 0;
}

// One sprite whatever the position, the time or the colours: its pixels follow from the sprite rule alone.
bool singleSprite(const Json& type, uint32_t regular)
{
    return fitsOneSquare(type) && type.at("layers") == 1 && type.at("patternX") == 1 && type.at("patternY") == 1 &&
           type.at("patternZ") == 1 && type.at("animationPhases") == 1 && !type.at("sprites").empty() &&
           drawable(type.at("sprites")[0].get<uint32_t>(), regular);
}

class TypeChooser
{
public:
    // Keeps pointers into set, so the JSON must stay alive and unchanged while the chooser is
    // used. Types of other categories are ignored.
    explicit TypeChooser(const Json& set) : m_regular(set.at("sprites").at("regular").get<uint32_t>())
    {
        for (const Json& type : set.at("types")) {
            if (type.at("category") == 0)
                m_items.push_back(&type);
            else if (type.at("category") == 1)
                m_creatures.push_back(&type);
        }
    }

    template <typename Test>
    std::vector<const Json*> items(Test test, size_t most) const
    {
        std::vector<const Json*> found;
        for (const Json* type : m_items) {
            if (found.size() < most && !taken(*type) && test(*type))
                found.push_back(type);
        }
        return found;
    }

    template <typename Test>
    const Json& item(Test test, const char* what)
    {
        const auto found = items(test, 1);
        if (found.empty())
            throw std::runtime_error(std::string("the 1098 set has no ") + what);
        take(*found.front());
        return *found.front();
    }

    // m_taken is searched linearly, which is enough for the handful of types one scene uses.
    void take(const Json& type) { m_taken.push_back(type.at("id").get<uint32_t>()); }
    bool taken(const Json& type) const
    {
        return std::find(m_taken.begin(), m_taken.end(), type.at("id").get<uint32_t>()) != m_taken.end();
    }

    const std::vector<const Json*>& creatures() const { return m_creatures; }
    uint32_t regular() const { return m_regular; }

private:
    uint32_t m_regular;
    std::vector<const Json*> m_items;
    std::vector<const Json*> m_creatures;
    std::vector<uint32_t> m_taken;
};

SceneItem sceneItem(const Json& type, bool belowCreatures)
{
    return {type.at("id").get<uint16_t>(), isCounted(type), belowCreatures};
}

uint32_t firstSprite(const Json& type) { return type.at("sprites")[0].get<uint32_t>(); }

} // namespace

Scene makeScene(const Json& set)
{
    TypeChooser chooser(set);
    const uint32_t regular = chooser.regular();
    // A set drawn with the sample's art names what each type shows: the scene picks its grounds by that.
    const Json& types = set.at("types");
    // The set counts as art when any type has an "art" member.
    const bool art = std::any_of(types.begin(), types.end(), [](const Json& t) { return t.contains("art"); });
    // A type without "art" gets the empty default, which never equals a kind name.
    const auto shows = [](const Json& t, const char* kind) { return t.value("art", "") == kind; };
    const auto plainFloor = [](const Json& t) {
        return hasAttribute(t, AttrGround) && !hasAttribute(t, AttrOnBottom) && !isCounted(t) && fitsOneSquare(t);
    };

    // With art this is grass; otherwise any uncounted ground of a single drawable sprite, so the
    // test can predict its pixels from plainGroundSprite.
    const Json& plainGround = chooser.item(
        [&](const Json& t) {
            if (art)
                return plainFloor(t) && shows(t, "grass");
            return hasAttribute(t, AttrGround) && !isCounted(t) && singleSprite(t, regular);
        },
        "ground of a single sprite");
    // The pond, the house's floor and the path; the roof is the house's floor above.
    std::vector<const Json*> grounds;
    const Json* roof = nullptr;
    // The order matters: grounds[0] becomes the pond, grounds[1] the house's floor and grounds[2]
    // the path. In art sets these are water, stone and sand.
    if (art) {
        for (const char* kind : {"water", "stone", "sand"})
            grounds.push_back(&chooser.item([&](const Json& t) { return plainFloor(t) && shows(t, kind); }, kind));
        roof = &chooser.item([&](const Json& t) { return plainFloor(t) && shows(t, "roof"); }, "roof");
    } else {
        // Without art the roof reuses the pond's ground. The message counts plainGround as the
        // fourth ground.
        grounds = chooser.items(plainFloor, 3);
        if (grounds.size() < 3)
            throw std::runtime_error("the 1098 set has fewer than four grounds of one square");
        for (const Json* ground : grounds)
            chooser.take(*ground);
        roof = grounds[0];
    }
    const auto wallTest = [](const Json& t) {
        return hasAttribute(t, AttrOnBottom) && !hasAttribute(t, AttrGround) && !isCounted(t) && fitsOneSquare(t);
    };
    // A wall that also blocks walking is preferred. When there is none, any wall is taken; take()
    // then records it a second time, which changes nothing.
    const auto blocking = chooser.items([&](const Json& t) { return wallTest(t) && hasAttribute(t, AttrNotWalkable); }, 1);
    const Json& wall = blocking.empty() ? chooser.item(wallTest, "wall") : *blocking.front();
    chooser.take(wall);
    const Json* lamp = nullptr;
    if (art) {
        lamp = &chooser.item(
            [&](const Json& t) { return shows(t, "lamp") && !isCounted(t) && fitsOneSquare(t); }, "lamp");
    }
    // Items that are not ground, bottom or top, carry no count and show one drawable sprite. These
    // are not marked taken; no later choice needs them excluded.
    std::vector<const Json*> decor = chooser.items(
        [&](const Json& t) {
            return !hasAttribute(t, AttrGround) && !hasAttribute(t, AttrOnBottom) && !hasAttribute(t, AttrOnTop) &&
                   !isCounted(t) && singleSprite(t, regular);
        },
        3);
    if (decor.size() < 3)
        throw std::runtime_error("the 1098 set has fewer than three plain items");

    const Json* stepper = nullptr;
    std::vector<const Json*> looks;
    // The first creature with one layer, one square, patternY and patternZ of 1, StepperPhases
    // phases, no idle animator and a drawable first sprite becomes the stepper. Every other
    // creature with an id of 255 or less may serve as a look, because lookOf narrows ids to one
    // byte.
    for (const Json* type : chooser.creatures()) {
        const bool plainIdle = type->at("layers") == 1 && fitsOneSquare(*type) && type->at("patternY") == 1 &&
                               type->at("patternZ") == 1 && type->at("animationPhases") == StepperPhases &&
                               type->at("idleAnimator").is_null() && drawable(firstSprite(*type), regular);
        if (!stepper && plainIdle)
            stepper = type;
        else if (type->at("id").get<uint32_t>() <= 255)
            looks.push_back(type);
    }
    if (!stepper || looks.size() < 3)
        throw std::runtime_error("the 1098 set lacks a creature of one idle sprite or three other creatures");
    const auto lookOf = [](const Json* type) { return type->at("id").get<uint8_t>(); };

    Scene scene;
    scene.centre = Centre;
    scene.effectCount = set.at("counts").at("effects").get<uint16_t>();
    // At most 8 missiles are used; e.g. the 1098 set's 65535 becomes 8. The effect count is passed
    // on unchanged.
    scene.missileCount = static_cast<uint16_t>(std::min<uint32_t>(set.at("counts").at("missiles").get<uint32_t>(), 8));
    const int cx = Centre.x;
    const int cy = Centre.y;
    // This square gets no ground at all and becomes emptySquare.
    const SquarePos hole{cx + 3, cy + 3, 7};
    // The house covers x from cx - 6 to cx - 3 and y from cy - 4 to cy - 1. Its border squares are
    // walls, except the door at (cx - 3, cy - 2) on the east side.
    const auto inHouse = [&](int x, int y) { return x >= cx - 6 && x <= cx - 3 && y >= cy - 4 && y <= cy - 1; };
    const auto houseWall = [&](int x, int y) {
        const bool door = x == cx - 3 && y == cy - 2;
        return inHouse(x, y) && !door && (x == cx - 6 || x == cx - 3 || y == cy - 4 || y == cy - 1);
    };

    // The aware area of the sea floor: 18 x 14 squares from (x - 8, y - 6).
    for (int x = cx - 8; x <= cx + 9; ++x) {
        // The x range gives 18 columns and the y range 14 rows.
        for (int y = cy - 6; y <= cy + 7; ++y) {
            const SquarePos square{x, y, 7};
            if (square == hole)
                continue;
            const Json* ground = &plainGround;
            // The pond is 4 x 4 squares at the south-east. House squares without walls, the door
            // included, get the house floor. The path runs along row cy + 5 and stops at x = cx +
            // 3, before the pond starts at cx + 5.
            if (x >= cx + 5 && x <= cx + 8 && y >= cy + 3 && y <= cy + 6)
                ground = grounds[0];
            else if (inHouse(x, y) && !houseWall(x, y))
                ground = grounds[1];
            else if (y == cy + 5 && x >= cx - 7 && x <= cx + 3)
                ground = grounds[2];
            auto& things = scene.squares[square];
            // Ground is pushed before the wall, giving the stack order Scene::squares documents.
            things.push_back(sceneItem(*ground, true));
            if (houseWall(x, y))
                things.push_back(sceneItem(wall, true));
        }
    }
    // The house's upper floor over its inside, within the walls: a square above is drawn one square up-left of
    // the one below.
    for (int x = cx - 5; x <= cx - 4; ++x) {
        for (int y = cy - 3; y <= cy - 2; ++y)
            scene.squares[{x + 1, y + 1, 6}].push_back(sceneItem(*roof, true));
    }
    // These squares lie outside the pond, the house, the path and the walkers' loops.
    scene.squares[{cx - 1, cy - 3, 7}].push_back(sceneItem(*decor[1], false));
    scene.squares[{cx + 6, cy - 4, 7}].push_back(sceneItem(*decor[2], false));
    if (lamp)
        scene.squares[{cx - 2, cy - 1, 7}].push_back(sceneItem(*lamp, false));
    // Floor 6 here has no ground under the item, so only decor[0]'s sprite shows; the test checks
    // it against upperItemSprite.
    const SquarePos upperItem{cx + 4, cy - 2, 6};
    scene.squares[upperItem].push_back(sceneItem(*decor[0], false));

    // (cx - 2, cy + 2) is plain ground: it lies outside the pond, the house, the path and every
    // creature's loop.
    scene.plainGroundSquare = {cx - 2, cy + 2, 7};
    // Where each kind of ground shows, away from the walkers; the roof as the square it is drawn over.
    scene.shownSquares = {{"grass", scene.plainGroundSquare},
                          {"water", {cx + 7, cy + 5, 7}},
                          {"sand", {cx - 5, cy + 5, 7}},
                          {"wall", {cx - 6, cy - 2, 7}},
                          {"roof", {cx - 5, cy - 3, 7}}};
    scene.plainGroundSprite = firstSprite(plainGround);
    scene.emptySquare = hole;
    scene.upperItemSquare = upperItem;
    scene.upperItemSprite = firstSprite(*decor[0]);
    // The stepper starts facing North, and this is its type's first listed sprite.
    scene.stepperNorthSprite = firstSprite(*stepper);

    constexpr uint8_t North = 0;
    constexpr uint8_t South = 2;
    // Fields: id, name, type byte, look, direction, speed, start, loop, first step, loop start,
    // period. Each loop is four single steps that end on the start square, so repeating it never
    // moves the creature away. For example, Spider goes north, east, south, then west back to (cx
    // + 2, cy + 2). The player has an empty loop and stays.
    scene.creatures = {
        {0x10000001, "Player", 0, lookOf(looks[0]), South, 220, Centre, {}, 0, 0, 0},
        // Faces north, steps north once, then walks a loop.
        {0x40000001, "Spider", 1, lookOf(stepper), North, 600, {cx + 2, cy + 2, 7},
         {{cx + 2, cy + 1, 7}, {cx + 3, cy + 1, 7}, {cx + 3, cy + 2, 7}, {cx + 2, cy + 2, 7}}, 3500, 7000, 1000},
        {0x40000002, "Rat", 1, lookOf(looks[1]), South, 600, {cx + 5, cy, 7},
         {{cx + 6, cy, 7}, {cx + 6, cy + 1, 7}, {cx + 5, cy + 1, 7}, {cx + 5, cy, 7}}, 1000, 2000, 1000},
        {0x40000003, "Wolf", 1, lookOf(looks[2]), South, 600, {cx - 1, cy + 4, 7},
         {{cx, cy + 4, 7}, {cx, cy + 5, 7}, {cx - 1, cy + 5, 7}, {cx - 1, cy + 4, 7}}, 1200, 2200, 1000},
    };
    return scene;
}
