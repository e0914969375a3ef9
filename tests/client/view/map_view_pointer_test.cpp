// The map view's pointer queries: window points to positions, the view's range, the tile a click means,
// the highlight under the pointer and the cursor chosen for what lies there (through a view whose cursor
// registry and window are the test's).
#include <algorithm>
#include <array>

#include "app/platform/input_event.h"
#include "client/view/map_view_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Items of the pointer tests' own dat.
enum PointerItem : uint16_t
{
    Ground = 100,
    Roof, // a full ground
    Box,  // container
    Corpse,
    Lever, // usable
    Wall,  // not walkable
};

const std::array<std::string, 7> CursorNames = {"attack", "talk", "containercursor", "quicklootcursor",
                                                "pointinghand", "walk", "default"};

// The cursors known to the mouse and what the window shows, kept by the view itself.
class CursorView : public TextureLimitedMapView
{
public:
    std::vector<std::string> known{CursorNames.begin(), CursorNames.end()};
    mutable std::vector<std::string> shown;
    bool pushed{false};

protected:
    int cursorId(const std::string& name) const override
    {
        const auto it = std::find(known.begin(), known.end(), name);
        return it == known.end() ? -1 : static_cast<int>(std::find(CursorNames.begin(), CursorNames.end(), name) - CursorNames.begin());
    }
    void showCursor(int id) const override { shown.push_back(CursorNames[static_cast<size_t>(id)]); }
    void showSystemCursor() const override { shown.emplace_back("system"); }
    bool isCursorPushed() const override { return pushed; }
};

class MapViewPointerTest : public MapViewTest
{
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        g_things.resetThingTypes();
        Bytes dat;
        dat.u32(0x00120034).u16(Wall).u16(1).u16(0).u16(0);
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(100));
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(100).u8(ThingAttrFullGround));
        plainEntry(dat, Bytes().u8(ThingAttrContainer));
        plainEntry(dat, Bytes().u8(ThingAttrLyingCorpse));
        plainEntry(dat, Bytes().u8(ThingAttrUsable));
        plainEntry(dat, Bytes().u8(ThingAttrNotWalkable));
        plainEntry(dat, Bytes());
        dir.write("pointer.dat", dat.data());
        ASSERT_TRUE(g_things.loadDat("/pointer"));
        cursorView = std::make_shared<CursorView>();
        mapView = cursorView;
        mapView->setCameraPosition(Center);
        frame();
        // The frame showed the cursor for wherever the window's pointer is.
        cursorView->shown.clear();
    }

    void TearDown() override
    {
        cursorView.reset();
        g_game.disableFeature(83);
        MapViewTest::TearDown();
    }

    // The tile at the position with a ground and then the things.
    static void place(const Position& position, std::vector<ThingPtr> things)
    {
        g_map.addThing(item(Ground), position);
        for (const ThingPtr& thing : things)
            g_map.addThing(thing, position);
    }

    template<typename Kind>
    static CreaturePtr make(uint32_t id)
    {
        auto made = std::make_shared<Kind>();
        made->setId(id);
        Outfit outfit;
        outfit.category = ThingCategoryCreature;
        outfit.type = 1;
        made->setOutfit(outfit, false);
        return made;
    }

    std::shared_ptr<CursorView> cursorView;
};

} // namespace

TEST_F(MapViewPointerTest, WindowPointsBecomePositionsInsideTheMapRect)
{
    // Rect (0, 0, 480, 352): the source rect is the rect moved by one square.
    EXPECT_EQ(mapView->getPosition(Point(240, 176)), Center);
    EXPECT_EQ(mapView->getPosition(Point(479, 351)), Position(107, 105, 7));
    EXPECT_EQ(mapView->getPosition(Point(0, 0)), Position(93, 95, 7));
    EXPECT_FALSE(mapView->getPosition(Point(480, 100)).isValid());
    EXPECT_FALSE(mapView->getPosition(Point(100, 352)).isValid());
    EXPECT_FALSE(mapView->getPosition(Point(-1, 0)).isValid());

    // Near the map's origin: x or y below 0 alone makes the position invalid.
    mapView->setCameraPosition(Position(5, 100, 7));
    frame();
    EXPECT_EQ(mapView->getPosition(Point(240, 176)), Position(5, 100, 7));
    EXPECT_FALSE(mapView->getPosition(Point(0, 176)).isValid());
    mapView->setCameraPosition(Position(100, 3, 7));
    frame();
    EXPECT_FALSE(mapView->getPosition(Point(240, 0)).isValid());

    // At the far edges a coordinate past 65535 is no position either (scripts get nil).
    mapView->setCameraPosition(Position(65530, 100, 7));
    frame();
    EXPECT_EQ(mapView->getPosition(Point(240, 176)), Position(65530, 100, 7));
    EXPECT_EQ(mapView->getPosition(Point(479, 176)), Position());
    mapView->setCameraPosition(Position(100, 65532, 7));
    frame();
    EXPECT_EQ(mapView->getPosition(Point(240, 351)), Position());
}

TEST_F(MapViewPointerTest, TheRangeIsTheAwareRangeAroundTheCamera)
{
    struct Case
    {
        Position position;
        bool ignoreZ;
        bool inRange;
    };
    const Case cases[] = {
        {Position(107, 100, 7), false, true},  {Position(93, 100, 7), false, true},
        {Position(108, 100, 7), false, false}, {Position(92, 100, 7), false, false},
        {Position(100, 105, 7), false, true},  {Position(100, 95, 7), false, true},
        {Position(100, 106, 7), false, false}, {Position(100, 94, 7), false, false},
        // Another floor: only when projected onto the camera's.
        {Position(101, 101, 6), false, false}, {Position(101, 101, 6), true, true},
        {Position(99, 99, 8), true, true},     {Position(107, 100, 8), true, false},
        {Position(), true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapView->isInRange(c.position, c.ignoreZ), c.inRange) << c.position.x << "," << c.position.y << "," << int{c.position.z};
}

TEST_F(MapViewPointerTest, TheCursorFollowsWhatLiesUnderThePointer)
{
    struct Case
    {
        const char* what;
        std::vector<ThingPtr> things;
        std::string cursor;
    };
    const std::vector<Case> cases = {
        {"monster over a lever", {item(Lever), make<Monster>(0x40000001)}, "attack"},
        {"npc", {make<Npc>(0x80000001)}, "talk"},
        {"player over a lever", {item(Lever), make<Creature>(0x10000001)}, "pointinghand"},
        {"corpse", {item(Corpse)}, "containercursor"},
        {"box", {item(Box)}, "containercursor"},
        {"lever", {item(Lever)}, "pointinghand"},
        {"ground", {}, "walk"},
        {"wall", {item(Wall)}, "default"},
    };
    int x = 95;
    for (const Case& c : cases) {
        const Position at(++x, 102, 7);
        place(at, c.things);
        cursorView->updateCursor(at);
        ASSERT_THAT(cursorView->shown, ::testing::SizeIs(1)) << c.what;
        EXPECT_EQ(cursorView->shown.back(), c.cursor) << c.what;
        cursorView->shown.clear();
    }

    // Nothing there, or a square off the view.
    cursorView->updateCursor(Position(95, 103, 7));
    EXPECT_THAT(cursorView->shown, ElementsAre("default"));
    cursorView->shown.clear();

    // With quick looting a corpse offers it.
    g_game.enableFeature(83);
    cursorView->updateCursor(Position(99, 102, 7));
    g_game.disableFeature(83);
    cursorView->updateCursor(Position(100, 102, 7));
    EXPECT_THAT(cursorView->shown, ElementsAre("quicklootcursor", "containercursor"));
    cursorView->shown.clear();

    // A cursor the mouse does not know passes to the next rule; without "default" the system's shows.
    cursorView->known = {"pointinghand", "walk"};
    cursorView->updateCursor(Position(96, 102, 7));
    cursorView->updateCursor(Position(103, 102, 7));
    EXPECT_THAT(cursorView->shown, ElementsAre("pointinghand", "system"));
    cursorView->shown.clear();

    // Without cursor animations only the default shows.
    cursorView->known = {CursorNames.begin(), CursorNames.end()};
    cursorView->setCursorAnimations(false);
    cursorView->updateCursor(Position(96, 102, 7));
    EXPECT_THAT(cursorView->shown, ElementsAre("default"));
}

TEST_F(MapViewPointerTest, APushedCursorLeavesTheCursorAloneButNotTheHighlight)
{
    const Position at(101, 100, 7);
    place(at, {item(Lever)});
    cursorView->setDrawHighlightTarget(true);
    cursorView->pushed = true;
    cursorView->updateCursor(at);
    EXPECT_THAT(cursorView->shown, IsEmpty());
    ASSERT_TRUE(cursorView->getHighlightedTile());
    EXPECT_EQ(cursorView->getHighlightedTile()->getPosition(), at);
    EXPECT_TRUE(g_map.getTile(at)->isSelected());
    cursorView->resetCursor();
    EXPECT_THAT(cursorView->shown, IsEmpty());

    // Moving on unselects the tile left behind.
    cursorView->updateCursor(Position(102, 100, 7));
    EXPECT_FALSE(g_map.getTile(at)->isSelected());
    EXPECT_FALSE(cursorView->getHighlightedTile());
    cursorView->pushed = false;
    cursorView->resetCursor();
    EXPECT_THAT(cursorView->shown, ElementsAre("default"));
}

TEST_F(MapViewPointerTest, ShiftHighlightsTheRoofOverThePointerAndReleasingItTheSquare)
{
    const Position square(105, 105, 7);
    const Position roof(106, 106, 6);
    place(square, {});
    g_map.addThing(item(Roof), roof);
    cursorView->setDrawHighlightTarget(true);
    cursorView->requestRefresh();
    frame();
    cursorView->setMousePosition(square);

    // The tile a click means: from the first visible floor down, the roof drawn over the square.
    ASSERT_EQ(cursorView->getTile(square), g_map.getTile(roof));
    cursorView->onKeyboardModifiers(Fw::KeyboardShiftModifier);
    ASSERT_EQ(cursorView->getHighlightedTile(), g_map.getTile(roof));
    EXPECT_TRUE(g_map.getTile(roof)->isSelected());
    // Selected while Shift is held: the top thing, whatever it is.
    EXPECT_TRUE(g_map.getTile(roof)->getSelectedThing());
    // The same modifiers again change nothing.
    cursorView->shown.clear();
    cursorView->onKeyboardModifiers(Fw::KeyboardShiftModifier);
    EXPECT_THAT(cursorView->shown, IsEmpty());

    cursorView->onKeyboardModifiers(Fw::KeyboardNoModifier);
    EXPECT_FALSE(g_map.getTile(roof)->isSelected());
    ASSERT_EQ(cursorView->getHighlightedTile(), g_map.getTile(square));
    EXPECT_TRUE(g_map.getTile(square)->isSelected());
    EXPECT_THAT(cursorView->shown, ElementsAre("walk"));

    // Off the highlight target nothing is selected.
    cursorView->setDrawHighlightTarget(false);
    cursorView->updateCursor(square);
    EXPECT_FALSE(cursorView->getHighlightedTile());
    EXPECT_FALSE(g_map.getTile(square)->isSelected());
}

TEST_F(MapViewPointerTest, TheSpectatorsAreTheCreaturesInTheViewsRange)
{
    const CreaturePtr near = make<Creature>(0x10000001);
    const CreaturePtr edge = make<Creature>(0x10000002);
    const CreaturePtr outside = make<Creature>(0x10000003);
    place(Position(101, 100, 7), {near});
    place(Position(108, 100, 7), {edge});
    place(Position(110, 100, 7), {outside});
    const auto ids = [](const std::vector<CreaturePtr>& creatures) {
        std::vector<uint32_t> found;
        for (const CreaturePtr& creature : creatures)
            found.push_back(creature->getId());
        std::sort(found.begin(), found.end());
        return found;
    };
    // The aware range reaches 9 squares right of the camera; the sight range 7.
    EXPECT_THAT(ids(cursorView->getSpectators(false)), ElementsAre(0x10000001u, 0x10000002u));
    EXPECT_THAT(ids(cursorView->getSightSpectators(false)), ElementsAre(0x10000001u));
}
