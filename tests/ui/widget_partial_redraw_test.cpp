// A frame of a large widget tree that the foreground-UI pool redraws only where it changed holds the pixels
// of the same frame drawn whole by a fresh pool: one background changed, a widget moved, hidden, removed or
// raised, and a parent's opacity or clipping changed over its children; the same for the interface painter,
// which draws again only the widgets near a change, also for a label, a widget that changes with time
// without asking, a part of a widget, a child's child and a moved parent.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/event_dispatcher.h"
#include "ui/interface_frames.h"
#include "ui/interface_painter.h"
#include "ui/placed_widget.h"
#include "ui/widget_text_fixture.h"

namespace {

constexpr int PanelColumns = 6;
constexpr int PanelRows = 5;
constexpr int ItemColumns = 4;
constexpr int ItemRows = 5;

// A widget whose square's colour follows a counter of the test, as an animation follows the clock: it
// changes with no repaint asked for, and says so as every such drawer does.
class TickingWidget : public UIWidget
{
public:
    static inline int ticks = 0;

    void drawSelf(DrawPoolType drawPane) override
    {
        UIWidget::drawSelf(drawPane);
        DrawPool* pool = g_drawPool.getCurrentPool();
        if (!pool)
            return;
        pool->markTimedFrame();
        g_drawPool.addFilledRect(Rect(getRect().topLeft() + Point(3, 3), Size(10, 8)),
                                 Color(static_cast<uint8_t>(40 + ticks * 50), 200, 90, 220));
    }
};

// A widget with a small mark beside it, over its right neighbour, shown on every other toggle: it names
// only the mark's square as changed, which it may not have drawn into last time.
class MarkedWidget : public UIWidget
{
public:
    Rect markRect() const { return Rect(getRect().right() + 4, getRect().top() + 4, 6, 6); }
    void toggleMark()
    {
        m_markShown = !m_markShown;
        markAreaForRepaint(markRect());
    }

    void drawSelf(DrawPoolType drawPane) override
    {
        UIWidget::drawSelf(drawPane);
        if (m_markShown)
            g_drawPool.addFilledRect(markRect(), Color(250, 40, 200, 230));
    }

private:
    bool m_markShown{false};
};

// Panels that clip their items; the items overlap their neighbours with translucent backgrounds, so a draw
// replayed twice or out of order shows. Some items have labels, one a child of its own, one ticks, one
// shows a mark now and then.
struct Screen
{
    UIWidgetPtr root;
    std::vector<UIWidgetPtr> panels;
    std::vector<UIWidgetPtr> items; // panel by panel
    UIWidgetPtr badge;              // the child of an item
    std::shared_ptr<MarkedWidget> marked;
    InterfacePainter painter;
};

class WidgetPartialRedrawTest : public WidgetTextTest
{
protected:
    template<typename W = UIWidget>
    std::shared_ptr<W> make(const Rect& rect, const UIWidgetPtr& parent = nullptr)
    {
        return makePlacedWidget<W>(m_widgets, rect, parent);
    }

    void SetUp() override
    {
        WidgetTextTest::SetUp();
        g_lua.registerClass<TickingWidget, UIWidget>();
        g_lua.registerClass<MarkedWidget, UIWidget>();
    }

    static DrawPool& foreground() { return pool(); }

    // withMore: labels, a ticking item and an item's child besides.
    Screen buildScreen(bool withMore = true)
    {
        Screen screen;
        screen.root = make(Rect(0, 0, SurfaceWidth, SurfaceHeight));
        for (int p = 0; p < PanelColumns * PanelRows; ++p) {
            const Rect panelRect((p % PanelColumns) * 132 + 2, (p / PanelColumns) * 118 + 2, 128, 114);
            const UIWidgetPtr panel = make(panelRect, screen.root);
            panel->setClipping(true);
            panel->setBackgroundColor(Color(40, 40, static_cast<uint8_t>(60 + p * 5), 255));
            panel->setBorderWidth(1);
            panel->setBorderColor(Color(200, 200, 200, 255));
            screen.panels.push_back(panel);
            for (int i = 0; i < ItemColumns * ItemRows; ++i) {
                const Rect itemRect(panelRect.left() + (i % ItemColumns) * 30 + 4,
                                    panelRect.top() + (i / ItemColumns) * 22 + 4, 34, 26);
                UIWidgetPtr item;
                if (withMore && p == 3 && i == 6) {
                    item = make<TickingWidget>(itemRect, panel);
                } else if (withMore && p == 8 && i == 5) {
                    screen.marked = make<MarkedWidget>(itemRect, panel);
                    item = screen.marked;
                } else {
                    item = make(itemRect, panel);
                }
                if (withMore && i % 4 == 1) {
                    item->setColor(Color(250, 250, 210, 255));
                    item->setText("L" + std::to_string(p * 100 + i));
                }
                item->setBackgroundColor(Color(static_cast<uint8_t>(80 + i * 8), 120, static_cast<uint8_t>(p * 8), 160));
                if (i % 3 == 0) {
                    item->setBorderWidth(1);
                    item->setBorderColor(Color(255, 255, 255, 200));
                }
                screen.items.push_back(item);
            }
        }
        if (withMore)
            screen.badge = make(Rect(screen.items[100]->getRect().topLeft() + Point(20, 12), Size(24, 20)), screen.items[100]);
        if (withMore)
            screen.badge->setBackgroundColor(Color(20, 220, 220, 180));
        // Geometry and style events run before the first frame.
        g_dispatcher.poll();
        return screen;
    }

    static Size surface() { return Size(SurfaceWidth, SurfaceHeight); }

    // Prepares the screen into the foreground-UI pool and replays it into the pool's framebuffer.
    static void drawFrame(const Screen& screen) { interfaceframes::drawWhole(*screen.root, surface()); }

    // Prepares the screen as the UI manager does, through its painter, and replays it.
    static void paintFrame(Screen& screen) { interfaceframes::paint(screen.painter, *screen.root, surface()); }

    static std::vector<uint8_t> framePixels() { return interfaceframes::framePixels(surface()); }

    // The same screen drawn whole by a fresh pool, which has no frame to keep.
    static std::vector<uint8_t> wholeFramePixels(const Screen& screen)
    {
        return interfaceframes::wholeFramePixels(*screen.root, surface());
    }

    static std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
    {
        return interfaceframes::firstDifference(got, want, surface());
    }
};

struct ScreenChange
{
    const char* name;
    std::function<void(Screen&)> apply;
};

// A change made again and again, each time a little further (round 0, 1, ...).
struct RepeatedChange
{
    const char* name;
    std::function<void(Screen&, int)> apply;
    // The painter draws it in parts (it names the widgets it changed).
    bool inParts{true};
};

} // namespace

TEST_F(WidgetPartialRedrawTest, AFrameRedrawnWhereItChangedEqualsTheFrameDrawnWhole)
{
    const std::vector<ScreenChange> changes = {
        {"one background of many", [](Screen& s) { s.items[333]->setBackgroundColor(Color(255, 0, 0, 255)); }},
        {"a widget moved", [](Screen& s) { s.items[45]->setRect(Rect(100, 400, 34, 26)); }},
        {"a widget hidden", [](Screen& s) { s.items[210]->hide(); }},
        {"a widget removed", [](Screen& s) { s.items[401]->destroy(); }},
        {"a widget raised over its neighbours",
         [](Screen& s) { s.items[505]->getParent()->moveChildToIndex(s.items[505], 20); }},
        {"a widget lowered under its neighbours",
         [](Screen& s) { s.items[86]->getParent()->moveChildToIndex(s.items[86], 1); }},
        {"a parent's opacity", [](Screen& s) { s.panels[7]->setOpacity(0.5f); }},
        {"a parent's clipping narrowed",
         [](Screen& s) { s.panels[19]->setRect(Rect(s.panels[19]->getRect().topLeft(), Size(70, 60))); }},
        {"a parent's clipping lifted", [](Screen& s) {
             s.panels[25]->setClipping(false);
             s.panels[25]->setRect(Rect(s.panels[25]->getRect().topLeft(), Size(60, 50)));
         }},
    };
    for (const ScreenChange& change : changes) {
        SCOPED_TRACE(change.name);
        foreground().resize(Size(SurfaceWidth, SurfaceHeight));
        Screen screen = buildScreen(false);
        drawFrame(screen);
        drawFrame(screen);
        ASSERT_TRUE(foreground().getDamage().isEmpty())
            << "an unchanged frame damaged the framebuffer (full: " << foreground().getDamage().isFull() << ")";

        change.apply(screen);
        g_dispatcher.poll();
        drawFrame(screen);
        const FrameDamage& damage = foreground().getDamage();
        EXPECT_FALSE(damage.isFull()) << "a local change redrew the whole frame";
        EXPECT_FALSE(damage.isEmpty()) << "the change damaged nothing";
        const std::vector<uint8_t> partial = framePixels();
        ASSERT_EQ(firstDifference(partial, wholeFramePixels(screen)), "");
        screen.root->destroy();
    }
}

TEST_F(WidgetPartialRedrawTest, AFramePaintedOnlyNearTheChangedWidgetsEqualsTheFrameDrawnWhole)
{
    const auto shade = [](int round) { return static_cast<uint8_t>(90 + round * 70); };
    const std::vector<RepeatedChange> changes = {
        {"one background of many",
         [&](Screen& s, int round) { s.items[333]->setBackgroundColor(Color(255, shade(round), 0, 255)); }},
        {"a label's text", [](Screen& s, int round) { s.items[245]->setText("a longer label " + std::to_string(round)); }},
        {"a label's colour", [&](Screen& s, int round) { s.items[401]->setColor(Color(255, shade(round), 40, 255)); }},
        {"a widget that changes with time, nothing asked", [](Screen&, int) { ++TickingWidget::ticks; }},
        {"a part of a widget, shown and hidden", [](Screen& s, int) { s.marked->toggleMark(); }},
        {"a child's child", [&](Screen& s, int round) { s.badge->setBackgroundColor(Color(250, shade(round), 0, 255)); }},
        {"a child's child moved out of its parent", [](Screen& s, int) {
             s.badge->setRect(Rect(s.badge->getRect().topLeft() + Point(30, 20), Size(24, 20)));
         }},
        {"a parent moved", [](Screen& s, int) {
             s.panels[14]->setRect(Rect(s.panels[14]->getRect().topLeft() + Point(37, 21), Size(128, 114)));
         }},
        {"a widget moved", [](Screen& s, int round) { s.items[45]->setRect(Rect(100 + round * 50, 400, 34, 26)); }},
        {"a parent's opacity", [](Screen& s, int round) { s.panels[7]->setOpacity(0.5f - 0.2f * static_cast<float>(round)); }},
        {"a parent's clipping narrowed", [](Screen& s, int round) {
             s.panels[19]->setRect(Rect(s.panels[19]->getRect().topLeft(), Size(70 - round * 20, 60)));
         }},
        {"a parent's clipping lifted", [](Screen& s, int round) {
             s.panels[25]->setClipping(false);
             s.panels[25]->setRect(Rect(s.panels[25]->getRect().topLeft(), Size(60 - round * 20, 50)));
         }},
        {"a widget hidden", [](Screen& s, int round) { s.items[210 + round]->hide(); }, false},
        {"a widget removed", [](Screen& s, int round) { s.items[402 + round]->destroy(); }, false},
        {"a widget raised over its neighbours",
         [](Screen& s, int round) { s.items[505 + round]->getParent()->moveChildToIndex(s.items[505 + round], 20); }, false},
    };
    for (const RepeatedChange& change : changes) {
        SCOPED_TRACE(change.name);
        foreground().resize(Size(SurfaceWidth, SurfaceHeight));
        Screen screen = buildScreen();
        paintFrame(screen);
        // Two changes in a row, each over the frame the one before left.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            change.apply(screen, round);
            g_dispatcher.poll();
            paintFrame(screen);
            const FrameDamage& damage = foreground().getDamage();
            if (change.inParts) {
                EXPECT_FALSE(damage.isFull()) << "a change of a few widgets redrew the whole frame";
                EXPECT_FALSE(damage.isEmpty()) << "the change damaged nothing";
            }
            const std::vector<uint8_t> painted = framePixels();
            ASSERT_EQ(firstDifference(painted, wholeFramePixels(screen)), "");
        }
        screen.root->destroy();
    }
}

TEST_F(WidgetPartialRedrawTest, APainterRedrawsWholeAfterAWholeRepaintOrAnotherPublisher)
{
    foreground().resize(Size(SurfaceWidth, SurfaceHeight));
    Screen screen = buildScreen();
    paintFrame(screen);
    screen.items[12]->setBackgroundColor(Color(0, 255, 0, 255));
    paintFrame(screen);
    EXPECT_FALSE(foreground().getDamage().isFull());

    // A repaint that names no widget.
    screen.items[13]->setBackgroundColor(Color(0, 0, 255, 255));
    foreground().repaint();
    paintFrame(screen);
    EXPECT_TRUE(foreground().getDamage().isFull());

    // Someone else's frame in the pool between two of the painter's.
    drawFrame(screen);
    screen.items[14]->setBackgroundColor(Color(255, 255, 0, 255));
    paintFrame(screen);
    EXPECT_FALSE(foreground().getDamage().isEmpty());
    ASSERT_EQ(firstDifference(framePixels(), wholeFramePixels(screen)), "");
    screen.root->destroy();
}
