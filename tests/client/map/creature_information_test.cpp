// What is drawn above a creature: bars, name, the local player's mana and harmony, and where they go when
// the view's edges or the information scale push them.
#include "creature_draw_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

constexpr uint32_t AllInformation = DrawHealthBars | DrawNames | DrawManaBar | DrawHarmony;
const Position Here{100, 100, 7};
// A creature at the camera drawn at this point: the anchor is (216, 148), the 30 x 16 name "Rat" above it
// from y 136 and the bar pushed below it, from (200, 153).
const Point Dest{200, 150};
const Color Black(0, 0, 0);

class CreatureInformationTest : public CreatureDrawTest
{
protected:
    template<typename T = Creature>
    std::shared_ptr<T> named(uint8_t health = 100)
    {
        auto made = creature<T>(MountedLook); // no displacement
        made->setName("Rat");
        made->setPosition(Here);
        made->setHealthPercent(health);
        return made;
    }

    // The rectangles of one colour, in record order.
    static std::vector<Rect> rectsOf(const std::vector<Drawn>& list, const Color& color)
    {
        std::vector<Rect> rects;
        for (const Drawn& d : list) {
            if (d.color == color)
                rects.push_back(d.dest);
        }
        return rects;
    }

    DrawPool& info() { return beginPool(DrawPoolType::CREATURE_INFORMATION); }
};

Rect rect(int x1, int y1, int x2, int y2) { return Rect(Point(x1, y1), Point(x2, y2)); }

} // namespace

TEST_F(CreatureInformationTest, TheHealthBarFillsItsShareOf29Pixels)
{
    struct Case
    {
        uint8_t health;
        int lastFilled; // relative to the bar's left edge; below 1 means no fill
    };
    for (const Case& c : {Case{100, 29}, Case{50, 14}, Case{4, 1}, Case{3, 0}, Case{1, 0}}) {
        const CreaturePtr rat = named(c.health);
        DrawPool& pool = info();
        rat->drawInformation(viewInfo(Here), Dest, DrawHealthBars);
        const auto list = drawn(pool);
        EXPECT_THAT(rectsOf(list, Black), ElementsAre(rect(200, 153, 230, 156))) << int(c.health);
        const auto fills = rectsOf(list, rat->getInformationColor());
        if (c.lastFilled < 1) {
            EXPECT_THAT(fills, IsEmpty()) << int(c.health) << ": the fill's right edge lies left of its left";
        } else {
            EXPECT_THAT(fills, ElementsAre(rect(201, 154, 200 + c.lastFilled, 155))) << int(c.health);
        }
        EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::MAP) << "the map pool is current again";
    }
}

TEST_F(CreatureInformationTest, TheNameGoesAboveTheBarInTheSecondDrawOrder)
{
    const CreaturePtr rat = named(100);
    DrawPool& pool = info();
    rat->drawInformation(viewInfo(Here), Dest, DrawNames);
    EXPECT_THAT(pool.getObjects(FirstDrawOrder), IsEmpty()) << "no bars without their flag";
    ASSERT_THAT(pool.getObjects(SecondDrawOrder), SizeIs(1));
    const auto& name = pool.getObjects(SecondDrawOrder)[0];
    EXPECT_EQ(name.state.color, rat->getInformationColor());
    const std::vector<float> v = name.coords->vertices().values();
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(static_cast<int>(v[0]), 201) << "centred on the anchor";
    EXPECT_EQ(pool.getDrawOrder(), FirstDrawOrder);

    // A full-health NPC takes the NPC colour where the server asks for it.
    const auto npc = named<Npc>(100);
    g_game.enableFeature(33);
    DrawPool& again = info();
    npc->drawInformation(viewInfo(Here), Dest, DrawNames);
    ASSERT_THAT(again.getObjects(SecondDrawOrder), SizeIs(1));
    EXPECT_EQ(again.getObjects(SecondDrawOrder)[0].state.color, Color(102, 204, 255));
}

TEST_F(CreatureInformationTest, NothingIsDrawnForTheDeadTheUnseenTheFarOrWithoutFlags)
{
    const CreaturePtr dead = named(0);
    const CreaturePtr typed = named(100);
    typed->setType(5);
    const CreaturePtr rat = named(100);
    DrawPool& pool = info();
    dead->drawInformation(viewInfo(Here), Dest, AllInformation);
    typed->drawInformation(viewInfo(Here), Dest, AllInformation);
    rat->drawInformation(viewInfo(Here), Dest, 1 | 2);
    rat->drawInformation(viewInfo(Position(100, 100, 6)), Dest, AllInformation);
    // The aware range 8, 6, 9, 7 shows x from camera - 7 to camera + 7 and y from camera - 5 to camera + 5.
    for (const Position& camera : {Position(108, 100, 7), Position(92, 100, 7), Position(100, 106, 7),
                                   Position(100, 94, 7)})
        rat->drawInformation(viewInfo(camera), Dest, AllInformation);
    EXPECT_THAT(drawn(pool), IsEmpty());
    for (const Position& camera : {Position(107, 105, 7), Position(93, 95, 7)})
        rat->drawInformation(viewInfo(camera), Dest, DrawHealthBars);
    EXPECT_THAT(rectsOf(drawn(pool), Black), SizeIs(2)) << "the edges of the range";

    // With the information drawn by widgets nothing at all is drawn here.
    configureCreatures("    draw-information-by-widget-beta: true\n");
    DrawPool& widgets = info();
    rat->drawInformation(viewInfo(Here), Dest, AllInformation);
    EXPECT_THAT(drawn(widgets), IsEmpty());
    configureCreatures("    draw-information-by-widget-beta: false\n");
}

TEST_F(CreatureInformationTest, TheLocalPlayerShowsManaShieldAndManaBelowItsHealth)
{
    const auto self = named<FakeLocalPlayer>(100);
    self->bars.vocation = 3;
    self->bars.maxMana = 0;
    DrawPool& pool = info();
    self->drawInformation(viewInfo(Here), Dest, DrawHealthBars | DrawManaBar);
    auto list = drawn(pool);
    EXPECT_THAT(rectsOf(list, Black), ElementsAre(rect(200, 153, 230, 156), rect(200, 156, 230, 159)))
        << "no shield row without a maximum; the rows share a line";
    EXPECT_THAT(rectsOf(list, Color(0, 0, 255)), ElementsAre(rect(201, 157, 229, 158))) << "maxMana 0 is full";

    self->bars.maxManaShield = 200;
    self->bars.manaShield = 100;
    self->bars.maxMana = 300;
    self->bars.mana = 100;
    DrawPool& shielded = info();
    self->drawInformation(viewInfo(Here), Dest, DrawHealthBars | DrawManaBar);
    list = drawn(shielded);
    EXPECT_THAT(rectsOf(list, Color(128, 0, 128)), ElementsAre(rect(201, 157, 214, 158)));
    EXPECT_THAT(rectsOf(list, Color(0, 0, 255)), ElementsAre(rect(201, 160, 209, 161)));

    // Other vocations have no shield row; other creatures and a missing health bar no mana rows.
    self->bars.vocation = 1;
    const CreaturePtr other = named(100);
    DrawPool& plain = info();
    self->drawInformation(viewInfo(Here), Dest, DrawManaBar);
    other->drawInformation(viewInfo(Here), Dest, DrawHealthBars | DrawManaBar);
    EXPECT_THAT(rectsOf(drawn(plain), Black), SizeIs(1));
}

TEST_F(CreatureInformationTest, HarmonyShowsFivePipsAndTheSereneMarkBelowThem)
{
    const auto monk = named<FakeLocalPlayer>(100);
    monk->bars.vocation = 5;
    monk->bars.harmony = 3;
    monk->bars.serene = true;
    DrawPool& without = info();
    monk->drawInformation(viewInfo(Here), Dest, DrawHealthBars | DrawHarmony);
    EXPECT_THAT(rectsOf(drawn(without), Black), SizeIs(1)) << "only where the server has harmony";

    g_game.enableFeature(130);
    DrawPool& pool = info();
    monk->drawInformation(viewInfo(Here), Dest, DrawHealthBars | DrawHarmony);
    const auto list = drawn(pool);
    EXPECT_THAT(rectsOf(list, Black),
                ElementsAre(rect(200, 153, 230, 156), rect(200, 156, 230, 159), rect(209, 159, 221, 162)));
    EXPECT_THAT(rectsOf(list, Color(255, 152, 84)),
                ElementsAre(rect(201, 157, 205, 158), rect(207, 157, 211, 158), rect(213, 157, 217, 158)));
    EXPECT_THAT(rectsOf(list, Color(64, 64, 64)), ElementsAre(rect(219, 157, 223, 158), rect(225, 157, 229, 158)));
    EXPECT_THAT(rectsOf(list, Color(212, 55, 255)), ElementsAre(rect(210, 160, 220, 161))) << "13 wide, centred";
}

TEST_F(CreatureInformationTest, ANamePushedAgainstTheTopPutsTheBarBelowItsTopEdge)
{
    const CreaturePtr rat = named(100);
    const auto self = named<FakeLocalPlayer>(100);
    // The anchor at y -2: the name (from y -14) is moved into the view, the bar follows g pixels down.
    DrawPool& pool = info();
    rat->drawInformation(viewInfo(Here), Point(200, 0), DrawHealthBars);
    EXPECT_THAT(rectsOf(drawn(pool), Black), ElementsAre(rect(200, 12, 230, 15)));
    DrawPool& own = info();
    self->drawInformation(viewInfo(Here), Point(200, 0), DrawHealthBars);
    EXPECT_THAT(rectsOf(drawn(own), Black), ElementsAre(rect(200, 24, 230, 27))) << "g doubles for the player";

    // At the bottom the name moves up to g above the bar.
    DrawPool& bottom = info();
    rat->drawInformation(viewInfo(Here), Point(200, 400), DrawHealthBars | DrawNames);
    EXPECT_THAT(rectsOf(drawn(bottom), Black), ElementsAre(rect(200, 348, 230, 351)));
    ASSERT_THAT(bottom.getObjects(SecondDrawOrder), SizeIs(1));
    EXPECT_EQ(static_cast<int>(bottom.getObjects(SecondDrawOrder)[0].coords->vertices().values()[1]), 348 - 12)
        << "the glyphs start at the name's top";
}

TEST_F(CreatureInformationTest, AnInformationScaleHalvesTheAnchorScalesThePoolAndKeepsNothingInside)
{
    const CreaturePtr rat = named(100);
    g_app.setCreatureInformationScale(2.0f);
    DrawPool& pool = info();
    rat->drawInformation(viewInfo(Here), Dest, DrawHealthBars);
    EXPECT_THAT(rectsOf(drawn(pool), Black), ElementsAre(rect(92, 79, 122, 82)));
    EXPECT_FLOAT_EQ(pool.getCurrentState().transformMatrix(0, 0), 2.0f) << "left scaled for the frame";

    // Without keeping inside the view, a bar beyond the top stays there.
    DrawPool& outside = info();
    rat->drawInformation(viewInfo(Here), Point(200, -100), DrawHealthBars);
    const auto bars = rectsOf(drawn(outside), Black);
    ASSERT_THAT(bars, SizeIs(1));
    EXPECT_LT(bars[0].top(), 0);
}

TEST_F(CreatureInformationTest, PicturesSitBesideTheLastRowAndTheIconListStacksDown)
{
    // A 9 x 7 picture for everything; a picture that does not load is skipped.
    Image(Size(9, 7), 4).savePNG("/mark.png");
    const CreaturePtr rat = named(100);
    for (const auto setter : {&Creature::setSkullTexture, &Creature::setEmblemTexture, &Creature::setTypeTexture,
                              &Creature::setIconTexture, &Creature::setTypingIconTexture})
        (rat.get()->*setter)("/mark");
    rat->setShieldTexture("/missing", false);
    rat->setSkull(1);
    rat->setShield(1);
    rat->setEmblem(1);
    rat->setType(2);
    rat->setIcon(1);
    rat->setTyping(true);
    writeFile("data/setup.vtml", "game\n  draw-typing: true\n");
    g_gameConfig.load();

    DrawPool& pool = info();
    rat->drawInformation(viewInfo(Here), Dest, DrawHealthBars);
    std::vector<Rect> pictures;
    for (const Drawn& d : drawn(pool)) {
        if (d.dest.size() == Size(9, 7))
            pictures.push_back(d.dest);
    }
    // The bar is (200, 153) to (230, 156); the name's top is 136, the anchor at x 216 and half the name 15.
    EXPECT_THAT(pictures, ElementsAre(Rect(Point(227, 158), Size(9, 7)), Rect(Point(227, 169), Size(9, 7)),
                                      Rect(Point(239, 169), Size(9, 7)), Rect(Point(227, 158), Size(9, 7)),
                                      Rect(Point(233, 132), Size(9, 7))))
        << "skull, emblem, type, icon over the skull, typing mark";
    writeFile("data/setup.vtml", "game\n  draw-typing: false\n");
    g_gameConfig.load();

    // From 1281 the server's icon list: entries with a picture stack 14 apart at the skull's place.
    g_game.setClientVersion(1281);
    const CreaturePtr iconic = named(100);
    iconic->setIconsTexture("/mark", Rect(Point(0, 0), Size(5, 5)), 0);
    iconic->setIconsTexture("/missing", Rect(Point(0, 0), Size(5, 5)), 0);
    iconic->setIconsTexture("/mark", Rect(Point(1, 1), Size(4, 3)), 0);
    DrawPool& icons = info();
    iconic->drawInformation(viewInfo(Here), Dest, DrawHealthBars);
    std::vector<Rect> boxes;
    for (const Drawn& d : drawn(icons)) {
        if (d.dest.width() < 6)
            boxes.push_back(d.dest);
    }
    EXPECT_THAT(boxes, ElementsAre(Rect(Point(227, 158), Size(5, 5)), Rect(Point(227, 172), Size(4, 3))))
        << "the entry without a picture takes no place";
}

TEST_F(CreatureDrawTest, AShaderThatNeedsAFrameBufferGetsTheComposedLook)
{
    g_shaders.createShader("Outline", true);
    g_shaders.createShader("Tint", false);
    const CreaturePtr outlined = creature(MountedLook);
    outlined->setShader("Outline");
    ASSERT_NE(outlined->getShaderId(), 0);

    DrawPool& pool = beginPool(DrawPoolType::MAP);
    outlined->draw(Point(100, 100));
    // Side max(1 x 1, 2) x 32 = 64, margin (64 - 32) / 2: the look is drawn at (16, 16) inside it.
    const auto inside = drawn(pool);
    ASSERT_THAT(inside, SizeIs(1));
    EXPECT_EQ(inside[0].dest.topLeft(), Point(16, 16));
    EXPECT_EQ(inside[0].shader, nullptr) << "the shader applies to the composed picture, not the layers";
    EXPECT_THAT(pool.getObjects(ThirdDrawOrder), SizeIs(2)) << "bind and release";
    EXPECT_EQ(pool.getCurrentState().shaderProgram, nullptr);

    // A shader without a frame buffer goes on the layer's draw itself.
    outlined->setShader("Tint");
    DrawPool& direct = beginPool(DrawPoolType::MAP);
    outlined->draw(Point(100, 100));
    const auto list = drawn(direct);
    ASSERT_THAT(list, SizeIs(1));
    EXPECT_EQ(list[0].dest.topLeft(), Point(100, 100));
    EXPECT_EQ(list[0].shader, g_shaders.getShader("Tint"));
    EXPECT_EQ(direct.getCurrentState().shaderProgram, nullptr);
}
