// Cursors as the X server shows them (read back through XFixes).
#include "app/platform/x11_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/x11_test_fixture.h"
#include "core/resource_manager.h"
#include "graphics/apng.h"
#include "graphics/image.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

#include <X11/extensions/Xfixes.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The cursor image the X server currently shows. The == comparison lets tests wait until it
// changes or matches a saved cursor.
struct ShownCursor
{
    int width{0};
    int height{0};
    int xhot{0};
    int yhot{0};
    std::vector<unsigned long> pixels; // premultiplied ARGB

    bool operator==(const ShownCursor&) const = default;
};

} // namespace

class X11CursorTest : public X11WindowTest
{
protected:
    void SetUp() override
    {
        X11WindowTest::SetUp();
        // The base fixture skips when no display is available; nothing more is set up then.
        if (IsSkipped())
            return;
        g_resources.init(nullptr);
        // The write folder is the temporary folder, so "/cursor.png" saved by a test lands there
        // and loads from there.
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path().string(), true));
        showAndWait();
        // Moves the pointer into the window so the cursor the server reports is the window's.
        tool({"xdotool", "mousemove", "--window", windowId(), "20", "20"});
    }

    void TearDown() override
    {
        X11WindowTest::TearDown();
        g_resources.terminate();
    }

    ShownCursor shown() const
    {
        ShownCursor cursor;
        // If no image is returned, the result stays all zero with width 0, which every wait
        // condition treats as not yet shown.
        if (XFixesCursorImage* image = XFixesGetCursorImage(m_server->connection())) {
            cursor = {image->width, image->height, image->xhot, image->yhot,
                      {}};
            // Pixels come as longs: only the low 32 bits are the ARGB value.
            for (int i = 0; i < image->width * image->height; ++i)
                cursor.pixels.push_back(image->pixels[i] & 0xFFFFFFFFul);
            XFree(image);
        }
        return cursor;
    }

    bool pumpUntilShown(const std::function<bool(const ShownCursor&)>& condition)
    {
        // Re-reads the shown cursor on each pump until the condition holds or pumpUntil gives up.
        return pumpUntil([&] { return condition(shown()); });
    }

    TempDir m_dir;
};

TEST_F(X11CursorTest, CursorMadeFromAnImageShows)
{
    // Four RGBA pixels, red, blue, green and fully transparent, which the server shows as
    // 0xFFFF0000, 0xFF0000FF, 0xFF00FF00 and 0.
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 0, 0};
    Image(Size(2, 2), 4, pixels.data()).savePNG("/cursor.png");

    const int id = m_window.loadMouseCursor("/cursor", Point(1, 0));
    // Id 0, as this is the first cursor loaded in the window.
    ASSERT_EQ(id, 0);
    m_window.setMouseCursor(id);
    EXPECT_EQ(m_window.getCursorIndex(), 0);
    ASSERT_TRUE(pumpUntilShown([](const ShownCursor& c) { return c.width == 2; }));
    const ShownCursor cursor = shown();
    EXPECT_EQ(cursor.height, 2);
    EXPECT_EQ(cursor.xhot, 1);
    EXPECT_EQ(cursor.yhot, 0);
    EXPECT_THAT(cursor.pixels, ElementsAre(0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 0));

    // Showing an image cursor counted one show: two hides hide the pointer, one show brings it back.
    m_window.hideMouse();
    m_window.hideMouse();
    // The hidden pointer shows as an image 1 pixel wide.
    ASSERT_TRUE(pumpUntilShown([](const ShownCursor& c) { return c.width == 1; }));
    m_window.showMouse();
    ASSERT_TRUE(pumpUntilShown([](const ShownCursor& c) { return c.width == 2; }));

    m_window.restoreMouseCursor();
    EXPECT_EQ(m_window.getCursorIndex(), -1);
    // Restoring returns to the system cursor, so any width other than 2 is accepted.
    ASSERT_TRUE(pumpUntilShown([](const ShownCursor& c) { return c.width != 2; }));
}

TEST_F(X11CursorTest, AnimatedCursorAdvancesFrameByFrame)
{
    // Two frames of 100 and 50 ms, red then blue, as an animated PNG.
    const auto frame = [](uint8_t r, uint8_t b) {
        const std::vector<uint8_t> pixels = {r, 0, b, 255};
        return std::make_shared<Image>(Size(1, 1), 4, pixels.data());
    };
    // The base image repeats the red of the first frame; the two added frames, 100 ms red then 50
    // ms blue, form the animation.
    const ImagePtr animated = frame(255, 0);
    animated->addFrame(frame(255, 0), 100);
    animated->addFrame(frame(0, 255), 50);

    const int id = m_window.internalLoadMouseCursor(animated, Point(0, 0));
    ASSERT_EQ(id, 0);
    m_window.setMouseCursor(id);
    ASSERT_TRUE(pumpUntilShown([](const ShownCursor& c) { return c.pixels == std::vector<unsigned long>{0xFFFF0000}; }));
    // After 100 ms the animation moves to frame 1, blue; after a further 50 ms it wraps back to
    // frame 0, red.
    ASSERT_TRUE(pumpUntil([&] { return m_window.getCursorFrame() == 1; }));
    ASSERT_TRUE(pumpUntilShown([](const ShownCursor& c) { return c.pixels == std::vector<unsigned long>{0xFF0000FF}; }));
    ASSERT_TRUE(pumpUntil([&] { return m_window.getCursorFrame() == 0; }));
    ASSERT_TRUE(pumpUntilShown([](const ShownCursor& c) { return c.pixels == std::vector<unsigned long>{0xFFFF0000}; }));
}

TEST_F(X11CursorTest, FailedCursorsAddNothing)
{
    EXPECT_EQ(m_window.loadMouseCursor("/missing", Point(0, 0)), -1);
    EXPECT_THAT(lastLogText(), HasSubstr("unable to load cursor image file /missing"));

    const std::vector<uint8_t> rgb = {1, 2, 3};
    // A 3-channel image is rejected: -1 and an error log.
    EXPECT_EQ(m_window.internalLoadMouseCursor(std::make_shared<Image>(Size(1, 1), 3, rgb.data()), Point(0, 0)), -1);
    EXPECT_EQ(lastLogText(), "Failed to create colored cursor");

    const std::vector<uint8_t> rgba = {1, 2, 3, 255};
    // The failed loads used no ids, so the first cursor that loads still gets 0.
    EXPECT_EQ(m_window.internalLoadMouseCursor(std::make_shared<Image>(Size(1, 1), 4, rgba.data()), Point(0, 0)), 0);
    m_window.setMouseCursor(5); // no such cursor: ignored
    EXPECT_EQ(m_window.getCursorIndex(), -1);
}

TEST_F(X11CursorTest, FullscreenKeepsTheSystemPointer)
{
    const std::vector<uint8_t> rgba = {1, 2, 3, 255};
    ASSERT_EQ(m_window.internalLoadMouseCursor(std::make_shared<Image>(Size(1, 1), 4, rgba.data()), Point(0, 0)), 0);
    m_window.setFullscreen(true);
    EXPECT_TRUE(m_window.isFullscreen());
    EXPECT_EQ(lastLogText(), "[window] Modo tela cheia: ponteiro nativo restaurado, contador=1.");
    // In fullscreen, choosing the loaded cursor is ignored and the index stays -1.
    m_window.setMouseCursor(0);
    EXPECT_EQ(m_window.getCursorIndex(), -1);
    m_window.setFullscreen(false);
    EXPECT_EQ(lastLogText(), "[window] Modo janela: ponteiro nativo restaurado, contador=3.");
}

TEST_F(X11CursorTest, SystemCursorsByName)
{
    m_window.setSystemCursor("arrow");
    ASSERT_TRUE(pumpUntilShown([](const ShownCursor& c) { return c.width > 0; }));
    // Saved so later names can be compared with the arrow.
    const ShownCursor arrow = shown();

    m_window.setSystemCursor("hand");
    ASSERT_TRUE(pumpUntilShown([&](const ShownCursor& c) { return c.width > 0 && c != arrow; }));
    const ShownCursor hand = shown();

    // Names are case-sensitive: an unknown name gives the arrow.
    m_window.setSystemCursor("Hand");
    // An unknown name falls back to exactly the arrow saved above.
    ASSERT_TRUE(pumpUntilShown([&](const ShownCursor& c) { return c == arrow; }));

    // "pointer" shows the same image as "hand" and leaves the cursor index at -1.
    m_window.setSystemCursor("pointer");
    ASSERT_TRUE(pumpUntilShown([&](const ShownCursor& c) { return c.width > 0 && c != arrow; }));
    EXPECT_EQ(shown(), hand);
    EXPECT_EQ(m_window.getCursorIndex(), -1);
}
