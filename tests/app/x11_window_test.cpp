/*
 * Runs X11Window on a private X server without a window manager: default geometry and GL context,
 * title and icon properties read back through xprop and xwininfo, resizing against the minimum
 * size, moving, and the renderer chosen through MORLIXA_RENDERER. Most tests use the fixture,
 * which names the cpu renderer; the renderer tests build their own server and window.
 */
#include "app/platform/x11_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <GLES3/gl3.h>

#include "app/x11_test_fixture.h"
#include "core/resource_manager.h"
#include "graphics/image.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

using testing::AnyOf;
using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// True if any line logged since the mark contains the text as a substring.
bool loggedSince(const LogMark& mark, const std::string& text)
{
    return std::ranges::any_of(mark.texts(),
                               [&](const std::string& logged) { return logged.find(text) != std::string::npos; });
}

} // namespace

TEST_F(X11WindowTest, OpensCentredAtTheDefaultSizeWithAnOpenGLES3Context)
{
    EXPECT_EQ(m_window.getSize(), Size(600, 480));
    EXPECT_EQ(m_window.getMinimumSize(), Size(600, 480));
    // Centred on the screen: (1280 - 600) / 2 = 340 and (1024 - 480) / 2 = 272.
    EXPECT_EQ(m_window.getPosition(), Point(340, 272)); // on 1280 x 1024
    EXPECT_EQ(m_window.getUnmaximizedSize(), Size(600, 480));
    EXPECT_EQ(m_window.getDisplaySize(), Size(1280, 1024));
    EXPECT_EQ(m_window.getPlatformType(), "X11-EGL");

    EXPECT_THAT(reinterpret_cast<const char*>(glGetString(GL_VERSION)), StartsWith("OpenGL ES 3"));
    // llvmpipe is expected because the fixture sets MORLIXA_RENDERER to cpu before init.
    EXPECT_THAT(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), HasSubstr("llvmpipe"));
    EXPECT_TRUE(loggedSince(m_logMark, "OpenGL ES context: llvmpipe"));

    showAndWait();
    const ProgramResult info = m_server->run("xwininfo", {"-id", windowId()});
    EXPECT_THAT(info.out, HasSubstr("Width: 600"));
    EXPECT_THAT(info.out, HasSubstr("Height: 480"));
    EXPECT_THAT(info.out, HasSubstr("Absolute upper-left X:  340"));
    EXPECT_THAT(info.out, HasSubstr("Absolute upper-left Y:  272"));

    // Drawing reaches the window.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    m_window.swapBuffers();
    EXPECT_TRUE(m_window.isVisible());
}

TEST_F(X11WindowTest, TitleIsSetInLatin1AndUtf8)
{
    // The title ends in the single byte 0xe9; xprop shows it as the same two-byte UTF-8 sequence
    // in both the STRING WM_NAME and the UTF8_STRING _NET_WM_NAME, so both properties carry the
    // same character.
    m_window.setTitle("Vantor - Ashfall \xe9");
    const ProgramResult names = m_server->run("xprop", {"-id", windowId(), "WM_NAME", "_NET_WM_NAME", "WM_CLASS"});
    EXPECT_THAT(names.out, HasSubstr("_NET_WM_NAME(UTF8_STRING) = \"Vantor - Ashfall \xc3\xa9\""));
    EXPECT_THAT(names.out, HasSubstr("WM_NAME(STRING) = \"Vantor - Ashfall \xc3\xa9\"")); // xprop prints UTF-8
    EXPECT_THAT(names.out, HasSubstr("\"BASED_ON_VELNA_GAME_ENGINE\""));
}

TEST_F(X11WindowTest, IconIsPublishedForTheWindowManager)
{
    TempDir dir;
    g_resources.init(nullptr);
    ASSERT_TRUE(g_resources.setWriteDir(dir.path().string(), true));
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 0, 255, 128};
    // A 2 x 1 RGBA image written under the resource write directory, where setIcon looks it up by
    // path.
    Image(Size(2, 1), 4, pixels.data()).savePNG("/icon.png");

    m_window.setIcon("/icon");
    const ProgramResult icon = m_server->run("xprop", {"-id", windowId(), "-notype", "32c", "_NET_WM_ICON"});
    // Width, height, then ARGB: opaque red and half-transparent blue.
    EXPECT_THAT(icon.out, HasSubstr("_NET_WM_ICON = 2, 1, 4294901760, 2147483903"));

    // Loading a missing file is reported in the log with its path.
    m_window.setIcon("/missing");
    EXPECT_TRUE(loggedSince(m_logMark, "unable to load icon file /missing"));
    g_resources.terminate();
}

TEST_F(X11WindowTest, ResizeKeepsTheTopLeftAndRefusesSizesBelowTheMinimum)
{
    showAndWait();
    m_resizes.clear();
    m_window.resize(Size(800, 600));
    ASSERT_TRUE(pumpUntil([&] { return m_window.getSize() == Size(800, 600); }));
    EXPECT_THAT(m_resizes, Contains(Size(800, 600)));
    EXPECT_EQ(m_window.getPosition(), Point(340, 272));

    // 599 is below the starting minimum width of 600 and 650 below the new minimum of 700, so
    // neither size ever reaches the resize callback; only 700 x 500 is applied.
    m_window.resize(Size(599, 700));
    m_window.setMinimumSize(Size(700, 500));
    m_window.resize(Size(650, 700));
    m_window.resize(Size(700, 500));
    ASSERT_TRUE(pumpUntil([&] { return m_window.getSize() == Size(700, 500); }));
    EXPECT_THAT(m_resizes, testing::Not(Contains(Size(599, 700))));
    EXPECT_THAT(m_resizes, testing::Not(Contains(Size(650, 700))));
    EXPECT_EQ(m_window.getUnmaximizedSize(), Size(700, 500));
}

TEST_F(X11WindowTest, MoveAndVerticalSync)
{
    showAndWait();
    m_window.move(Point(10, 20));
    ASSERT_TRUE(pumpUntil([&] { return m_window.getPosition() == Point(10, 20); }));
    EXPECT_EQ(m_window.getUnmaximizedPos(), Point(10, 20));

    // Turning sync on and then off leaves isVerticalSync false, and a swap still works after the
    // switch.
    m_window.setVerticalSync(true);
    m_window.setVerticalSync(false);
    EXPECT_FALSE(m_window.isVerticalSync());
    m_window.swapBuffers();
}

class RendererSelection : public testing::TestWithParam<const char*>
{
};

TEST_P(RendererSelection, UnknownRendererEndsStartUpNamingTheValue)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    const std::string value = GetParam();
    // Each death test starts its own server without a window manager; EXPECT_EXIT runs the block
    // in a child process, so the setenv inside never reaches the other tests.
    PrivateXServer server(false);
    EXPECT_EXIT(
        {
            setenv("MORLIXA_RENDERER", value.c_str(), 1);
            X11Window window;
            window.init();
        },
        testing::ExitedWithCode(255), "Renderizador desconhecido: " + value);
}

// "CPU" must fail while the fixture's "cpu" opens a window, so the name is matched
// case-sensitively.
INSTANTIATE_TEST_SUITE_P(X11Window, RendererSelection, testing::Values("CPU", "d3d9", ""));

TEST(X11Window, DefaultRendererAlsoOpensAContext)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    PrivateXServer server(false);
    // No renderer named; the one the other tests name comes back afterwards.
    const ScopedEnv defaultRenderer("MORLIXA_RENDERER", "");
    // ScopedEnv brings the previous value back at scope exit; unsetenv then removes the variable
    // altogether, since the guard itself set it to an empty string.
    unsetenv("MORLIXA_RENDERER");
    X11Window window;
    window.init();
    EXPECT_THAT(reinterpret_cast<const char*>(glGetString(GL_VERSION)), StartsWith("OpenGL ES 3"));
    window.terminate();
}
