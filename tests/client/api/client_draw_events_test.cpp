// The client as the application's draw-events object: which pools it lets the application draw, how it
// finds, keeps and lets go of the map panel "gameMapPanel", map screenshots and the viewport-edge globals.
// The map panel is a fake widget that records what the client asks of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/api/client_api_fixture.h"
#include "client/world/map_panel.h"
#include "core/clock.h"
#include "core/vtml_node.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/support/headless_gl.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

using testing::ElementsAre;

// A map widget that records the client's calls. Its destroyed flag is its own atomic, so pool preparations
// on other threads may ask while the test destroys it. At namespace scope: its Lua class name is its name.
class FakeMapPanel : public UIWidget, public MapPanel
{
public:
    using UIWidget::draw;

    bool isDestroyed() const override { return m_gone; }
    void draw(DrawPoolType type) override
    {
        record("draw " + std::to_string(static_cast<int>(type)));
        if (drawer)
            drawer(type);
    }
    void updateMapRect() override { record("updateMapRect"); }
    void preLoad() override { record("preLoad"); }
    bool isDrawingLights() const override { return drawingLights; }
    void doMapScreenshot(const std::string& fileName, uint16_t marginX, uint16_t marginY) override
    {
        record("screenshot " + fileName + " " + std::to_string(marginX) + " " + std::to_string(marginY));
    }
    void setDrawViewportEdge(bool enabled) override { m_viewportEdge = enabled; }
    bool isDrawingViewportEdge() const override { return m_viewportEdge; }

    void destroyPanel()
    {
        m_gone = true;
        destroy();
    }

    std::vector<std::string> takeCalls()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_calls, {});
    }

    std::atomic<bool> drawingLights{false};
    // What the panel puts into the pools, when set.
    std::function<void(DrawPoolType)> drawer;

private:
    void record(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    std::atomic<bool> m_gone{false};
    std::atomic<bool> m_viewportEdge{false};
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

namespace {

class ClientDrawEventsTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        static const bool dispatchersReady = [] {
            g_dispatcher.init(1);
            g_renderDispatcher.init(1);
            return true;
        }();
        (void)dispatchersReady;
        m_gl.emplace(Size(320, 240));
        ASSERT_TRUE(m_gl->ok()) << m_gl->error();
        g_graphics.init(Size(320, 240));
        g_graphics.setViewportSize(Size(320, 240));
        g_drawPool.init();
        g_lua.registerClass<FakeMapPanel, UIWidget>();
        g_ui.init();
        g_ui.resize(Size(320, 240));
        g_client.dropMapPanel();
    }

    void TearDown() override
    {
        g_client.dropMapPanel();
        g_game.processDisconnect();
        for (const auto& panel : m_panels) {
            if (!panel->isDestroyed())
                panel->destroyPanel();
        }
        m_panels.clear();
        g_ui.terminate();
        g_dispatcher.poll();
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.terminate();
        g_graphics.terminate();
        g_renderDispatcher.poll();
        m_gl.reset();
        ClientApiTest::TearDown();
    }

    // A fake map panel under the UI root, with the map panel's id unless told otherwise.
    std::shared_ptr<FakeMapPanel> addPanel(const std::string& id = Client::MapPanelId)
    {
        auto panel = std::make_shared<FakeMapPanel>();
        m_panels.push_back(panel);
        panel->setId(id);
        g_ui.getRootWidget()->addChild(panel);
        return panel;
    }

    static void goOnline() { g_game.processGameStart(); }

    std::optional<HeadlessGL> m_gl;
    std::vector<std::shared_ptr<FakeMapPanel>> m_panels;
};

bool canDraw(DrawPoolType type) { return g_client.canDraw(type); }

TEST_F(ClientDrawEventsTest, OfflineOnlyTheInterfacePoolCanDrawAndNoPanelIsKept)
{
    const auto panel = addPanel();
    const DrawPool& interfacePool = *g_drawPool.get(DrawPoolType::FOREGROUND);

    EXPECT_FALSE(canDraw(DrawPoolType::MAP));
    EXPECT_FALSE(canDraw(DrawPoolType::CREATURE_INFORMATION));
    EXPECT_FALSE(canDraw(DrawPoolType::LIGHT));
    EXPECT_FALSE(canDraw(DrawPoolType::FOREGROUND_MAP));
    EXPECT_FALSE(canDraw(DrawPoolType::LAST));

    // Pool 4 alone decides: due after its refresh delay, not while its last frame waits for the render thread.
    g_clock.setMicros(g_clock.micros() + 1'000'000);
    ASSERT_TRUE(interfacePool.canRepaint());
    EXPECT_TRUE(canDraw(DrawPoolType::FOREGROUND));
    g_client.draw(DrawPoolType::FOREGROUND);
    ASSERT_FALSE(interfacePool.canRepaint());
    EXPECT_FALSE(canDraw(DrawPoolType::FOREGROUND));

    // Offline the map pools draw nothing and look for no panel.
    g_client.draw(DrawPoolType::MAP);
    EXPECT_EQ(g_client.getMapPanel(), nullptr);
    EXPECT_THAT(panel->takeCalls(), ElementsAre());
}

TEST_F(ClientDrawEventsTest, AnUnchangingInterfaceIsNotPreparedAgainUntilAChangeAsksForIt)
{
    DrawPool& interfacePool = *g_drawPool.get(DrawPoolType::FOREGROUND);
    const UIWidgetPtr root = g_ui.getRootWidget();
    auto first = UIWidget::create();
    auto second = UIWidget::create();
    root->addChild(first);
    root->addChild(second);
    first->setRect(Rect(10, 10, 40, 20));
    second->setRect(Rect(20, 20, 40, 20));
    // Prepares and replays a frame when the client lets it; false when it does not.
    const auto prepared = [&] {
        if (!canDraw(DrawPoolType::FOREGROUND))
            return false;
        g_client.draw(DrawPoolType::FOREGROUND);
        g_drawPool.drawObjects(interfacePool);
        return true;
    };
    g_clock.setMicros(g_clock.micros() + 1'000'000);
    ASSERT_TRUE(prepared());

    const struct
    {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"background colour", [&] { first->setBackgroundColor(Color::red); }},
        {"text", [&] { first->setText("label"); }},
        {"image colour", [&] { first->setImageColor(Color::blue); }},
        {"position", [&] { first->setPosition(Point(12, 12)); }},
        {"hidden", [&] { second->setVisible(false); }},
        {"shown", [&] { second->setVisible(true); }},
        {"raised", [&] { first->raise(); }},
        {"child added", [&] { first->addChild(UIWidget::create()); }},
        {"destroyed", [&] { first->destroyChildren(); }},
        {"style", [&] {
             const VTMLNodePtr style = VTMLNode::create("Style");
             style->addChild(VTMLNode::create("phantom", "true"));
             second->applyStyle(style);
         }},
    };
    for (const auto& [change, apply] : changes) {
        SCOPED_TRACE(change);
        // Unchanged: not prepared again, however long it stays so.
        g_clock.setMicros(g_clock.micros() + 1'000'000);
        ASSERT_FALSE(prepared());
        apply();
        // Geometry and tree events are deferred; the logic loop runs them before it prepares a frame.
        g_dispatcher.poll();
        EXPECT_TRUE(prepared());
        EXPECT_FALSE(prepared());
    }
}

TEST_F(ClientDrawEventsTest, OnlineTheFirstMapDrawFindsThePanelAndARecreatedOneIsFoundAgain)
{
    goOnline();
    EXPECT_TRUE(canDraw(DrawPoolType::MAP));
    // Until the scripts make it, every map pool is skipped; a widget of another kind with the id is no panel.
    g_client.draw(DrawPoolType::MAP);
    auto plain = UIWidget::create();
    plain->setId(Client::MapPanelId);
    g_ui.getRootWidget()->addChild(plain);
    g_client.draw(DrawPoolType::MAP);
    EXPECT_EQ(g_client.getMapPanel(), nullptr);
    plain->destroy();

    // Nested below other widgets it is found all the same, but only by the map pool.
    const auto holder = addPanel("gameRootPanel");
    auto first = std::make_shared<FakeMapPanel>();
    m_panels.push_back(first);
    first->setId(Client::MapPanelId);
    holder->addChild(first);
    g_client.draw(DrawPoolType::LIGHT);
    EXPECT_EQ(g_client.getMapPanel(), nullptr);
    g_client.draw(DrawPoolType::MAP);
    EXPECT_EQ(g_client.getMapPanel(), first);
    EXPECT_THAT(first->takeCalls(), ElementsAre("draw 0"));

    g_client.draw(DrawPoolType::FOREGROUND_MAP);
    g_client.draw(DrawPoolType::LIGHT);
    g_client.preLoad();
    EXPECT_THAT(first->takeCalls(), ElementsAre("draw 1", "draw 3", "draw 2", "updateMapRect", "preLoad"));

    EXPECT_FALSE(canDraw(DrawPoolType::LIGHT));
    first->drawingLights = true;
    EXPECT_TRUE(canDraw(DrawPoolType::LIGHT));

    // Destroyed and made again: the next preLoad lets go of the old one, the next map draw finds the new one.
    first->destroyPanel();
    const auto second = addPanel();
    g_client.preLoad();
    EXPECT_EQ(g_client.getMapPanel(), nullptr);
    EXPECT_FALSE(canDraw(DrawPoolType::LIGHT));
    g_client.draw(DrawPoolType::MAP);
    EXPECT_EQ(g_client.getMapPanel(), second);
    EXPECT_THAT(first->takeCalls(), ElementsAre());
    EXPECT_THAT(second->takeCalls(), ElementsAre("draw 0"));

    // A destroyed panel is also let go of by a draw, which then draws nothing.
    second->destroyPanel();
    g_client.draw(DrawPoolType::FOREGROUND_MAP);
    EXPECT_EQ(g_client.getMapPanel(), nullptr);
    EXPECT_THAT(second->takeCalls(), ElementsAre());

    // The interface pool keeps the panel online and lets go of it offline.
    const auto third = addPanel();
    g_client.draw(DrawPoolType::MAP);
    g_client.draw(DrawPoolType::FOREGROUND);
    EXPECT_EQ(g_client.getMapPanel(), third);
    g_game.processDisconnect();
    g_client.draw(DrawPoolType::FOREGROUND);
    EXPECT_EQ(g_client.getMapPanel(), nullptr);
}

TEST_F(ClientDrawEventsTest, TheForegroundMapStepRunsTheMapTextWorkWithOrWithoutAPanel)
{
    g_mapTextDispatcher.init(1);
    goOnline();
    int runs = 0;
    g_mapTextDispatcher.addEvent([&runs] { ++runs; });
    g_client.draw(DrawPoolType::FOREGROUND_MAP);
    EXPECT_EQ(runs, 1) << "without a panel";

    const auto panel = addPanel();
    g_client.draw(DrawPoolType::MAP);
    g_mapTextDispatcher.addEvent([&runs] { ++runs; });
    g_client.draw(DrawPoolType::FOREGROUND_MAP);
    EXPECT_EQ(runs, 2) << "with a panel";
    EXPECT_THAT(panel->takeCalls(), ElementsAre("draw 0", "draw 1", "draw 3"));
}

TEST_F(ClientDrawEventsTest, MapScreenshotsNeedAPanelAndHaveMarginsOfThreeSprites)
{
    g_client.doMapScreenshot("");
    goOnline();
    const auto panel = addPanel();
    g_client.doMapScreenshot("");
    EXPECT_THAT(panel->takeCalls(), ElementsAre());

    g_client.draw(DrawPoolType::MAP);
    panel->takeCalls();
    ASSERT_EQ(g_gameConfig.getSpriteSize(), 32);
    g_client.doMapScreenshot("");
    g_client.doMapScreenshot("shot.png");
    EXPECT_THAT(panel->takeCalls(), ElementsAre("screenshot screenshot_map.png 96 96", "screenshot shot.png 96 96"));
}

TEST_F(ClientDrawEventsTest, ViewportEdgeGlobalsReachOnlyALivePanel)
{
    goOnline();
    const auto panel = addPanel();
    runLua("setDrawViewportEdge(true)");
    EXPECT_FALSE(evalLua<bool>("isDrawingViewportEdge()"));
    EXPECT_FALSE(panel->isDrawingViewportEdge());

    g_client.draw(DrawPoolType::MAP);
    runLua("setDrawViewportEdge(true)");
    EXPECT_TRUE(panel->isDrawingViewportEdge());
    EXPECT_TRUE(evalLua<bool>("isDrawingViewportEdge()"));
    EXPECT_TRUE(evalLua<bool>("g_spriteAppearances.setDrawViewportEdge == nil"));

    // Destroyed but not yet let go of: as if there were none.
    panel->destroyPanel();
    EXPECT_FALSE(evalLua<bool>("isDrawingViewportEdge()"));
    runLua("setDrawViewportEdge(false)");
    EXPECT_TRUE(panel->isDrawingViewportEdge());
}

// The map pool's preparation replaces the panel while the light and foreground-map preparations read it on
// other threads; run under the TSan preset to check the hand-over.
TEST_F(ClientDrawEventsTest, ThePanelIsReplacedWhilePoolsPrepare)
{
    goOnline();
    addPanel()->drawingLights = true;
    g_client.draw(DrawPoolType::MAP);

    std::atomic<bool> stop{false};
    std::atomic<int> lightDraws{0};
    const auto prepare = [&](DrawPoolType type) {
        while (!stop) {
            if (g_client.canDraw(DrawPoolType::LIGHT))
                ++lightDraws;
            g_client.draw(type);
        }
    };
    std::thread light(prepare, DrawPoolType::LIGHT);
    std::thread creatures(prepare, DrawPoolType::CREATURE_INFORMATION);
    for (int round = 0; round < 200; ++round) {
        const auto old = m_panels.back();
        old->destroyPanel();
        auto next = addPanel();
        next->drawingLights = true;
        g_client.preLoad();
        g_client.draw(DrawPoolType::MAP);
        EXPECT_EQ(g_client.getMapPanel(), next);
        old->takeCalls();
    }
    stop = true;
    light.join();
    creatures.join();
    EXPECT_EQ(g_client.getMapPanel(), m_panels.back());
}

} // namespace

// Once the client lets go of the panel, destroyed while online or left behind by going offline, its map
// pools show nothing more: the window shows what lies beneath, until a panel draws again.
TEST_F(ClientDrawEventsTest, ThePoolsOfAPanelLetGoOfAreNoLongerShown)
{
    g_drawPool.get(DrawPoolType::MAP)->resize(Size(320, 240));
    const auto shown = [] {
        g_drawPool.draw();
        const auto map = readPixel(20, 20, 240);
        const auto information = readPixel(80, 20, 240);
        return std::pair(map[0] == 255, information[1] == 255);
    };
    const std::vector<std::pair<const char*, std::function<void(FakeMapPanel&)>>> leaves = {
        {"destroyed", [](FakeMapPanel& panel) {
             panel.destroyPanel();
             g_client.preLoad();
         }},
        {"offline", [](FakeMapPanel&) {
             g_game.processDisconnect();
             g_client.draw(DrawPoolType::FOREGROUND);
         }},
    };
    for (const auto& [how, leave] : leaves) {
        SCOPED_TRACE(how);
        goOnline();
        const auto panel = addPanel();
        panel->drawer = [](DrawPoolType type) {
            if (type != DrawPoolType::MAP)
                return;
            g_drawPool.get(DrawPoolType::MAP)->repaint();
            g_drawPool.preDraw(DrawPoolType::MAP, [] { g_drawPool.addFilledRect(Rect(10, 10, 20, 20), Color::red); });
            g_drawPool.select(DrawPoolType::CREATURE_INFORMATION);
            g_drawPool.addFilledRect(Rect(70, 10, 20, 20), Color::green);
            g_drawPool.preDraw(DrawPoolType::CREATURE_INFORMATION, nullptr);
        };
        g_client.draw(DrawPoolType::MAP);
        ASSERT_EQ(shown(), std::pair(true, true));
        leave(*panel);
        EXPECT_EQ(g_client.getMapPanel(), nullptr);
        EXPECT_EQ(shown(), std::pair(false, false));
        EXPECT_EQ(shown(), std::pair(false, false));
        if (!panel->isDestroyed())
            panel->destroyPanel();
    }
}
