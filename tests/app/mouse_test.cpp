// The cursor registry and stack on a real X11 window (a private X server), as the X server shows them.
#include "app/mouse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/x11_test_fixture.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "graphics/image_builders.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

#include <X11/extensions/Xfixes.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Views the global window as its X11 type to reach the cursor index and the native window id.
// Being a reference cast, it throws std::bad_cast if g_window is any other kind of window.
X11Window& window() { return dynamic_cast<X11Window&>(g_window); }

std::string stillPng(uint32_t width, uint32_t height)
{
    // Every RGBA byte is 255, so the image is opaque white. The tests tell cursors apart by size
    // only; 2x2 gives 16 bytes.
    const test_images::Bytes pixels(width * height * 4, 255);
    const test_images::Bytes png = test_images::encodeRgbaPng(width, height, pixels);
    return {png.begin(), png.end()};
}

// Two 3x3 frames, red then blue.
std::string animatedPng()
{
    // Appends nine (r, 0, b, 255) pixels, one per cell of a 3x3 frame.
    const auto frame = [](uint8_t r, uint8_t b) {
        test_images::ApngFrame f{};
        f.width = 3;
        f.height = 3;
        for (int i = 0; i < 9; ++i)
            f.pixels.insert(f.pixels.end(), {r, 0, b, 255});
        return f;
    };
    // Being 3 wide, the animated cursor is told apart from the 2-wide default by
    // pumpUntilShownWidth(3).
    const test_images::Bytes png = test_images::encodeApng(3, 3, 0, {frame(255, 0), frame(0, 255)});
    return {png.begin(), png.end()};
}

class MouseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        // The private X server is started only once a display is known to exist; TearDown checks
        // m_server, so a skipped test does not terminate what it never set up.
        m_server.emplace(false);
        setenv("MORLIXA_RENDERER", "cpu", 1);
        g_dispatcher.init(1);
        g_clock.update();
        g_window.init();
        g_resources.init(nullptr);
        // The temp directory becomes the resources' write directory, which is why a file written
        // as "c.png" is loaded as "/c.png".
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path().string(), true));
        // Set last, so log lines from the set-up above are not counted by the tests.
        m_logMark = LogMark();
    }

    void TearDown() override
    {
        // popCursor("") takes the top of the stack, so this empties it. clearCursors then drops
        // the registry, so the next test starts with no names and no pushed cursors.
        while (g_mouse.isCursorChanged())
            g_mouse.popCursor("");
        g_mouse.clearCursors();
        if (m_server) {
            g_window.terminate();
            g_resources.terminate();
            m_server.reset();
        }
    }

    // The image size of the cursor the X server shows.
    int shownCursorWidth() const
    {
        int width = 0;
        // Asks XFixes for the cursor image the server is showing now, and frees it with XFree; it
        // gives 0 if no image comes back.
        if (XFixesCursorImage* image = XFixesGetCursorImage(m_server->connection())) {
            width = image->width;
            XFree(image);
        }
        return width;
    }

    bool pumpUntilShownWidth(int width)
    {
        // A cursor change reaches the server only as the window is polled, so this keeps updating
        // the clock and polling until the shown width matches or waitUntil gives up.
        return PrivateXServer::waitUntil([&] {
            g_clock.update();
            g_window.poll();
            return shownCursorWidth() == width;
        });
    }

    void addCursors(const std::vector<std::string>& names)
    {
        // All names share one 1x1 image; these tests check the stack, not the images.
        m_dir.write("c.png", stillPng(1, 1));
        for (const auto& name : names)
            g_mouse.addCursor(name, "/c.png", Point(0, 0));
    }

    std::optional<PrivateXServer> m_server;
    TempDir m_dir;
    LogMark m_logMark; // set again at the end of SetUp
};

} // namespace

TEST_F(MouseTest, CursorsFileLoadsStillAndAnimatedCursorsAndShowsTheDefault)
{
    m_dir.write("cursors/arrow.png", stillPng(2, 2));
    m_dir.write("cursors/busy.png", animatedPng());
    // The default cursor names its image relative to the cursors file; busy names it by absolute
    // path without the extension. Both forms must load.
    m_dir.write("cursors/cursors.vtml", "Cursors\n"
                                        "  default\n"
                                        "    image: arrow.png\n"
                                        "    hot-spot: 1 0\n"
                                        "  busy\n"
                                        "    image: /cursors/busy\n"
                                        "    hot-spot: 2 2\n");
    g_window.show();
    // The pointer is moved into the window, so the server reports this window's cursor and not the
    // root's.
    m_server->run("xdotool", {"mousemove", "--window", std::to_string(window().getNativeWindow()), "20", "20"});

    // Named without its extension, the file loads as cursors.vtml; a successful load puts the
    // default cursor on the window straight away.
    g_mouse.loadCursors("/cursors/cursors");
    EXPECT_THAT(m_logMark.texts(Fw::LogError), ElementsAre());
    const int defaultId = g_mouse.getCursorId("default");
    const int busyId = g_mouse.getCursorId("busy");
    ASSERT_GE(defaultId, 0);
    ASSERT_GE(busyId, 0);
    EXPECT_EQ(window().getCursorIndex(), defaultId);
    ASSERT_TRUE(pumpUntilShownWidth(2));

    EXPECT_TRUE(g_mouse.pushCursor("busy"));
    EXPECT_TRUE(g_mouse.isCursorChanged());
    EXPECT_EQ(window().getCursorIndex(), busyId);
    ASSERT_TRUE(pumpUntilShownWidth(3));

    g_mouse.popCursor("busy");
    EXPECT_FALSE(g_mouse.isCursorChanged());
    EXPECT_EQ(window().getCursorIndex(), defaultId);
    ASSERT_TRUE(pumpUntilShownWidth(2));
}

TEST_F(MouseTest, PopRemovesTheLatestPushOfANameOrTheTop)
{
    addCursors({"text", "hand"});
    const int text = g_mouse.getCursorId("text");
    const int hand = g_mouse.getCursorId("hand");

    // An unknown name has id -1 and cannot be pushed; the stack stays empty.
    EXPECT_EQ(g_mouse.getCursorId("nope"), -1);
    EXPECT_FALSE(g_mouse.pushCursor("nope"));
    EXPECT_FALSE(g_mouse.isCursorChanged());

    // Two pushes of "text", one pop of it: one "text" stays, still shown.
    g_mouse.pushCursor("hand");
    g_mouse.pushCursor("text");
    g_mouse.pushCursor("text");
    g_mouse.popCursor("text");
    // One of the two "text" pushes is left on top, over "hand".
    EXPECT_EQ(window().getCursorIndex(), text);

    // Popping "hand" takes it from under "text"; what is shown does not change.
    g_mouse.popCursor("hand");
    EXPECT_EQ(window().getCursorIndex(), text);

    // A known name that is not on the stack changes nothing.
    g_mouse.pushCursor("hand");
    g_mouse.popCursor("text");
    g_mouse.popCursor("text");
    // The stack is now text, hand; two pops of "text" leave only "hand".
    EXPECT_EQ(window().getCursorIndex(), hand);
    g_mouse.popCursor("text");
    EXPECT_EQ(window().getCursorIndex(), hand);

    // An unknown name takes the top; with no "default" the last pop restores the system cursor.
    g_mouse.popCursor("nope");
    EXPECT_FALSE(g_mouse.isCursorChanged());
    EXPECT_EQ(window().getCursorIndex(), -1);
    g_mouse.popCursor(""); // empty stack: nothing happens
    EXPECT_EQ(window().getCursorIndex(), -1);
}

TEST_F(MouseTest, LastPopShowsTheDefaultCursorWhenOneIsLoaded)
{
    addCursors({"default", "text"});
    g_mouse.pushCursor("text");
    g_mouse.popCursor("");
    // Emptying the stack shows the loaded "default" cursor rather than the system one.
    EXPECT_EQ(window().getCursorIndex(), g_mouse.getCursorId("default"));
}

TEST_F(MouseTest, LoadErrorsAreLoggedAndEarlierCursorsStay)
{
    m_dir.write("a.png", stillPng(1, 1));
    m_dir.write("broken.vtml", "Cursors\n"
                               "  default\n"
                               "    image: a.png\n"
                               "    hot-spot: 0 0\n"
                               "  missing\n"
                               "    image: none.png\n"
                               "    hot-spot: 0 0\n"
                               "  second\n"
                               "    image: a.png\n"
                               "    hot-spot: 0 0\n"
                               "  third\n"
                               "    hot-spot: 0 0\n"
                               "  fourth\n"
                               "    image: a.png\n"
                               "    hot-spot: 0 0\n");
    g_mouse.loadCursors("/broken.vtml");
    EXPECT_GE(g_mouse.getCursorId("default"), 0);
    EXPECT_GE(g_mouse.getCursorId("second"), 0);
    EXPECT_EQ(g_mouse.getCursorId("missing"), -1);
    EXPECT_EQ(g_mouse.getCursorId("fourth"), -1);
    // The load stopped before showing the default cursor.
    EXPECT_EQ(window().getCursorIndex(), -1);
    const auto errors = m_logMark.texts(Fw::LogError);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 2], "Unable to load cursor missing");
    EXPECT_EQ(errors.back(), "Unable to load cursors file: VTML error in '/broken.vtml:11': child node with tag 'image' not found");

    m_logMark = LogMark();
    // No such file, so nothing loads and one error is logged.
    g_mouse.loadCursors("/nowhere");
    EXPECT_THAT(m_logMark.texts(Fw::LogError), ElementsAre(HasSubstr("Unable to load cursors file: ")));

    // A hot-spot with a single number fails the file, not just that cursor.
    m_dir.write("bad_hot_spot.vtml", "Cursors\n  x\n    image: a.png\n    hot-spot: 1\n");
    m_logMark = LogMark();
    g_mouse.loadCursors("/bad_hot_spot");
    EXPECT_THAT(m_logMark.texts(Fw::LogError), ElementsAre(HasSubstr("Unable to load cursors file: ")));

    m_logMark = LogMark();
    // addCursor with an image that does not exist logs the failure and registers nothing.
    g_mouse.addCursor("ghost", "/ghost.png", Point(0, 0));
    EXPECT_EQ(m_logMark.texts(Fw::LogError).back(), "Unable to load cursor ghost");
    EXPECT_EQ(g_mouse.getCursorId("ghost"), -1);
}
