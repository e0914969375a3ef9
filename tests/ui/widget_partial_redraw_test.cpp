// A frame of a large widget tree that the foreground-UI pool redraws only where it changed holds the pixels
// of the same frame drawn whole by a fresh pool: one background changed, a widget moved, hidden, removed or
// raised, and a parent's opacity or clipping changed over its children.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/event_dispatcher.h"
#include "ui/ui_draw_fixture.h"

namespace {

constexpr int PanelColumns = 6;
constexpr int PanelRows = 5;
constexpr int ItemColumns = 4;
constexpr int ItemRows = 5;

// Panels that clip their items; the items overlap their neighbours with translucent backgrounds, so a draw
// replayed twice or out of order shows.
struct Screen
{
    UIWidgetPtr root;
    std::vector<UIWidgetPtr> panels;
    std::vector<UIWidgetPtr> items; // panel by panel
};

class WidgetPartialRedrawTest : public UiDrawTest
{
protected:
    Screen buildScreen()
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
                const UIWidgetPtr item = make(itemRect, panel);
                item->setBackgroundColor(Color(static_cast<uint8_t>(80 + i * 8), 120, static_cast<uint8_t>(p * 8), 160));
                if (i % 3 == 0) {
                    item->setBorderWidth(1);
                    item->setBorderColor(Color(255, 255, 255, 200));
                }
                screen.items.push_back(item);
            }
        }
        // Geometry and style events run before the first frame.
        g_dispatcher.poll();
        return screen;
    }

    // Prepares the screen into the foreground-UI pool and replays it into the pool's framebuffer.
    static void drawFrame(const Screen& screen)
    {
        foreground().repaint();
        g_drawPool.preDraw(
            DrawPoolType::FOREGROUND,
            [&screen] { screen.root->draw(screen.root->getRect(), DrawPoolType::FOREGROUND); }, nullptr,
            Rect(0, 0, SurfaceWidth, SurfaceHeight), Rect());
        ASSERT_TRUE(foreground().isReady());
        g_drawPool.drawObjects(foreground());
    }

    static std::vector<uint8_t> framePixels()
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(SurfaceWidth) * SurfaceHeight * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, foreground().getFrameBuffer()->getFramebufferId());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, SurfaceWidth, SurfaceHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::getCurrentId());
        return pixels;
    }

    // The same screen drawn whole by a fresh pool, which has no frame to keep.
    static std::vector<uint8_t> wholeFramePixels(const Screen& screen)
    {
        std::unique_ptr<DrawPool> pool = DrawPool::create(DrawPoolType::FOREGROUND, nullptr);
        pool->resize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.exchangePool(pool);
        drawFrame(screen);
        EXPECT_TRUE(foreground().getDamage().isFull());
        std::vector<uint8_t> pixels = framePixels();
        g_drawPool.exchangePool(pool);
        return pixels;
    }

    static std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
    {
        for (size_t at = 0; at < got.size(); ++at) {
            if (got[at] != want[at]) {
                const size_t pixel = at / 4;
                return "pixel " + std::to_string(pixel % SurfaceWidth) + "," +
                    std::to_string(SurfaceHeight - 1 - static_cast<int>(pixel / SurfaceWidth)) + " channel " +
                    std::to_string(at % 4) + ": " + std::to_string(got[at]) + " instead of " +
                    std::to_string(want[at]);
            }
        }
        return {};
    }
};

struct ScreenChange
{
    const char* name;
    std::function<void(Screen&)> apply;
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
        Screen screen = buildScreen();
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
