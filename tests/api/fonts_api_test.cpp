// g_fonts from scripts, on a headless GL context (TrueType atlases take their size from GL's limits).
#include <fstream>
#include <optional>
#include <sstream>

#include "api/api_test_fixture.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "graphics/font_manager.h"
#include "graphics/graphics.h"
#include "graphics/support/headless_gl.h"

using testing::ElementsAre;
using testing::StartsWith;

namespace {

class FontsApiTest : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        // Each test gets a fresh headless GL context, and the test stops with the context's error
        // if one cannot be made.
        m_gl.emplace();
        ASSERT_TRUE(m_gl->ok()) << m_gl->error();
        // The static's initializer runs only on the first SetUp in the process, so the render
        // dispatcher is initialized once.
        static const bool dispatcherReady = (g_renderDispatcher.init(1), true);
        (void)dispatcherReady;
        g_clock.update();
        g_graphics.init(Size(800, 600));
        // Copies the system DejaVu Sans into the fixture dir so scripts can import it by file
        // name.
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        dir.write("DejaVuSans.ttf", bytes.str());
    }

    void TearDown() override
    {
        // Teardown order: fonts, then graphics, then pending render work, and the GL context last.
        g_fonts.clearFonts();
        g_graphics.terminate();
        g_renderDispatcher.poll();
        m_gl.reset();
        ApiTest::TearDown();
    }

private:
    std::optional<HeadlessGL> m_gl;
};

} // namespace

TEST_F(FontsApiTest, ScriptsImportTrueTypeFontsAtTwelvePixelsByDefault)
{
    // A TrueType import registers the base name plus an underscore and the pixel size, 12 unless
    // given. Names are case-sensitive, and the bare base name is never registered.
    expectPasses({"import", R"lua(
        eq(g_fonts.importFont('DejaVuSans.ttf'), true)
        eq(g_fonts.fontExists('DejaVuSans_12'), true)
        eq(g_fonts.fontExists('DejaVuSans_1'), false)
        eq(g_fonts.fontExists('dejavusans_12'), false)
        eq(g_fonts.fontExists('DejaVuSans'), false)
        eq(g_fonts.importFontWithSize('DejaVuSans.ttf', 20), true)
        eq(g_fonts.fontExists('DejaVuSans_20'), true)
        g_fonts.clearFonts()
        eq(g_fonts.fontExists('DejaVuSans_12'), false)
    )lua"});
    // The script's clearFonts also leaves no default font.
    EXPECT_EQ(g_fonts.getDefaultFont(), nullptr);
}

TEST_F(FontsApiTest, ABadDescriptorReturnsFalseWithTheLineLogged)
{
    dir.write("broken.vtfont", "Font\n  name: broken\n");
    const LogMark mark;
    // The path is given without an extension, and the log shows the loader tried it with .vtfont.
    expectPasses({"bad descriptor", "eq(g_fonts.importFont('/broken'), false)"});
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(StartsWith("Unable to load font from file '/broken.vtfont': ")));
    // A failed load registers no font under the descriptor's name.
    EXPECT_FALSE(g_fonts.fontExists("broken"));
}
