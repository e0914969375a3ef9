// Draw pools on a headless GL context: how draws are recorded and coalesced, the state stack, the frame
// cycle (publish or drop, refresh delays, repaint) and the replay through the manager.
#include "graphics/draw_pool.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <thread>
#include <utility>

#include "graphics/draw_pool_manager.h"
#include "graphics/image.h"
#include "graphics/support/gl_call_log.h"
#include "graphics/support/graphics_fixture.h"
#include "graphics/support/pixel_colors.h"
#include "graphics/support/rect_corners.h"
#include "support/log_history.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::SizeIs;

namespace {

// Every test starts with pools made for a viewport of the test surface; TearDown deselects any
// pool before terminating them.
class DrawPoolTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.init();
    }

    void TearDown() override
    {
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.terminate();
        GraphicsTest::TearDown();
    }

    static DrawPool& pool(DrawPoolType type) { return *g_drawPool.get(type); }

    // Selects the pool and starts a frame, as preDraw does, leaving it open for the test to draw.
    static DrawPool& begin(DrawPoolType type)
    {
        g_drawPool.select(type);
        DrawPool& selected = pool(type);
        selected.resetState();
        return selected;
    }

    // Actions have no colour of their own and are listed as 0, so a list that holds actions can
    // still be compared colour by colour.
    static std::vector<uint32_t> colours(const std::vector<DrawPool::DrawObject>& objects)
    {
        std::vector<uint32_t> result;
        for (const auto& object : objects)
            result.push_back(object.action ? 0 : object.state.color.rgba());
        return result;
    }

    static void fill(const Rect& rect, const Color& color) { g_drawPool.addFilledRect(rect, color); }

    // An 8x8 texture of one red and alpha.
    static TexturePtr redTexture(uint8_t red, uint8_t alpha)
    {
        std::vector<uint8_t> data;
        // 64 pixels of four bytes each (red, green, blue, alpha) fill the 8 x 8 image; create
        // uploads it at once, so the texture already has its GL name when a replay runs.
        for (int i = 0; i < 64; ++i)
            data.insert(data.end(), {red, 0, 0, alpha});
        auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(8, 8), 4, data.data()), false);
        texture->create();
        return texture;
    }

    // What a replay of the light pool sends to GL: the draws recorded, the vertices of each draw call and
    // pixels read back after it.
    struct ReplayCase
    {
        const char* draws;
        std::function<void()> record;
        // The vertex count that each glDrawArrays call drew, in call order; the third GL argument
        // is the count.
        std::vector<int> callVertices;
        std::vector<std::pair<Point, Pixel>> pixels;
    };

    void expectReplays(const std::vector<ReplayCase>& cases)
    {
        for (const ReplayCase& c : cases) {
            SCOPED_TRACE(c.draws);
            DrawPool& light = begin(DrawPoolType::LIGHT);
            // Each case records into a freshly reset light pool; release closes the recording so
            // that drawObjects replays exactly these draws.
            c.record();
            light.release();
            // A reset turns alpha writing off: reset first, so the clear's alpha is written.
            g_painter->resetState();
            g_painter->setAlphaWriting(true);
            g_painter->clear(Color(0, 0, 0, 255));
            // The log starts after the clear, so it counts only the calls that the replay makes.
            GlCallLog log;
            g_drawPool.drawObjects(light);
            std::vector<int> callVertices;
            for (const GlCall& call : log.calls("glDrawArrays"))
                callVertices.push_back(static_cast<int>(call.args[2]));
            EXPECT_EQ(callVertices, c.callVertices);
            for (const auto& [point, pixel] : c.pixels)
                EXPECT_EQ(pixelAt(point.x, point.y), pixel) << point.x << "," << point.y;
        }
    }
};

TEST_F(DrawPoolTest, IdenticalRectsInAFramebufferPoolLeaveOneRect)
{
    const auto texture = std::make_shared<Texture>(Size(32, 32));
    DrawPool& ui = begin(DrawPoolType::FOREGROUND);
    // In this framebuffer pool a textured rectangle identical to the one before it is dropped,
    // leaving one object of 6 vertices.
    g_drawPool.addTexturedRect(corners(0, 0, 31, 31), texture, corners(0, 0, 31, 31));
    g_drawPool.addTexturedRect(corners(0, 0, 31, 31), texture, corners(0, 0, 31, 31));
    ASSERT_THAT(ui.getObjects(0), SizeIs(1));
    EXPECT_EQ(ui.getObjects(0)[0].coords->getVertexCount(), 6);

    // Only the size differs: still a new draw.
    g_drawPool.addTexturedRect(corners(0, 0, 15, 15), texture, corners(0, 0, 15, 15));
    EXPECT_EQ(ui.getObjects(0)[0].coords->getVertexCount(), 12);

    // With a coords buffer the second stays.
    auto coords = CoordsBuffer::create();
    coords->vertices().addRect(corners(40, 40, 49, 49));
    coords->textureCoords().addRect(corners(0, 0, 9, 9));
    // Coords buffers are not checked for repeats: both copies are appended, giving 12 + 6 + 6 =
    // 24.
    g_drawPool.addTexturedCoordsBuffer(texture, coords);
    g_drawPool.addTexturedCoordsBuffer(texture, coords);
    EXPECT_EQ(ui.getObjects(0)[0].coords->getVertexCount(), 24);
}

TEST_F(DrawPoolTest, LikeOutlinesInDifferentPlacesAreBothDrawn)
{
    DrawPool& ui = begin(DrawPoolType::FOREGROUND);
    // An outline of width 2 is four rectangles of 6 vertices; two outlines in different places
    // make 48 vertices in one object, and the same outline again right after adds none.
    g_drawPool.addBoundingRect(corners(0, 0, 27, 27), Color::red, 2);
    g_drawPool.addBoundingRect(corners(40, 0, 67, 27), Color::red, 2);
    ASSERT_THAT(ui.getObjects(0), SizeIs(1));
    EXPECT_EQ(ui.getObjects(0)[0].coords->getVertexCount(), 48);
    // The same outline again is a repeat.
    g_drawPool.addBoundingRect(corners(40, 0, 67, 27), Color::red, 2);
    EXPECT_EQ(ui.getObjects(0)[0].coords->getVertexCount(), 48);
}

TEST_F(DrawPoolTest, LaterDrawOrdersReplayAfterEarlierOnes)
{
    DrawPool& light = begin(DrawPoolType::LIGHT);
    // Each fill goes to the list of the draw order current at the time; the replay walks the lists
    // from first to fourth, so green, then black, then red.
    light.setDrawOrder(FourthDrawOrder);
    fill(corners(0, 0, 9, 9), Color::red);
    light.setDrawOrder(FirstDrawOrder);
    fill(corners(0, 0, 9, 9), Color::green);
    light.setDrawOrder(ThirdDrawOrder);
    fill(corners(0, 0, 9, 9), Color::black);
    light.setDrawOrder(FirstDrawOrder);
    light.release();

    g_drawPool.drawObjects(light);
    EXPECT_THAT(colours(light.getDrawingObjects()),
                ElementsAre(Color::green.rgba(), Color::black.rgba(), Color::red.rgba()));
}

TEST_F(DrawPoolTest, ActionsOfTheMapPoolGoToTheThirdList)
{
    DrawPool& map = begin(DrawPoolType::MAP);
    // In the map pool an action lands in the ThirdDrawOrder list, even though FifthDrawOrder is
    // current.
    map.setDrawOrder(FifthDrawOrder);
    map.addAction([] {});
    EXPECT_THAT(map.getObjects(ThirdDrawOrder), SizeIs(1));
    map.setDrawOrder(FirstDrawOrder);
}

TEST_F(DrawPoolTest, GroupingPoolsAppendToTheFirstObjectOfAState)
{
    DrawPool& info = begin(DrawPoolType::CREATURE_INFORMATION);
    // A grouping pool sends a later draw of an earlier state to that state's first object: the
    // second red fill joins the first one (12 vertices), so only red and green remain.
    fill(corners(0, 0, 9, 9), Color::red);
    fill(corners(0, 0, 9, 9), Color::green);
    fill(corners(20, 0, 29, 9), Color::red);
    ASSERT_THAT(info.getObjects(0), SizeIs(2));
    EXPECT_EQ(info.getObjects(0)[0].coords->getVertexCount(), 12);

    // A flush starts new objects even for states seen before it.
    info.flush();
    fill(corners(40, 0, 49, 9), Color::red);
    // After the flush, list 0 holds only the new red object, which is not joined to a red object
    // from before the flush.
    EXPECT_THAT(info.getObjects(0), SizeIs(1));
}

TEST_F(DrawPoolTest, QuadsWrittenInPlaceDrawLikeACoordsBufferAndNoneLeaveNoObject)
{
    const auto texture = std::make_shared<Texture>(Size(32, 32));
    const auto buffer = CoordsBuffer::create();
    buffer->vertices().addRect(corners(1, 2, 3, 4));
    buffer->textureCoords().addRect(corners(5, 6, 7, 8));
    const std::vector<float> vertices = buffer->vertices().values();
    const std::vector<float> textureCoords = buffer->textureCoords().values();
    // The writer copies one quad into the space it is given and returns how many quads it wrote.
    const auto writeOne = [&](float* vertexOut, float* textureOut) {
        std::copy(vertices.begin(), vertices.end(), vertexOut);
        std::copy(textureCoords.begin(), textureCoords.end(), textureOut);
        return 1;
    };

    for (const DrawPoolType type : {DrawPoolType::LIGHT, DrawPoolType::FOREGROUND_MAP}) {
        SCOPED_TRACE(static_cast<int>(type));
        DrawPool& drawn = begin(type);
        // Space is made for three quads but only the one written is kept; the add after it, in the
        // same state, is appended to the same object, so its vertices appear twice and there are
        // 12 texture coordinates.
        drawn.addQuads(Color::red, texture, 3, writeOne);
        drawn.add(Color::red, texture, DrawPool::DrawMethod{}, buffer);
        // Room for three, one written: the buffer keeps only that one.
        ASSERT_THAT(drawn.getObjects(0), SizeIs(1));
        const CoordsBufferPtr& coords = drawn.getObjects(0)[0].coords;
        std::vector<float> twice = vertices;
        twice.insert(twice.end(), vertices.begin(), vertices.end());
        EXPECT_EQ(coords->vertices().values(), twice);
        EXPECT_EQ(coords->getTextureCoordCount(), 12);
        EXPECT_EQ(drawn.getObjects(0)[0].state.color, Color::red);

        // Nothing written in a new state leaves no object; the one-shot opacity is spent all the same.
        drawn.setOpacity(0.5f, true);
        // A writer that writes no quads leaves no object, and even so it uses up the one-shot
        // opacity.
        drawn.addQuads(Color::blue, texture, 2, [](float*, float*) { return 0; });
        EXPECT_FLOAT_EQ(drawn.getCurrentState().opacity, 1.0f);
        // A count of 0 leaves no object either, even with a writer that would write; a count of 1
        // makes a new blue object of 6 vertices.
        drawn.addQuads(Color::blue, texture, 0, writeOne);
        EXPECT_THAT(drawn.getObjects(0), SizeIs(1));
        drawn.addQuads(Color::blue, texture, 1, writeOne);
        ASSERT_THAT(drawn.getObjects(0), SizeIs(2));
        EXPECT_EQ(drawn.getObjects(0)[1].coords->getVertexCount(), 6);
        drawn.release();
        g_drawPool.select(DrawPoolType::LAST);
    }
}

TEST_F(DrawPoolTest, JoiningListsMergesEqualStatesAtTheJunction)
{
    DrawPool& light = begin(DrawPoolType::LIGHT);
    fill(corners(0, 0, 9, 9), Color::red);
    light.setDrawOrder(SecondDrawOrder);
    // The red fill in list two follows the red fill that ends list one: at replay the two lists
    // are joined and the equal states merge, so four fills become three objects and the first has
    // 12 vertices.
    fill(corners(10, 0, 19, 9), Color::red);
    fill(corners(20, 0, 29, 9), Color::green);
    fill(corners(30, 0, 39, 9), Color::blue);
    light.setDrawOrder(FirstDrawOrder);
    light.release();
    g_drawPool.drawObjects(light);
    ASSERT_THAT(light.getDrawingObjects(), SizeIs(3));
    EXPECT_EQ(light.getDrawingObjects()[0].coords->getVertexCount(), 12);
}

TEST_F(DrawPoolTest, ScaleReplacesTheTransformAndOneIsNoChange)
{
    DrawPool& light = begin(DrawPoolType::LIGHT);
    // Scaling by 1 from the identity leaves the matrix hash equal to the identity's.
    light.scale(1.0f);
    EXPECT_EQ(light.getCurrentState().transformMatrix.hash(), Matrix3::identity.hash());
    light.translate(5, 7);
    // The scale replaces the whole transform: the translation by (5, 7) is lost and only the
    // diagonal 2s remain.
    light.scale(2.0f);
    EXPECT_EQ(light.getCurrentState().transformMatrix, Matrix3({2, 0, 0, 0, 2, 0, 0, 0, 1}));
    // Scaling by 1 after the scale of 2 leaves no scale, so the translation after the push yields
    // a pure translation, with (3, 4) in the matrix's last row.
    light.scale(1.0f);
    light.pushTransformMatrix();
    light.translate(3, 4);
    EXPECT_EQ(light.getCurrentState().transformMatrix, Matrix3({1, 0, 0, 0, 1, 0, 3, 4, 1}));
    light.popTransformMatrix();
    EXPECT_EQ(light.getCurrentState().transformMatrix, Matrix3());
}

TEST_F(DrawPoolTest, OneShotValuesAreRestoredAfterTheNextDrawEvenARejectedOne)
{
    DrawPool& light = begin(DrawPoolType::LIGHT);
    light.setOpacity(0.8f);
    // Of the two one-shot opacities only the last, 0.2, applies; after the draw the opacity goes
    // back to the lasting 0.8, not to 0.5.
    light.setOpacity(0.5f, true);
    light.setOpacity(0.2f, true);
    EXPECT_FLOAT_EQ(light.getCurrentState().opacity, 0.2f);
    fill(corners(0, 0, 9, 9), Color::red);
    EXPECT_FLOAT_EQ(light.getCurrentState().opacity, 0.8f);

    const size_t objects = light.getObjects(0).size();
    light.setOpacity(0.3f, true);
    // A triangle with two equal points is rejected and adds nothing, yet the one-shot opacity is
    // spent.
    g_drawPool.addFilledTriangle(Point(1, 1), Point(1, 1), Point(5, 9), Color::red);
    EXPECT_FLOAT_EQ(light.getCurrentState().opacity, 0.8f);
    light.setClipRect(corners(0, 0, 4, 4), true);
    // An outline of width 0 is rejected too, and the one-shot clip is spent with it; the textured
    // rectangle with an invalid source adds nothing, so the object count stays where it was before
    // all three.
    g_drawPool.addBoundingRect(corners(0, 0, 9, 9), Color::red, 0);
    EXPECT_FALSE(light.getCurrentState().clipRect.isValid());
    g_drawPool.addTexturedRect(corners(0, 0, 9, 9), std::make_shared<Texture>(Size(8, 8)), Rect());
    EXPECT_THAT(light.getObjects(0), SizeIs(objects));
}

TEST_F(DrawPoolTest, DrawingWithoutAPoolIsIgnored)
{
    // With no pool selected, the current type reads LAST and the fill is recorded nowhere, as the
    // loop over every pool checks.
    EXPECT_FALSE(g_drawPool.isPreDrawing());
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::LAST);
    fill(corners(0, 0, 9, 9), Color::red);
    for (size_t type = 0; type < DrawPoolManager::PoolCount; ++type)
        EXPECT_THAT(pool(static_cast<DrawPoolType>(type)).getObjects(0), SizeIs(0));
}

TEST_F(DrawPoolTest, BoundFrameBufferColourGoesToTheOuterState)
{
    DrawPool& light = begin(DrawPoolType::LIGHT);
    // A bind with no colour leaves the outer state white after release.
    light.bindFrameBuffer(Size(16, 16));
    light.releaseFrameBuffer(corners(0, 0, 15, 15));
    EXPECT_EQ(light.getCurrentState().color, Color::white);
    // The colour given to the bind is applied only when the framebuffer is released, and to the
    // state outside it; the state inside stays white.
    light.bindFrameBuffer(Size(16, 16), Color::red);
    EXPECT_EQ(light.getCurrentState().color, Color::white); // the inner state
    light.releaseFrameBuffer(corners(0, 0, 15, 15));
    EXPECT_EQ(light.getCurrentState().color, Color::red);
}

TEST_F(DrawPoolTest, ATenthNestedFrameBufferIsRefused)
{
    LogMark mark;
    DrawPool& light = begin(DrawPoolType::LIGHT);
    // The tenth bind is refused with one log line; nine binds leave nine objects.
    for (int i = 0; i < 10; ++i)
        light.bindFrameBuffer(Size(4, 4));
    EXPECT_THAT(mark.texts(), ElementsAre(HasSubstr("nested temporary framebuffers")));
    EXPECT_THAT(light.getObjects(0), SizeIs(9));
    // Ten releases add only nine objects, one for each bind accepted, 9 + 9 = 18; after the replay
    // no framebuffer is left bound (id 0).
    for (int i = 0; i < 10; ++i)
        light.releaseFrameBuffer(corners(0, 0, 3, 3));
    EXPECT_THAT(light.getObjects(0), SizeIs(18));
    light.release();
    g_drawPool.drawObjects(light);
    EXPECT_EQ(FrameBuffer::getCurrentId(), 0u);
}

TEST_F(DrawPoolTest, TheForegroundPoolRepublishesAnUnchangedFrameAfterItsDelayOrARepaint)
{
    DrawPool& ui = pool(DrawPoolType::FOREGROUND);
    const auto frame = [] { fill(corners(0, 0, 9, 9), Color::red); };
    const auto publishes = [&] {
        g_drawPool.preDraw(DrawPoolType::FOREGROUND, frame);
        const bool published = ui.isReady();
        g_drawPool.drawObjects(ui);
        return published;
    };
    // The first frame publishes; an identical frame 50 clock units later is dropped, and one 100
    // units after the first publishes again, so the refresh delay is more than 50 and at most 100.
    EXPECT_TRUE(publishes());
    advanceClock(50);
    EXPECT_FALSE(publishes());
    advanceClock(50);
    EXPECT_TRUE(publishes());
    EXPECT_FALSE(publishes());
    // A repaint makes the next identical frame publish at once, but only that one frame.
    ui.repaint();
    EXPECT_TRUE(publishes());
    EXPECT_FALSE(publishes());
}

TEST_F(DrawPoolTest, TheForegroundPoolWantsPreparingOnlyForARepaintOrAfterATimedFrame)
{
    DrawPool& ui = pool(DrawPoolType::FOREGROUND);
    bool timed = false;
    const auto prepare = [&] {
        g_drawPool.preDraw(DrawPoolType::FOREGROUND, [&] {
            if (timed)
                ui.markTimedFrame();
            fill(corners(0, 0, 9, 9), Color::red);
        });
        g_drawPool.drawObjects(ui);
    };
    // Nothing prepared yet: the first frame is wanted once the refresh delay allows it.
    advanceClock(1000);
    EXPECT_TRUE(ui.wantsPreparing());
    prepare();
    advanceClock(1000);
    // Although the pool can repaint, an unchanged frame gives it no reason to want preparing.
    EXPECT_TRUE(ui.canRepaint());
    EXPECT_FALSE(ui.wantsPreparing());

    // A repaint is due at once, whatever the time since the last publish, and only for one frame.
    prepare();
    ui.repaint();
    EXPECT_TRUE(ui.canRepaint());
    EXPECT_TRUE(ui.wantsPreparing());
    prepare();
    EXPECT_FALSE(ui.wantsPreparing());
    advanceClock(1000);
    EXPECT_FALSE(ui.wantsPreparing());

    // A frame that drew something timed is prepared again after the refresh delay, not before.
    ui.repaint();
    timed = true;
    prepare();
    // One unit short of the delay the timed frame is still not wanted; at the delay it is.
    advanceClock(DrawPool::ForegroundRefreshDelay - 1);
    EXPECT_FALSE(ui.wantsPreparing());
    advanceClock(1);
    EXPECT_TRUE(ui.wantsPreparing());
    timed = false;
    prepare();
    advanceClock(1000);
    EXPECT_FALSE(ui.wantsPreparing());

    // A frame that waits for the render thread is not prepared over, repaint or not.
    ui.repaint();
    // This preDraw publishes a frame the render thread has not taken yet, and while it is pending
    // a repaint does not make the pool want preparing; once drawObjects takes it, the repaint
    // asked for meanwhile makes it wanted.
    g_drawPool.preDraw(DrawPoolType::FOREGROUND, [] { fill(corners(0, 0, 9, 9), Color::red); });
    ui.repaint();
    EXPECT_FALSE(ui.wantsPreparing());
    g_drawPool.drawObjects(ui);
    EXPECT_TRUE(ui.wantsPreparing());
}

TEST_F(DrawPoolTest, TheMapPoolRepublishesOnlyChangesUnlessAShaderIsSet)
{
    DrawPool& map = pool(DrawPoolType::MAP);
    int x = 0;
    bool shader = false;
    const auto publishes = [&] {
        g_drawPool.preDraw(DrawPoolType::MAP, [&] {
            if (shader)
                map.setShaderProgram(g_painter->getTexturedProgram(), true);
            fill(corners(x, 0, x + 9, 9), Color::red);
        });
        const bool published = map.isReady();
        g_drawPool.drawObjects(map);
        return published;
    };
    // Without a shader an unchanged map frame is dropped even 1000 units later; moving the fill by
    // one pixel publishes it.
    EXPECT_TRUE(publishes());
    advanceClock(1000);
    EXPECT_FALSE(publishes());
    x = 1;
    EXPECT_TRUE(publishes());
    shader = true;
    // With a shader set, the same frame is still dropped right away, but it is published again
    // after 50 units.
    EXPECT_TRUE(publishes()); // the state hash changed
    EXPECT_FALSE(publishes());
    advanceClock(50);
    EXPECT_TRUE(publishes());
}

TEST_F(DrawPoolTest, PoolsWithoutFrameBuffersPublishEveryFrame)
{
    DrawPool& light = pool(DrawPoolType::LIGHT);
    DrawPool& foregroundMap = pool(DrawPoolType::FOREGROUND_MAP);
    for (int i = 0; i < 2; ++i) {
        // The light pool publishes on every frame, even the same fill twice, and it never reports
        // that it can repaint.
        g_drawPool.preDraw(DrawPoolType::LIGHT, [] { fill(corners(0, 0, 9, 9), Color::red); });
        EXPECT_TRUE(light.isReady());
        g_drawPool.drawObjects(light);
    }
    EXPECT_FALSE(light.canRepaint());
    // The foreground map pool reports that it can repaint only once 2 units have passed since its
    // frame was replayed.
    g_drawPool.preDraw(DrawPoolType::FOREGROUND_MAP, [] {});
    EXPECT_FALSE(foregroundMap.canRepaint());
    g_drawPool.drawObjects(foregroundMap);
    EXPECT_FALSE(foregroundMap.canRepaint());
    advanceClock(2);
    EXPECT_TRUE(foregroundMap.canRepaint());

    // No new frame: the last list is replayed again.
    g_drawPool.drawObjects(light);
    EXPECT_THAT(light.getDrawingObjects(), SizeIs(1));
}

TEST_F(DrawPoolTest, PoolsLayerInTypeOrder)
{
    pool(DrawPoolType::MAP).resize(Size(SurfaceWidth, SurfaceHeight));
    pool(DrawPoolType::FOREGROUND).resize(Size(SurfaceWidth, SurfaceHeight));
    const Color colours[] = {Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(0, 0, 255, 255),
                             Color(255, 255, 0, 255), Color(0, 255, 255, 255)};
    // Pool types 0 to 4 are drawn in type order, so pixel (55, 30), which all five squares cover,
    // shows the colour of the last pool, (0, 255, 255); (15, 30) is covered only by the first
    // pool's square, and (5, 5) by none.
    for (int type = 0; type < 5; ++type) {
        g_drawPool.preDraw(static_cast<DrawPoolType>(type), [&] {
            // Each pool's square starts 10 pixels further right; they all cover x 50 to 59.
            fill(corners(10 + type * 10, 10, 59 + type * 10, 59), colours[type]);
        });
    }
    // The map image is drawn without alpha writes, which garbles later colours on the headless surface.
    pool(DrawPoolType::MAP).setAfterDraw([] { g_painter->setAlphaWriting(true); });
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::black);
    g_drawPool.draw();
    EXPECT_EQ(pixelAt(55, 30), (Pixel{0, 255, 255, 255}));
    EXPECT_EQ(pixelAt(15, 30), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(5, 5), (Pixel{0, 0, 0, 255}));
}

// The preparing threads may start on the next frames once the render thread has taken every pool's frame,
// before it replays them: a frame published meanwhile is neither drawn now nor lost, it waits for the next draw.
TEST_F(DrawPoolTest, ADrawTellsWhenItHasTakenTheFramesAndAFramePreparedMeanwhileWaits)
{
    pool(DrawPoolType::MAP).resize(Size(SurfaceWidth, SurfaceHeight));
    pool(DrawPoolType::FOREGROUND).resize(Size(SurfaceWidth, SurfaceHeight));
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::black);
    const Rect square = corners(10, 10, 29, 29);
    g_drawPool.preDraw(DrawPoolType::LIGHT, [&] { fill(square, Color::green); });
    g_drawPool.preDraw(DrawPoolType::FOREGROUND, [&] { fill(square, Color::blue); });

    int told = 0;
    // The callback runs once, after the draw has taken both frames, so neither pool is ready
    // inside it; the red frame published there is not drawn now (the pixel is still blue) but
    // waits, ready, for the next draw, which shows it.
    g_drawPool.draw([&] {
        ++told;
        EXPECT_FALSE(pool(DrawPoolType::LIGHT).isReady());
        EXPECT_FALSE(pool(DrawPoolType::FOREGROUND).isReady());
        g_drawPool.preDraw(DrawPoolType::FOREGROUND, [&] { fill(square, Color::red); });
    });
    EXPECT_EQ(told, 1);
    EXPECT_EQ(pixelAt(20, 20), (Pixel{0, 0, 255, 255}));
    EXPECT_TRUE(pool(DrawPoolType::FOREGROUND).isReady());

    g_drawPool.draw();
    EXPECT_EQ(pixelAt(20, 20), (Pixel{255, 0, 0, 255}));
}

// Ghost mode draws every pool's next frames at its opacity, framebuffer pools through their image; a change
// repaints, so even an unchanged frame shows it.
TEST_F(DrawPoolTest, GhostModeDrawsEveryPoolAtItsOpacity)
{
    pool(DrawPoolType::MAP).resize(Size(SurfaceWidth, SurfaceHeight));
    pool(DrawPoolType::FOREGROUND).resize(Size(SurfaceWidth, SurfaceHeight));
    pool(DrawPoolType::MAP).setAfterDraw([] { g_painter->setAlphaWriting(true); });
    const auto frame = [&] {
        for (int type = 0; type < 5; ++type)
            g_drawPool.preDraw(static_cast<DrawPoolType>(type),
                               [&] { fill(corners(10 + type * 12, 10, 19 + type * 12, 19), Color::white); });
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::black);
        g_drawPool.draw();
        std::vector<int> reds;
        for (int type = 0; type < 5; ++type)
            reds.push_back(pixelAt(15 + type * 12, 15)[0]);
        return reds;
    };
    // A tolerance of 2 allows for rounding: half of 255 is 127.5, and 128 is the value expected.
    const auto near = [](int expected) { return testing::AllOf(testing::Ge(expected - 2), testing::Le(expected + 2)); };

    EXPECT_THAT(frame(), testing::Each(255));
    g_drawPool.setGhostOpacity(0.5f);
    EXPECT_FLOAT_EQ(g_drawPool.getGhostOpacity(), 0.5f);
    EXPECT_THAT(frame(), testing::Each(near(128)));
    g_drawPool.setGhostOpacity(1.0f);
    EXPECT_THAT(frame(), testing::Each(255));

    // The opacity is clamped to the range 0 to 1: -3 reads back as 0 and hides every pool, and 7
    // reads back as 1; NaN also reads back as 1, the value it replaced.
    g_drawPool.setGhostOpacity(-3.0f);
    EXPECT_EQ(g_drawPool.getGhostOpacity(), 0.0f);
    EXPECT_THAT(frame(), testing::Each(0));
    g_drawPool.setGhostOpacity(7.0f);
    EXPECT_EQ(g_drawPool.getGhostOpacity(), 1.0f);
    g_drawPool.setGhostOpacity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(g_drawPool.getGhostOpacity(), 1.0f);
}

TEST_F(DrawPoolTest, TexturedDrawsMoveIntoTheAtlasOnceCopied)
{
    auto atlas = std::make_shared<TextureAtlas>(1, 2048, true);
    auto ui = DrawPool::create(DrawPoolType::FOREGROUND_MAP, atlas);
    std::vector<uint8_t> pixels(16 * 16 * 4, 255);
    auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(16, 16), 4, pixels.data()), false);
    texture->allowAtlasCache();

    DrawPool::DrawMethod method;
    method.dest = corners(0, 0, 15, 15);
    method.src = corners(0, 0, 15, 15);
    const auto frame = [&] {
        ui->resetState();
        ui->add(Color::white, texture, method);
        ui->release();
        g_drawPool.drawObjects(*ui);
    };
    // The atlas is made with index 1, which is the index getAtlasRegion is asked with; the first
    // frame draws with the texture itself and copies it into a region.
    frame();
    EXPECT_EQ(ui->getDrawingObjects()[0].state.texture, texture);
    ASSERT_NE(texture->getAtlasRegion(1), nullptr);
    // From the second frame on the draw uses the atlas page: the state holds no texture, only the
    // page texture's id.
    frame();
    const auto& state = ui->getDrawingObjects()[0].state;
    EXPECT_EQ(state.texture, nullptr);
    EXPECT_EQ(state.textureId, atlas->getPage(TextureAtlas::Nearest, 0)->getTexture()->getId());
}

TEST_F(DrawPoolTest, AFrameIsUploadedOnceIntoOneVertexBufferAndReplayedFromIt)
{
    // Red and green stripes of 2 x 8 texels: a texture coordinate read from the wrong place shows.
    std::vector<uint8_t> texels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            texels.insert(texels.end(), {static_cast<uint8_t>(x < 2 ? 255 : 0), static_cast<uint8_t>(x < 2 ? 0 : 255), 0, 255});
    }
    auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(8, 8), 4, texels.data()), false);
    // Uploaded already, as after its first frame: the replay knows its GL name before executing its state.
    texture->create();

    DrawPool& light = begin(DrawPoolType::LIGHT);
    fill(corners(0, 0, 9, 9), Color::blue);
    g_drawPool.addTexturedRect(corners(20, 0, 27, 7), texture, corners(0, 0, 7, 7));
    fill(corners(40, 0, 49, 9), Color::white);
    g_drawPool.addFilledTriangle(Point(60, 0), Point(70, 0), Point(60, 10), Color::red);
    light.release();

    g_painter->setAlphaWriting(true);
    for (int replay = 0; replay < 2; ++replay) {
        g_painter->clear(Color(0, 0, 0, 255));
        GlCallLog log;
        g_drawPool.drawObjects(light);
        // 6 + 6 + 6 + 3 vertices of ten floats.
        if (replay == 0)
            EXPECT_THAT(log.calls("glBufferData"), ElementsAre(GlCall{"glBufferData", {GL_ARRAY_BUFFER, 21 * 40, GL_STREAM_DRAW}}));
        else
            EXPECT_EQ(log.count("glBufferData"), 0U) << "the same frame is drawn from the buffer it is in";
        // One state but for the colours, one texture: one call.
        EXPECT_THAT(log.calls("glDrawArrays"), ElementsAre(GlCall{"glDrawArrays", {GL_TRIANGLES, 0, 21}}));

        EXPECT_EQ(pixelAt(5, 5), Blue);
        // Texel columns 0 and 1 are red, so pixel 21 (texel 1) must be red and pixel 26 (texel 6)
        // green; (69, 9) lies outside the triangle, whose hypotenuse runs from (70, 0) to (60,
        // 10).
        EXPECT_EQ(pixelAt(21, 3), Red);
        EXPECT_EQ(pixelAt(26, 3), Green);
        EXPECT_EQ(pixelAt(45, 5), White);
        EXPECT_EQ(pixelAt(61, 1), Red);
        EXPECT_EQ(pixelAt(69, 9), Pixel({0, 0, 0, 255}));
    }
}

TEST_F(DrawPoolTest, ReplayDrawsConsecutiveObjectsOfOneStateAndTextureInOneCall)
{
    const TexturePtr first = redTexture(255, 255);
    const TexturePtr second = redTexture(128, 255);
    const auto image = [](int x, const TexturePtr& texture) {
        g_drawPool.addTexturedRect(corners(x, 0, x + 7, 7), texture, corners(0, 0, 7, 7));
    };
    expectReplays({
        {"solid, image, solid, image of one texture", [&] {
             fill(corners(0, 0, 9, 9), Color::blue);
             image(10, first);
             fill(corners(20, 0, 29, 9), Color::green);
             image(30, first);
         }, {24}, {{Point(5, 5), Blue}, {Point(12, 3), Red}, {Point(25, 5), Green}, {Point(33, 3), Red}}},
        {"images of two textures, a solid between", [&] {
             image(0, first);
             fill(corners(10, 0, 19, 9), Color::green);
             image(20, second);
         }, {12, 6}, {{Point(3, 3), Red}, {Point(15, 5), Green}, {Point(23, 3), Pixel({128, 0, 0, 255})}}},
        {"a clip between two solids", [&] {
             fill(corners(0, 0, 9, 9), Color::blue);
             pool(DrawPoolType::LIGHT).setClipRect(corners(0, 0, 40, 40), true);
             fill(corners(10, 0, 19, 9), Color::green);
             fill(corners(20, 0, 29, 9), Color::red);
         }, {6, 6, 6}, {}},
        {"a translucent solid (its own program) between images", [&] {
             image(0, first);
             pool(DrawPoolType::LIGHT).setOpacity(0.5f, true);
             fill(corners(10, 0, 19, 9), Color::green);
             image(20, first);
         }, {6, 6, 6}, {}},
    });
}

TEST_F(DrawPoolTest, ReplayLeavesOutASolidThatTheNextOpaqueImageCoversWhole)
{
    const TexturePtr opaque = redTexture(255, 255);
    const TexturePtr translucent = redTexture(255, 128);
    const auto image = [](const Rect& rect, const TexturePtr& drawn, const Color& color = Color::white) {
        g_drawPool.addTexturedRect(rect, drawn, corners(0, 0, 7, 7), color);
    };
    expectReplays({
        {"an opaque image over the whole solid", [&] {
             fill(corners(2, 2, 9, 9), Color::blue);
             image(corners(0, 0, 9, 9), opaque);
         }, {6}, {{Point(1, 1), Red}, {Point(9, 9), Red}, {Point(10, 10), Pixel({0, 0, 0, 255})}}},
        {"the solid reaches one pixel past the image", [&] {
             fill(corners(0, 0, 10, 9), Color::blue);
             image(corners(0, 0, 9, 9), opaque);
         }, {12}, {{Point(9, 5), Red}, {Point(10, 5), Blue}}},
        {"a translucent image", [&] {
             fill(corners(0, 0, 9, 9), Color::blue);
             image(corners(0, 0, 9, 9), translucent);
         }, {12}, {}},
        {"an image of a translucent colour", [&] {
             fill(corners(0, 0, 9, 9), Color::blue);
             image(corners(0, 0, 9, 9), opaque, Color(255, 255, 255, 128));
         }, {12}, {}},
        {"an image at half opacity", [&] {
             fill(corners(0, 0, 9, 9), Color::blue);
             pool(DrawPoolType::LIGHT).setOpacity(0.5f, true);
             image(corners(0, 0, 9, 9), opaque);
         }, {6, 6}, {}},
        {"an image clipped where the solid is not", [&] {
             fill(corners(0, 0, 9, 9), Color::blue);
             pool(DrawPoolType::LIGHT).setClipRect(corners(0, 0, 4, 9), true);
             image(corners(0, 0, 9, 9), opaque);
         }, {6, 6}, {{Point(7, 5), Blue}}},
        {"an image off the pixel grid", [&] {
             fill(corners(0, 0, 9, 9), Color::blue);
             auto coords = std::make_shared<CoordsBuffer>();
             for (const auto& [x, y] : std::vector<std::pair<float, float>>{
                      {0, 0}, {10.5f, 0}, {0, 10}, {0, 10}, {10.5f, 0}, {10.5f, 10}}) {
                 coords->vertices().addVertex(x, y);
                 coords->textureCoords().addVertex(x, y);
             }
             g_drawPool.addTexturedCoordsBuffer(opaque, coords, Color::white);
         }, {12}, {}},
        {"an opaque image over the solid, then a solid it does not cover", [&] {
             fill(corners(0, 0, 9, 9), Color::blue);
             image(corners(0, 0, 9, 9), opaque);
             fill(corners(10, 0, 19, 9), Color::green);
         }, {12}, {{Point(5, 5), Red}, {Point(15, 5), Green}}},
    });
}

TEST_F(DrawPoolTest, TheLastFrameStaysCurrentUntilAPoolPublishesOrReplaysEveryFrame)
{
    EXPECT_FALSE(g_drawPool.isLastFrameCurrent()) << "nothing was drawn yet";
    const auto ui = [](const Rect& rect) {
        g_drawPool.preDraw(DrawPoolType::FOREGROUND, [rect] { fill(rect, Color::red); });
    };
    ui(corners(0, 0, 9, 9));
    EXPECT_FALSE(g_drawPool.isLastFrameCurrent());
    g_drawPool.draw();
    EXPECT_TRUE(g_drawPool.isLastFrameCurrent());

    // The same frame again is dropped; a changed one is new.
    ui(corners(0, 0, 9, 9));
    EXPECT_TRUE(g_drawPool.isLastFrameCurrent());
    // A frame that differs from the one last drawn is new, so the last frame is no longer current
    // until it is drawn.
    ui(corners(0, 0, 19, 9));
    EXPECT_FALSE(g_drawPool.isLastFrameCurrent());
    g_drawPool.draw();
    EXPECT_TRUE(g_drawPool.isLastFrameCurrent());

    // A change of viewport alone makes the last frame not current.
    g_graphics.setViewportSize(Size(SurfaceWidth - 1, SurfaceHeight));
    EXPECT_FALSE(g_drawPool.isLastFrameCurrent()) << "a new viewport";
    g_drawPool.draw();
    EXPECT_TRUE(g_drawPool.isLastFrameCurrent());

    // A pool without a framebuffer replays its draws on every frame: the same pixels while its draws tell all
    // they paint, but anything with an action of unknown effect.
    g_drawPool.preDraw(DrawPoolType::LIGHT, [] { fill(corners(0, 0, 9, 9), Color::blue); });
    EXPECT_FALSE(g_drawPool.isLastFrameCurrent());
    g_drawPool.draw();
    EXPECT_TRUE(g_drawPool.isLastFrameCurrent());
    // A frame holding an action is not current even after it is drawn, since the action's effect
    // on the pixels is unknown.
    g_drawPool.preDraw(DrawPoolType::LIGHT, [] { g_drawPool.getCurrentPool()->addAction([] {}); });
    g_drawPool.draw();
    EXPECT_FALSE(g_drawPool.isLastFrameCurrent());
    // Once the light pool's frame no longer holds the action, a single draw makes the last frame
    // current again.
    g_drawPool.preDraw(DrawPoolType::LIGHT, nullptr);
    g_drawPool.draw();
    EXPECT_TRUE(g_drawPool.isLastFrameCurrent());

    // So does a screen shader.
    g_drawPool.setScreenShader(g_painter->getTexturedProgram());
    EXPECT_FALSE(g_drawPool.isLastFrameCurrent());
    g_drawPool.setScreenShader(nullptr);
}

TEST_F(DrawPoolTest, LikeTexturedDrawsJoinUntilTheStateChanges)
{
    auto texture = std::make_shared<Texture>(Size(8, 8));
    const auto draw = [&](int x) { g_drawPool.addTexturedRect(corners(x, 0, x + 7, 7), texture, corners(0, 0, 7, 7)); };
    const PainterShaderProgramPtr program = g_painter->getTexturedProgram();
    struct Case
    {
        const char* change;
        std::function<void(DrawPool&)> apply;
        size_t objects; // after a draw, the change and another draw
    };
    // Each count covers both draws plus whatever the change adds: 1 means the second draw joined
    // the first, and 2 means the change began a new object.
    const Case cases[] = {
        {"nothing", [](DrawPool&) {}, 1},
        {"the same opacity", [](DrawPool& p) { p.setOpacity(1.0f); }, 1},
        {"opacity", [](DrawPool& p) { p.setOpacity(0.5f); }, 2},
        {"one-shot opacity", [](DrawPool& p) { p.setOpacity(0.5f, true); }, 2},
        {"clip", [](DrawPool& p) { p.setClipRect(corners(0, 0, 3, 3)); }, 2},
        {"composition", [](DrawPool& p) { p.setCompositionMode(CompositionMode::Addition); }, 2},
        {"shader", [&](DrawPool& p) { p.setShaderProgram(program); }, 2},
        {"translation", [](DrawPool& p) { p.translate(1, 0); }, 2},
        {"rotation", [](DrawPool& p) { p.rotate(0, 0, 1.0f); }, 2},
        {"scale", [](DrawPool& p) { p.scale(2.0f); }, 2},
        {"pushed and popped", [](DrawPool& p) { p.pushTransformMatrix(); p.translate(1, 0); p.popTransformMatrix(); }, 1},
        {"the colour", [&](DrawPool&) { g_drawPool.addTexturedRect(corners(0, 0, 7, 7), texture, corners(0, 0, 7, 7), Color::red); }, 3},
        {"the draw order", [](DrawPool& p) { p.setDrawOrder(SecondDrawOrder); }, 2},
    };
    // Objects are summed over every draw order, because the case that changes the draw order puts
    // the second draw in another list.
    for (const Case& c : cases) {
        DrawPool& light = begin(DrawPoolType::LIGHT);
        draw(0);
        c.apply(light);
        draw(10);
        size_t objects = 0;
        for (uint8_t order = 0; order < DrawOrderCount; ++order)
            objects += light.getObjects(order).size();
        EXPECT_EQ(objects, c.objects) << c.change;
        light.setDrawOrder(FirstDrawOrder);
        light.release();
    }
}

TEST_F(DrawPoolTest, LikeAtlasDrawsReadTheirTexelsFromTheirRegion)
{
    auto atlas = std::make_shared<TextureAtlas>(1, 2048, true);
    auto ui = DrawPool::create(DrawPoolType::FOREGROUND_MAP, atlas);
    std::vector<uint8_t> pixels(16 * 16 * 4, 255);
    const auto makeTexture = [&] {
        auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(16, 16), 4, pixels.data()), false);
        texture->create();
        texture->allowAtlasCache();
        atlas->addTexture(*texture);
        return texture;
    };
    const TexturePtr first = makeTexture();
    const TexturePtr second = makeTexture();
    // After the flush both textures have regions; the second region is not at the page's corner,
    // so a missing offset would show in the coordinates.
    atlas->flush();
    const AtlasRegion* region = second->getAtlasRegion(1);
    ASSERT_NE(region, nullptr);
    ASSERT_NE(region->x + region->y, 0);

    DrawPool::DrawMethod method;
    method.src = corners(2, 3, 9, 11);
    ui->resetState();
    for (int i = 0; i < 3; ++i) {
        // Three like draws of the same region join into one object of 18 vertices.
        method.dest = corners(i * 10, 0, i * 10 + 7, 8);
        ui->add(Color::white, second, method);
    }
    ASSERT_THAT(ui->getObjects(0), SizeIs(1));
    // The inclusive source (2, 3, 9, 11) has its right and bottom edges at 10 and 12, shifted by
    // the region's position.
    const float l = region->x + 2, t = region->y + 3, r = region->x + 10, b = region->y + 12;
    const std::vector<float> quad{l, t, r, t, l, b, l, b, r, t, r, b};
    std::vector<float> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), quad.begin(), quad.end());
    EXPECT_THAT(ui->getObjects(0)[0].coords->textureCoords().values(), testing::ElementsAreArray(expected));
    EXPECT_EQ(ui->getObjects(0)[0].coords->getVertexCount(), 18);
    ui->release();
}

TEST_F(DrawPoolTest, ALikeTexturedDrawJoinsOnlyWhatTheDrawBeforeWentTo)
{
    auto texture = std::make_shared<Texture>(Size(8, 8));
    auto other = std::make_shared<Texture>(Size(8, 8));
    const auto draw = [&](const TexturePtr& t) { g_drawPool.addTexturedRect(corners(0, 0, 7, 7), t, corners(0, 0, 7, 7)); };
    struct Case
    {
        const char* between;
        DrawPoolType type;
        std::function<void(DrawPool&)> apply;
        size_t objects; // after a draw, the step between and the same draw again
        size_t vertices;
    };
    const Case cases[] = {
        {"an action", DrawPoolType::LIGHT, [](DrawPool& p) { p.addAction([] {}); }, 3, 12},
        {"a fill", DrawPoolType::LIGHT, [](DrawPool&) { fill(corners(0, 0, 3, 3), Color::red); }, 3, 18},
        {"another texture", DrawPoolType::LIGHT, [&](DrawPool&) { draw(other); }, 3, 18},
        {"a flush", DrawPoolType::LIGHT, [](DrawPool& p) { p.flush(); }, 2, 12},
        {"a rejected draw", DrawPoolType::LIGHT, [&](DrawPool&) { g_drawPool.addTexturedRect(corners(0, 0, 7, 7), texture, Rect()); }, 1, 12},
        // A grouping pool sends a like draw back to its state's first buffer.
        {"another texture, grouped", DrawPoolType::CREATURE_INFORMATION, [&](DrawPool&) { draw(other); }, 2, 18},
    };
    for (const Case& c : cases) {
        DrawPool& p = begin(c.type);
        draw(texture);
        c.apply(p);
        draw(texture);
        size_t objects = 0;
        size_t vertices = 0;
        const auto count = [&](const std::vector<DrawPool::DrawObject>& list) {
            objects += list.size();
            for (const auto& object : list)
                vertices += object.coords ? object.coords->getVertexCount() : 0;
        };
        count(p.getFlushedObjects());
        for (uint8_t order = 0; order < DrawOrderCount; ++order)
            count(p.getObjects(order));
        EXPECT_EQ(objects, c.objects) << c.between;
        EXPECT_EQ(vertices, c.vertices) << c.between;
        p.release();
    }
}

TEST_F(DrawPoolTest, ALikeAtlasDrawAfterItsRegionIsReleasedDrawsTheTextureItself)
{
    auto atlas = std::make_shared<TextureAtlas>(1, 2048, true);
    auto ui = DrawPool::create(DrawPoolType::FOREGROUND_MAP, atlas);
    std::vector<uint8_t> pixels(16 * 16 * 4, 255);
    TexturePtr texture;
    for (int i = 0; i < 2; ++i) { // the second lies away from the page's corner
        texture = std::make_shared<Texture>(std::make_shared<Image>(Size(16, 16), 4, pixels.data()), false);
        texture->create();
        texture->allowAtlasCache();
        atlas->addTexture(*texture);
    }
    atlas->flush();
    const AtlasRegion* region = texture->getAtlasRegion(1);
    ASSERT_NE(region, nullptr);
    ASSERT_NE(region->x + region->y, 0);

    DrawPool::DrawMethod method;
    method.dest = corners(0, 0, 15, 15);
    method.src = corners(0, 0, 15, 15);
    ui->resetState();
    ui->add(Color::white, texture, method);
    // Once the region is removed, the next like draw does not join the atlas object: it becomes a
    // second object that reads the texture's own texels, 0 to 16.
    atlas->removeTexture(texture->getId(), region->layer);
    ASSERT_EQ(texture->getAtlasRegion(1), nullptr);
    ui->add(Color::white, texture, method);

    const auto& objects = ui->getObjects(0);
    ASSERT_THAT(objects, SizeIs(2));
    EXPECT_EQ(objects[0].state.textureId, atlas->getPage(TextureAtlas::Nearest, 0)->getTexture()->getId());
    EXPECT_EQ(objects[1].coords->textureCoords().values(),
              (std::vector<float>{0, 0, 16, 0, 0, 16, 0, 16, 16, 0, 16, 16}));
    ui->release();
}

TEST_F(DrawPoolTest, FramesHandedToTheRenderThreadAreConsistent)
{
    DrawPool& light = pool(DrawPoolType::LIGHT);
    constexpr int Frames = 10000;
    std::atomic<bool> done{false};
    std::thread preparer([&] {
        for (int frame = 0; frame < Frames; ++frame) {
            while (light.isReady())
                std::this_thread::yield();
            // Frame n fills n % 4 + 1 squares, so any frame handed over whole has between 6 and 24
            // vertices.
            g_drawPool.preDraw(DrawPoolType::LIGHT, [frame] {
                for (int i = 0; i <= frame % 4; ++i)
                    fill(corners(i * 10, 0, i * 10 + 9, 9), i % 2 ? Color::red : Color::green);
            });
        }
        done = true;
    });
    int replayed = 0;
    // The loop runs until the preparer is done and its last frame has been taken; isReady is read
    // before drawObjects because the replay takes the frame.
    while (!done || light.isReady()) {
        const bool fresh = light.isReady();
        g_drawPool.drawObjects(light);
        if (fresh) {
            ++replayed;
            int vertices = 0;
            for (const auto& object : light.getDrawingObjects())
                vertices += object.coords->getVertexCount();
            ASSERT_GE(vertices, 6);
            ASSERT_LE(vertices, 24);
        }
    }
    preparer.join();
    EXPECT_GT(replayed, 0);
}

} // namespace

// A translucent draw blends into the interface's transparent framebuffer once; composing that image takes its
// colours as they are, so over black a draw shows at its opacity (and ghost mode's), not at its square.
TEST_F(DrawPoolTest, TranslucentInterfaceDrawsAreComposedAtTheirOpacityOnce)
{
    pool(DrawPoolType::FOREGROUND).resize(Size(SurfaceWidth, SurfaceHeight));
    struct Case
    {
        float opacity;
        float ghost;
        int red;
    };
    // Over black the red shows at the opacity once: 0.5 of 255 gives 128 and 0.8 gives 204, where
    // blending twice would give 64 for 0.5; with ghost mode at 0.5 the product 0.25 gives 64.
    for (const Case c : {Case{0.5f, 1.0f, 128}, Case{0.8f, 1.0f, 204}, Case{1.0f, 1.0f, 255}, Case{0.5f, 0.5f, 64}}) {
        SCOPED_TRACE(std::to_string(c.opacity) + " in ghost mode " + std::to_string(c.ghost));
        g_drawPool.setGhostOpacity(c.ghost);
        g_drawPool.preDraw(DrawPoolType::FOREGROUND, [&] {
            pool(DrawPoolType::FOREGROUND).setOpacity(c.opacity);
            fill(corners(10, 10, 29, 29), Color::red);
        });
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::black);
        g_drawPool.draw();
        EXPECT_NEAR(pixelAt(20, 20)[0], c.red, 1);
        // Around the square the interface framebuffer is transparent, so the black under it shows.
        EXPECT_EQ(pixelAt(40, 20), (Pixel{0, 0, 0, 255})) << "transparent around it";
    }
    g_drawPool.setGhostOpacity(1.0f);
}

// The map image is put where the frame says, cleared to the frame's own colour, even when its draws are
// those of the frame before: after a resize of its framebuffer, and after a move of its rectangle alone.
TEST_F(DrawPoolTest, TheMapImageTakesEachFramesRectAndClearColour)
{
    DrawPool& map = pool(DrawPoolType::MAP);
    map.setAfterDraw([] { g_painter->setAlphaWriting(true); });
    const Color sea(39, 76, 165, 255);
    const auto frame = [&](const Size& buffer, const Point& at) {
        map.resize(buffer);
        // The draws are placed at Rect(at, buffer) on screen, taken from the whole framebuffer,
        // and cleared to sea.
        g_drawPool.preDraw(
            DrawPoolType::MAP, [] { fill(corners(0, 0, 9, 9), Color::red); }, nullptr,
            Rect(at, buffer), Rect(Point(0, 0), buffer), sea);
        const bool published = map.isReady();
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::black);
        g_drawPool.draw();
        return published;
    };
    // Going back and forth between sizes resizes the framebuffer each time; the cleared colour
    // shows under the empty part of every size.
    for (const Size& buffer : {Size(40, 30), Size(50, 40), Size(40, 30)}) {
        SCOPED_TRACE(std::to_string(buffer.width()) + "x" + std::to_string(buffer.height()));
        frame(buffer, Point(0, 0));
        EXPECT_EQ(pixelAt(5, 5), (Pixel{255, 0, 0, 255}));
        EXPECT_EQ(pixelAt(20, 20), (Pixel{39, 76, 165, 255})) << "the frame's colour under what it leaves empty";
    }

    // Same size and place: the frame is dropped; only moving the destination rectangle makes it
    // publish, and the old place turns black.
    ASSERT_FALSE(frame(Size(40, 30), Point(0, 0))) << "the same frame is dropped";
    EXPECT_TRUE(frame(Size(40, 30), Point(100, 50))) << "moved";
    EXPECT_EQ(pixelAt(105, 55), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(5, 5), (Pixel{0, 0, 0, 255}));
    // The destination is narrowed to 20 x 15 while the source stays 40 x 30, so the whole image
    // fits into (100, 50) to (119, 64); (125, 60) lies outside it.
    g_drawPool.preDraw(
        DrawPoolType::MAP, [] { fill(corners(0, 0, 9, 9), Color::red); }, nullptr, Rect(100, 50, 20, 15),
        Rect(0, 0, 40, 30), sea);
    EXPECT_TRUE(map.isReady()) << "narrowed";
    g_drawPool.draw();
    EXPECT_EQ(pixelAt(102, 52), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(125, 60), (Pixel{0, 0, 0, 255}));
}

// A pool whose frames are discarded shows nothing from the next draw on, until it publishes again; a frame
// published after the discard is drawn as usual.
TEST_F(DrawPoolTest, DiscardedFramesAreNeitherReplayedNorComposed)
{
    DrawPool& map = pool(DrawPoolType::MAP);
    DrawPool& light = pool(DrawPoolType::LIGHT);
    map.resize(Size(SurfaceWidth, SurfaceHeight));
    map.setAfterDraw([] { g_painter->setAlphaWriting(true); });
    const auto publish = [&] {
        // The map drops unchanged frames, so a repaint is asked for first, so that each publish
        // really publishes.
        map.repaint();
        g_drawPool.preDraw(DrawPoolType::MAP, [] { fill(corners(0, 0, 9, 9), Color::red); });
        g_drawPool.preDraw(DrawPoolType::LIGHT, [] { fill(corners(20, 0, 29, 9), Color::green); });
    };
    const auto shown = [] {
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::black);
        g_drawPool.draw();
        // The pair reports whether the map's red square and the light pool's green square are
        // shown.
        return std::pair(pixelAt(5, 5)[0] == 255, pixelAt(25, 5)[1] == 255);
    };
    publish();
    EXPECT_EQ(shown(), std::pair(true, true));

    map.discardFrames();
    light.discardFrames();
    EXPECT_FALSE(g_drawPool.isLastFrameCurrent());
    // The draw right after the discard shows neither pool; only after the second such draw is the
    // last frame current, since nothing is replayed any more.
    EXPECT_EQ(shown(), std::pair(false, false));
    EXPECT_EQ(shown(), std::pair(false, false));
    EXPECT_TRUE(g_drawPool.isLastFrameCurrent()) << "nothing is replayed any more";

    // Published but not yet replayed, then discarded: dropped too.
    publish();
    map.discardFrames();
    light.discardFrames();
    EXPECT_EQ(shown(), std::pair(false, false));

    // Discarding when nothing is pending does not stop a frame published afterwards from being
    // shown.
    map.discardFrames();
    light.discardFrames();
    publish();
    EXPECT_EQ(shown(), std::pair(true, true));
}

// A texture made on its first replay, which publishes another pool's frame as a preparing thread may at that
// moment.
class PublishingTexture : public Texture
{
public:
    PublishingTexture(const ImagePtr& image, std::function<void()> onCreate)
        : Texture(image, false), m_onCreate(std::move(onCreate))
    {
    }
    void create() override
    {
        Texture::create();
        // exchange empties the callback before it runs, so it fires on the first create only.
        if (auto onCreate = std::exchange(m_onCreate, nullptr))
            onCreate();
    }

private:
    std::function<void()> m_onCreate;
};

// A window composed in parts puts on screen only what changed; a frame published while the render thread
// draws must not be drawn outside what it presents, or the window would never show it.
TEST_F(DrawPoolTest, AFramePublishedDuringADrawInPartsWaitsForTheNextDraw)
{
    DrawPool& map = pool(DrawPoolType::MAP);
    map.resize(Size(SurfaceWidth, SurfaceHeight));
    pool(DrawPoolType::FOREGROUND).resize(Size(SurfaceWidth, SurfaceHeight));
    const Rect lightSquare = corners(60, 40, 69, 49);
    std::vector<uint8_t> white(8 * 8 * 4, 255);
    const auto texture = std::make_shared<PublishingTexture>(std::make_shared<Image>(Size(8, 8), 4, white.data()), [&] {
        g_drawPool.preDraw(DrawPoolType::LIGHT, [&] { fill(lightSquare, Color::green); });
    });
    // With the window keeping its frame, draws after the first whole one are composed in parts,
    // from the frame damage.
    g_drawPool.setWindowKeepsFrame(true);
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::black);
    g_drawPool.preDraw(DrawPoolType::MAP, [] { fill(corners(0, 0, 9, 9), Color::red); });
    g_drawPool.preDraw(DrawPoolType::FOREGROUND, [] { fill(corners(0, 20, 9, 29), Color::blue); });
    // Drawn whole, then composed in parts from the next draw on.
    g_drawPool.draw();
    g_drawPool.draw();
    // The texture's first create happens while this map frame is being replayed, and it publishes
    // a new light frame in the middle of the draw.
    g_drawPool.preDraw(DrawPoolType::MAP, [&] {
        fill(corners(0, 0, 9, 9), Color::red);
        g_drawPool.addTexturedRect(corners(20, 0, 27, 7), texture, Rect(0, 0, 8, 8));
    });

    for (int draw = 0; draw < 2; ++draw) {
        SCOPED_TRACE("draw " + std::to_string(draw));
        g_drawPool.draw();
        const FrameDamage& damage = g_drawPool.getFrameDamage();
        // The light square counts as presented when the damage is full or a single damage
        // rectangle contains both of its corners.
        const bool presented = damage.isFull() || std::ranges::any_of(damage.rects(), [&](const Rect& rect) {
            return rect.contains(lightSquare.topLeft()) && rect.contains(lightSquare.bottomRight());
        });
        // If the green shows in a draw, that draw must have presented it; the checks after the
        // loop show it appears by the next draw.
        if (pixelAt(65, 45)[1] == 255) {
            EXPECT_TRUE(presented) << "drawn where the window is not put again";
        }
    }
    EXPECT_EQ(pixelAt(65, 45)[1], 255) << "shown by the draw after";
    EXPECT_EQ(pixelAt(23, 3), (Pixel{255, 255, 255, 255}));
}
