// Frames presented by the software renderer through shared memory: what the server shows is the frame GL drew.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <GLES3/gl3.h>

#include "app/x11_test_fixture.h"

#include <X11/Xutil.h>

namespace {

// Bands of colour that differ between the top and the bottom and the left and the right, so a frame put
// upside down, mirrored or with red and blue swapped cannot match.
void drawBands(const Size& size)
{
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    const struct
    {
        float x, y, w, h; // shares of the size, from GL's bottom-left corner
        float r, g, b;
    } bands[] = {
        {0.0f, 0.0f, 0.5f, 0.25f, 1.0f, 0.0f, 0.0f},
        {0.5f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 1.0f},
        {0.25f, 0.4f, 0.1f, 0.3f, 0.9f, 0.8f, 0.05f},
        {0.0f, 0.99f, 1.0f, 0.01f, 0.0f, 1.0f, 0.5f},
    };
    for (const auto& band : bands) {
        glScissor(static_cast<int>(band.x * size.width()), static_cast<int>(band.y * size.height()),
                  std::max(1, static_cast<int>(band.w * size.width())),
                  std::max(1, static_cast<int>(band.h * size.height())));
        glClearColor(band.r, band.g, band.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

std::vector<uint8_t> readBackRgba(const Size& size)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(size.width()) * static_cast<size_t>(size.height()) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The pixels that differ between the window's content on the server and GL's read-back (bottom-up rows).
int countDifferences(Display* display, Window window, const Size& size, const std::vector<uint8_t>& expected)
{
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(size.width()),
                              static_cast<unsigned>(size.height()), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int differences = 0;
    for (int y = 0; y < size.height(); ++y) {
        const uint8_t* row = expected.data() + static_cast<size_t>(size.height() - 1 - y) * size.width() * 4;
        for (int x = 0; x < size.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const uint8_t* want = row + static_cast<size_t>(x) * 4;
            if (((pixel >> 16) & 0xff) != want[0] || ((pixel >> 8) & 0xff) != want[1] || (pixel & 0xff) != want[2])
                ++differences;
        }
    }
    XDestroyImage(image);
    return differences;
}

bool logged(const LogMark& mark, const std::string& text)
{
    return std::ranges::any_of(mark.texts(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace

TEST_F(X11WindowTest, SoftwareFramesReachTheWindowThroughSharedMemoryAsGLDrewThem)
{
    EXPECT_TRUE(logged(m_logMark, "Frames reach the window through shared memory (MIT-SHM)"));
    showAndWait();

    for (const Size size : {Size(600, 480), Size(731, 517)}) {
        if (m_window.getSize() != size) {
            ASSERT_NO_FATAL_FAILURE(resizeAndPresent(size));
        }
        glViewport(0, 0, size.width(), size.height());
        drawBands(size);
        const std::vector<uint8_t> expected = readBackRgba(size);
        m_window.swapBuffers();
        EXPECT_EQ(countDifferences(m_server->connection(), window(), size, expected), 0)
            << "at " << size.width() << "x" << size.height();
    }
}

// Frames that differ from the last only in parts put only those parts, and the window still shows every
// pixel GL holds; a new pbuffer (after a resize) holds no frame, so its first frame is put whole.
TEST_F(X11WindowTest, PartialPresentsShowWhatGLHoldsAndANewPbufferIsPutWhole)
{
    showAndWait();
    Size size(600, 480);
    if (m_window.getSize() != size) {
        ASSERT_NO_FATAL_FAILURE(resizeAndPresent(size));
    }
    glViewport(0, 0, size.width(), size.height());
    drawBands(size);
    m_window.swapBuffers();
    ASSERT_TRUE(m_window.keepsPresentedFrame());

    // Window rectangles (from the top-left), one reaching past the corner, repainted in GL's rows.
    const std::vector<std::vector<Rect>> frames{
        {Rect(10, 20, 30, 40)},
        {Rect(100, 5, 1, 1), Rect(590, 470, 40, 40), Rect(0, 300, 600, 2)},
        {Rect(250, 200, 120, 90), Rect(-5, -5, 20, 20)},
    };
    float shade = 0.2f;
    for (const std::vector<Rect>& damage : frames) {
        glEnable(GL_SCISSOR_TEST);
        for (const Rect& rect : damage) {
            glScissor(rect.left(), size.height() - 1 - rect.bottom(), rect.width(), rect.height());
            glClearColor(shade, 1.0f - shade, 0.5f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            shade += 0.15f;
        }
        glDisable(GL_SCISSOR_TEST);
        const std::vector<uint8_t> expected = readBackRgba(size);
        m_window.presentDamage(damage);
        EXPECT_EQ(countDifferences(m_server->connection(), window(), size, expected), 0);
    }

    size = Size(640, 500);
    ASSERT_NO_FATAL_FAILURE(resizeAndPresent(size));
    // Nothing of the new size was presented yet, so an unchanged frame may not be skipped.
    EXPECT_FALSE(m_window.keepsPresentedFrame());
    glViewport(0, 0, size.width(), size.height());
    drawBands(size);
    const std::vector<uint8_t> expected = readBackRgba(size);
    m_window.presentDamage({Rect(0, 0, 5, 5)});
    EXPECT_EQ(countDifferences(m_server->connection(), window(), size, expected), 0);
    EXPECT_TRUE(m_window.keepsPresentedFrame());
}
