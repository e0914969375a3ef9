// Window screenshots read back from a real window's framebuffer (private X server, software renderer).
#include "app/screenshot.h"

#include <fstream>
#include <iterator>
#include <thread>

#include <GLES3/gl3.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/thread_pool.h"
#include "app/x11_test_fixture.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Fixture for screenshot tests. Each test starts a private X server with the software renderer and
// a shown window, and sets the write folder to a fresh temporary folder. Tests then clear the
// framebuffer directly with GL and check the image file the screenshot code writes.
class ScreenshotTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without DISPLAY the test is skipped before anything starts, so m_server stays empty and
        // TearDown has nothing to undo.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        m_server.emplace(false);
        // Set before g_window.init() so the window is created with the cpu renderer.
        setenv("MORLIXA_RENDERER", "cpu", 1);
        g_dispatcher.init(1);
        g_renderDispatcher.init(1);
        g_clock.update();
        g_window.init();
        // The application keeps the viewport at the window's size.
        g_graphics.setViewportSize(g_window.getSize());
        g_resources.init(nullptr);
        // Screenshot names are resolved inside this folder, which is why the tests load the
        // written files from m_dir joined with the requested name.
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path().string(), true));
        g_window.show();
        // Showing is asynchronous on the X server, so the window is polled on each try until it
        // reports itself visible.
        ASSERT_TRUE(PrivateXServer::waitUntil([] {
            g_window.poll();
            return g_window.isVisible();
        }));
    }

    void TearDown() override
    {
        if (m_server) {
            // Screenshot files are written on the thread pool, so pending writes must finish
            // before graphics, the window and the resources are torn down.
            g_threadPool->waitForIdle();
            // Only the resize test calls g_graphics.init and g_drawPool.init, so graphics and the
            // draw pool are terminated only when graphics was initialized.
            if (g_graphics.isInitialized()) {
                g_drawPool.terminate();
                g_graphics.terminate();
                g_renderDispatcher.poll();
            }
            g_window.terminate();
            g_resources.terminate();
            m_server.reset();
        }
    }

    // The lower half of the framebuffer (OpenGL's first rows) in one colour, the upper half in another.
    static void drawHalves(const float lower[4], const float upper[4])
    {
        const Size size = g_window.getSize();
        glViewport(0, 0, size.width(), size.height());
        glEnable(GL_SCISSOR_TEST);
        // The lower half takes height / 2 rows and the upper half the rest. With a height of 481,
        // the lower half gets rows 0 to 239 and the upper half 241 rows from 240.
        glScissor(0, 0, size.width(), size.height() / 2);
        glClearColor(lower[0], lower[1], lower[2], lower[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(0, size.height() / 2, size.width(), size.height() - size.height() / 2);
        glClearColor(upper[0], upper[1], upper[2], upper[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }

    static ImagePtr loadFromDisk(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.empty() ? nullptr : Image::loadFromMemory(bytes.data(), bytes.size());
    }

    static std::vector<uint8_t> pixelAt(const Image& image, int x, int y)
    {
        const auto& pixels = image.getPixels();
        // RGBA bytes, row after row. At width 640, pixel (1,1) starts at byte (1 * 640 + 1) * 4 =
        // 2564.
        const size_t at = (size_t(y) * size_t(image.getWidth()) + size_t(x)) * 4;
        return {pixels.begin() + long(at), pixels.begin() + long(at) + 4};
    }

    std::optional<PrivateXServer> m_server;
    TempDir m_dir;
};

} // namespace

TEST_F(ScreenshotTest, SavesTheFrameAsAnOpaquePngOfTheWindowSizeTopRowFirst)
{
    const float red[4] = {1, 0, 0, 1};
    const float translucentBlue[4] = {0, 0, 1, 0.5f};
    drawHalves(red, translucentBlue);

    std::filesystem::create_directory(m_dir / "shots");
    requestWindowScreenshot("shots/window"); // from the main thread: queued at once; no extension added
    // Reads back the queued request; the file is written on the thread pool, so waitForIdle comes
    // before the file is opened.
    takePendingScreenshots();
    g_threadPool->waitForIdle();

    const ImagePtr shot = loadFromDisk(m_dir / "shots/window");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getSize(), g_window.getSize());
    // Image row 0 holds blue from GL's upper half, so the shot's rows are flipped to top-first.
    // Alpha reads 255 although blue was cleared with 0.5.
    EXPECT_THAT(pixelAt(*shot, 0, 0), ElementsAre(0, 0, 255, 255));
    EXPECT_THAT(pixelAt(*shot, shot->getWidth() - 1, shot->getHeight() - 1), ElementsAre(255, 0, 0, 255));
}

TEST_F(ScreenshotTest, RequestFromAnotherThreadWaitsForTheRenderPollAndDefaultsItsName)
{
    const float green[4] = {0, 1, 0, 1};
    drawHalves(green, green);

    // A request from another thread is not queued at once: the first take finds nothing. It
    // arrives only after the render dispatcher is polled, and an empty name becomes
    // screenshot.png.
    std::thread([] { requestWindowScreenshot(""); }).join();
    takePendingScreenshots();
    g_threadPool->waitForIdle();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "screenshot.png"));

    g_renderDispatcher.poll();
    takePendingScreenshots();
    g_threadPool->waitForIdle();
    const ImagePtr shot = loadFromDisk(m_dir / "screenshot.png");
    ASSERT_TRUE(shot);
    EXPECT_THAT(pixelAt(*shot, 1, 1), ElementsAre(0, 255, 0, 255));
}

TEST_F(ScreenshotTest, AFileThatCannotBeWrittenLogsOneErrorAndNothingElse)
{
    // A plain file named blocker makes blocker/shot.png impossible to create, since its parent is
    // not a folder.
    m_dir.write("blocker", "a file, not a folder");
    const LogMark mark;

    requestWindowScreenshot("blocker/shot.png");
    takePendingScreenshots();
    g_threadPool->waitForIdle();

    const auto logged = mark.records();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.back().level, Fw::LogError);
    EXPECT_THAT(logged.back().text, HasSubstr("Can't do screenshot: "));
    EXPECT_TRUE(logged.back().text.starts_with("Can't do screenshot: "));
}

TEST_F(ScreenshotTest, TheReadBackTakesTheViewportsSize)
{
    const float red[4] = {1, 0, 0, 1};
    drawHalves(red, red);
    // The viewport, not the window, sets the read-back size: 20 by 10 here.
    g_graphics.setViewportSize(Size(20, 10));

    requestWindowScreenshot("small.png");
    takePendingScreenshots();
    g_threadPool->waitForIdle();

    const ImagePtr shot = loadFromDisk(m_dir / "small.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getSize(), Size(20, 10));
}

TEST_F(ScreenshotTest, AResizeAfterTheFrameWasDrawnLeavesTheShotAtTheFramesSize)
{
    const Size drawn = g_window.getSize();
    // A frame is drawn at the window's size before the request; the viewport change that follows
    // does not alter the size of the shot.
    g_graphics.init(drawn);
    g_drawPool.init();
    g_drawPool.draw();
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    drawHalves(red, blue);

    requestWindowScreenshot("resized.png");
    // The logic thread's resize lands between the draw and the read-back.
    g_graphics.setViewportSize(Size(drawn.width() / 2, drawn.height() / 3));
    takePendingScreenshots();
    g_threadPool->waitForIdle();

    const ImagePtr shot = loadFromDisk(m_dir / "resized.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getSize(), drawn);
    EXPECT_THAT(pixelAt(*shot, 0, 0), ElementsAre(0, 0, 255, 255)) << "the frame's top row comes first";
    EXPECT_THAT(pixelAt(*shot, shot->getWidth() - 1, shot->getHeight() - 1), ElementsAre(255, 0, 0, 255));
}
