// The particles widget: effects by name, drawn clipped to its padding at its reference point, and taken out
// of the particle manager when cleared or when the widget is destroyed; its style keys and script class.
#include <fstream>

#include "graphics/particle_manager.h"
#include "ui/ui_draw_fixture.h"
#include "ui/ui_particles.h"

using testing::IsEmpty;
using testing::SizeIs;

namespace {

// Fixture whose SetUp writes and imports one effect named fx, so each test can add it by name, and
// whose TearDown empties the shared particle manager.
class ParticlesWidgetTest : public UiDrawTest
{
protected:
    void SetUp() override
    {
        UiDrawTest::SetUp();
        // The clock starts at a fixed time, so the 17 ms that step adds lands on the same values
        // in every run.
        g_clock.setMicros(1'000'000);
        // One still red particle of 100 x 100 centred on the effect's origin, lasting 10 s.
        std::ofstream(dir / "fx.vtps") << "Particle\n  name: p\n  colors: red\n  duration: 10\n  size: 100 100\n"
                                          "  velocity: 0\n"
                                          "Effect\n  name: fx\n  System\n    Emitter\n      particle-type: p\n"
                                          "      burst-count: 1\n      burst-rate: 1\n";
        // The file is written under dir and imported as "/fx.vtps", so dir serves as the root of
        // resource paths. A failed import ends the test before any effect is asked for.
        ASSERT_TRUE(g_particles.importParticle("/fx.vtps"));
    }

    void TearDown() override
    {
        // Terminating before the base TearDown removes any effects a test left behind. Without it,
        // the destroy test, which counts g_particles.getEffects(), would also see effects from
        // other tests.
        g_particles.terminate();
        UiDrawTest::TearDown();
    }

    // Lets the emitters fire.
    static void step()
    {
        // Advancing the shared clock before polling gives the manager 17 ms of elapsed time in
        // which the burst emitter fires.
        g_clock.setMicros(g_clock.micros() + 17'000);
        g_particles.poll();
    }
};

} // namespace

TEST_F(ParticlesWidgetTest, EffectsAreClippedToThePaddingAroundTheReferencePoint)
{
    // A 40 x 40 widget spanning 100 to 139; a padding of 5 leaves the rectangle 105..134, which
    // the recorded clip below must equal.
    const auto particles = make<UIParticles>(corners(100, 100, 139, 139), g_ui.getRootWidget());
    particles->setPadding(5);
    particles->addEffect("fx");
    ASSERT_THAT(particles->getEffects(), SizeIs(1));
    step();

    renderFrame();
    using Pixel = std::array<uint8_t, 4>;
    // (106, 106) and (133, 133) lie just inside that rectangle and the 100 x 100 particle covers
    // them in red. (103, 120) is inside the widget but 2 px short of the padding, and (90, 120) is
    // outside the widget, so both stay black.
    EXPECT_EQ(pixelAt(106, 106), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(133, 133), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(103, 120), (Pixel{0, 0, 0, 255})) << "inside the widget, outside its padding";
    EXPECT_EQ(pixelAt(90, 120), (Pixel{0, 0, 0, 255}));

    // At the top-left corner, the particle's lower-right quarter covers the padding rectangle's corner.
    particles->setReferencePos(PointF(0.0f, 0.0f));
    // Recording only the widget captures its own draw calls: one quad for the one particle,
    // clipped to the padding rectangle however much of the particle falls outside it.
    record(particles);
    const auto recorded = quads();
    ASSERT_THAT(recorded, SizeIs(1));
    EXPECT_EQ(recorded[0].clip, corners(105, 105, 134, 134));
}

// Each addEffect of a known name makes a new instance, so adding fx twice gives two, while an
// unknown name adds none. setEffect drops every current instance first, so setting an unknown name
// leaves the widget empty.
TEST_F(ParticlesWidgetTest, ClearingOrDestroyingTakesTheEffectsOutOfTheManager)
{
    const auto particles = make<UIParticles>(corners(0, 0, 9, 9));
    particles->addEffect("fx");
    particles->addEffect("fx");
    particles->addEffect("no-such-effect");
    EXPECT_THAT(particles->getEffects(), SizeIs(2));
    EXPECT_THAT(g_particles.getEffects(), SizeIs(2));

    particles->setEffect("fx");
    EXPECT_THAT(particles->getEffects(), SizeIs(1));
    EXPECT_THAT(g_particles.getEffects(), SizeIs(1));
    particles->setEffect("no-such-effect");
    EXPECT_THAT(particles->getEffects(), IsEmpty());

    particles->addEffect("fx");
    // destroy must remove the widget's remaining effect from the global manager, not only from the
    // widget.
    particles->destroy();
    EXPECT_THAT(g_particles.getEffects(), IsEmpty());
}

TEST_F(ParticlesWidgetTest, StylesAddAnEffectEachTimeAndSetTheReferencePoint)
{
    std::ofstream(dir / "fx.vtui") << "FxBox < UIParticles\n  effect: fx\n  reference-pos: 0.25 0.5\n"
                                      "  $hover:\n    opacity: 0.5\n";
    runLua(R"lua(
      g_ui.importStyle('/fx.vtui', false)
      box = g_ui.createWidget('FxBox', g_ui.getRootWidget())
      made[#made + 1] = box
    )lua");
    // The cast gives null if the style did not make a UIParticles, and the next assertion catches
    // that.
    const auto box = std::dynamic_pointer_cast<UIParticles>(evalLua<UIWidgetPtr>("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getReferencePos(), PointF(0.25f, 0.5f));
    const size_t before = box->getEffects().size();
    // Applying the same style again runs its effect key again, which adds one more instance rather
    // than replacing the one already there.
    box->applyStyle(box->getStyle());
    EXPECT_EQ(box->getEffects().size(), before + 1);

    // Drives the same calls through the script binding on a widget made without a style, which
    // keeps the default opacity of 1.
    runLua(R"lua(
      local p = UIParticles.create()
      made[#made + 1] = p
      p:addEffect('fx')
      p:setEffect('fx')
      p:clearEffects()
      eq(p:getOpacity(), 1)
    )lua");
}
