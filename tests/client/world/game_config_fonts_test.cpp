// The game configuration's fonts: TrueType settings loaded and renamed, names resolved through g_fonts.
#include "client/world/game_config.h"
#include "graphics/support/font_fixture.h"
#include "support/log_history.h"

using testing::Contains;

namespace {

// Each test gets DejaVuSans.ttf and a bitmap font described as mono. Only the tests that call
// importFont make mono available, so the last test runs without it.
class GameConfigFontsTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        copyDejaVu("DejaVuSans.ttf", "DejaVuSans.ttf");
        writeMonoSheet();
        writeDescriptor("mono", {"name: mono", "texture: mono", "glyph-size: 10 18", "height: 16"});
    }

    // A setup file whose "font" section names the five fonts.
    void writeSetup(const std::string& widget, const std::string& other) const
    {
        // One setting goes to the static, animated, creature and item-count fonts, and the widget
        // font gets its own.
        writeFile("data/setup.vtml", "font\n  widget: \"" + widget + "\"\n  static-text: \"" + other +
                                         "\"\n  animated-text: \"" + other + "\"\n  creature-text: \"" + other +
                                         "\"\n  item-count: \"" + other + "\"\n");
    }
};

} // namespace

TEST_F(GameConfigFontsTest, TrueTypeSettingsLoadAndTakeTheFontsName)
{
    ASSERT_TRUE(g_fonts.importFont("/mono"));
    writeSetup("DejaVuSans.ttf|12|1|red", "mono");
    GameConfig config;
    config.load();
    EXPECT_EQ(config.getWidgetTextFontName(), "DejaVuSans.ttf|12|1|red") << "the setting until the fonts resolve";
    EXPECT_EQ(config.getWidgetTextFont(), nullptr);

    // loadFonts turns path|size|stroke width|stroke colour into the file stem, the size, s with
    // the width and the colour as eight hex digits. DejaVuSans.ttf|12|1|red thus becomes
    // DejaVuSans_12_s1_ff0000ff, which replaces both the name and the setting.
    config.loadFonts();
    EXPECT_EQ(config.getWidgetTextFontName(), "DejaVuSans_12_s1_ff0000ff");
    EXPECT_EQ(config.getWidgetTextFontSetting(), "DejaVuSans_12_s1_ff0000ff");
    ASSERT_NE(config.getWidgetTextFont(), nullptr);
    EXPECT_EQ(config.getWidgetTextFont(), g_fonts.getFont("DejaVuSans_12_s1_ff0000ff"));
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), config.getWidgetTextFont());
    EXPECT_EQ(g_fonts.getDefaultFont()->getName(), "mono");
    EXPECT_EQ(config.getStaticTextFontName(), "mono");
    EXPECT_EQ(config.getCreatureNameFont()->getName(), "mono");
    EXPECT_EQ(config.getItemCountFont()->getName(), "mono");

    // Loading again resolves the same names without loading anything.
    config.loadFonts();
    EXPECT_EQ(config.getWidgetTextFontName(), "DejaVuSans_12_s1_ff0000ff");

    config.releaseFonts();
    EXPECT_EQ(config.getWidgetTextFont(), nullptr);
    EXPECT_EQ(config.getAnimatedTextFont(), nullptr);
}

TEST_F(GameConfigFontsTest, BadSizesLeaveTheNameToResolveAsAnOrdinaryFont)
{
    ASSERT_TRUE(g_fonts.importFont("/mono"));
    // A size of 0 and a non-numeric size both skip the TrueType load. The setting stays as
    // written, and the name is looked up as an ordinary font, which fails and falls back to the
    // default.
    writeSetup("DejaVuSans.ttf|0", "DejaVuSans.ttf|big|1");
    GameConfig config;
    config.load();
    const LogMark mark;
    config.loadFonts();
    EXPECT_EQ(config.getWidgetTextFontSetting(), "DejaVuSans.ttf|0");
    EXPECT_EQ(config.getStaticTextFontSetting(), "DejaVuSans.ttf|big|1");
    EXPECT_THAT(mark.texts(Fw::LogError), Contains("Font 'DejaVuSans.ttf|0' not found"));
    EXPECT_EQ(config.getWidgetTextFont()->getName(), "mono") << "the default font";
    EXPECT_EQ(config.getWidgetTextFontName(), "mono");
}

TEST_F(GameConfigFontsTest, AnUnreadableStrokeGivesAPlainBlackOneAndABadWidthNone)
{
    writeSetup("DejaVuSans.ttf|14|2|notacolour", "DejaVuSans.ttf|10|-3|red");
    GameConfig config;
    config.load();
    config.loadFonts();
    // An unreadable colour keeps the width and strokes in black. A negative width drops the stroke
    // part, giving DejaVuSans_10.
    EXPECT_EQ(config.getWidgetTextFontName(), "DejaVuSans_14_s2_000000ff");
    EXPECT_EQ(config.getStaticTextFontName(), "DejaVuSans_10");
}
