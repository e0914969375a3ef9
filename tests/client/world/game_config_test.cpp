/*
 * Checks GameConfig::load against setup files written into a temporary search path. The cases are
 * every key read with its type, the defaults kept when the file is missing, the underground floor
 * derived from the sea floor, reading cut short at the first bad value, and config.ini font names
 * overriding the file. Each test's fixture mounts its own directory in g_resources and removes it
 * afterwards. A LogMark member collects the errors logged while the test runs, and lastError picks
 * the newest of them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/world/game_config.h"
#include "core/config_manager.h"
#include "core/resource_manager.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;

namespace {

class GameConfigTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string(), true));
    }

    void TearDown() override
    {
        g_resources.removeSearchPath(m_dir.path().string());
        g_resources.terminate();
    }

    // Returns the newest error text logged since the fixture was built, or an empty string when
    // nothing was logged, so HasSubstr checks fail plainly instead of indexing an empty list.
    std::string lastError() const
    {
        const auto errors = m_logMark.texts(Fw::LogError);
        return errors.empty() ? std::string() : errors.back();
    }

    TempDir m_dir;
    LogMark m_logMark;
};

} // namespace

TEST_F(GameConfigTest, ReadsEveryKeyOfTheSetupFile)
{
    // unknown-key sits among real keys: it is skipped and the read goes on, as the later keys
    // show. Font names live in their own top-level section, not under game.
    m_dir.write("data/setup.vtml", R"(game
  sprite-size: 64
  draw-typing: true
  typing-icon: "/images/typing"
  unknown-key: 5
  map
    viewport: 10 7
    max-z: 300
    sea-floor: 6
    underground-floor: 3
    aware-underground-floor-range: 4
    extended-view-ui: true
  tile
    max-elevation: 20
    max-things: 12
    transparent-floor-view-range: 3
  creature
    draw-information-by-widget-beta: true
    force-new-walking-formula: false
    adjust-creature-information-based-crop-size: true
    use-crop-size-for-ui-draw: false
    shield-blink-ticks: 250
    volatile-square-duration: 900
    diagonal-walk-speed: 2.5
  player
    diagonal-walk-speed: 1.5
  render
    invisible-ticks-per-frame: 400
    item-ticks-per-frame: 300
    effect-ticks-per-frame: 50
    missile-ticks-per-frame: 60
    animated-text-duration: 800
    static-duration-per-character: 70
    min-static-text-duration: 2000
font
  item-count: "tiny"
)");
    GameConfig config;
    config.load();
    EXPECT_EQ(config.getSpriteSize(), 64);
    EXPECT_TRUE(config.isDrawingTyping());
    EXPECT_EQ(config.getTypingIcon(), "/images/typing");
    EXPECT_EQ(config.getMapViewPort(), Size(10, 7));
    EXPECT_EQ(config.getMapMaxZ(), 44) << "300 truncated to a byte";
    EXPECT_EQ(config.getMapSeaFloor(), 6);
    EXPECT_EQ(config.getMapUndergroundFloor(), 3);
    EXPECT_EQ(config.getMapAwareUndergroundFloorRange(), 4);
    EXPECT_TRUE(config.isExtendedViewUI());
    EXPECT_EQ(config.getTileMaxElevation(), 20);
    EXPECT_EQ(config.getTileMaxThings(), 12);
    EXPECT_EQ(config.getTileTransparentFloorViewRange(), 3);
    EXPECT_TRUE(config.isDrawingInformationByWidget());
    EXPECT_FALSE(config.isForcingNewWalkingFormula());
    EXPECT_TRUE(config.isAdjustCreatureInformationBasedCropSize());
    EXPECT_FALSE(config.isUseCropSizeForUIDraw());
    EXPECT_EQ(config.getShieldBlinkTicks(), 250);
    EXPECT_EQ(config.getVolatileSquareDuration(), 900);
    EXPECT_DOUBLE_EQ(config.getCreatureDiagonalWalkSpeed(), 2.5);
    EXPECT_DOUBLE_EQ(config.getPlayerDiagonalWalkSpeed(), 1.5);
    EXPECT_EQ(config.getInvisibleTicksPerFrame(), 400);
    EXPECT_EQ(config.getItemTicksPerFrame(), 300);
    EXPECT_EQ(config.getEffectTicksPerFrame(), 50);
    EXPECT_EQ(config.getMissileTicksPerFrame(), 60);
    EXPECT_EQ(config.getAnimatedTextDuration(), 800);
    EXPECT_EQ(config.getStaticDurationPerCharacter(), 70);
    EXPECT_EQ(config.getMinStaticTextDuration(), 2000);
    // The only font key in the file; the widget font that follows is absent and keeps its default.
    EXPECT_EQ(config.getItemCountFontSetting(), "tiny");
    EXPECT_EQ(config.getWidgetTextFontSetting(), "verdana-11px-antialised");
}

TEST_F(GameConfigTest, MissingFileKeepsEveryDefaultAndLogs)
{
    GameConfig config;
    config.load();
    // The error names the file by its path without the .vtml extension.
    EXPECT_THAT(lastError(), HasSubstr("Failed to read config vtml '/data/setup': "));
    EXPECT_EQ(config.getSpriteSize(), 32);
    EXPECT_EQ(config.getMapViewPort(), Size(8, 6));
    EXPECT_EQ(config.getMapMaxZ(), 15);
    EXPECT_TRUE(config.isForcingNewWalkingFormula());
    EXPECT_DOUBLE_EQ(config.getCreatureDiagonalWalkSpeed(), 3.0);
    EXPECT_EQ(config.getMinStaticTextDuration(), 3000);
    EXPECT_EQ(config.getCreatureTextFontSetting(), "verdana-11px-rounded");
    EXPECT_EQ(config.getItemCountFontSetting(), "verdana-8px-rounded");
    // 740 is also the last supported version that game_versions_test restores after each test.
    EXPECT_EQ(config.getLastSupportedVersion(), 740);
}

TEST_F(GameConfigTest, TheUndergroundFloorIsTheOneBelowTheSeaFloorUnlessSet)
{
    struct Case
    {
        const char* what;
        std::string map;
        int seaFloor;
        int undergroundFloor;
    };
    // With no underground-floor key the value is the sea floor plus one, so 7 gives 8 and 5 gives
    // 6. An explicit key wins even when written before sea-floor, and a small value such as 2 is
    // taken as it is.
    const Case cases[] = {
        {"defaults", "", 7, 8},
        {"a higher sea floor", "    sea-floor: 5\n", 5, 6},
        {"set before the sea floor", "    underground-floor: 9\n    sea-floor: 5\n", 5, 9},
        {"set to the old table value", "    underground-floor: 2\n", 7, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case pins max-z at 15, so only the floor keys differ between cases.
        m_dir.write("data/setup.vtml", "game\n  map\n    max-z: 15\n" + test.map);
        GameConfig config;
        config.load();
        EXPECT_EQ(config.getMapSeaFloor(), test.seaFloor);
        EXPECT_EQ(config.getMapUndergroundFloor(), test.undergroundFloor);
    }
}

TEST_F(GameConfigTest, BadValueStopsReadingThere)
{
    // "yes" is not a boolean, so reading stops at draw-typing. sprite-size keeps 64, while
    // draw-typing and typing-icon keep their defaults, and the error quotes the bad value.
    m_dir.write("data/setup.vtml", "game\n  sprite-size: 64\n  draw-typing: yes\n  typing-icon: later\n");
    GameConfig config;
    config.load();
    EXPECT_THAT(lastError(), HasSubstr("Failed to read config vtml '/data/setup': "));
    EXPECT_THAT(lastError(), HasSubstr("yes"));
    EXPECT_EQ(config.getSpriteSize(), 64) << "keys before the fault keep their values";
    EXPECT_FALSE(config.isDrawingTyping());
    EXPECT_EQ(config.getTypingIcon(), "/images/game/console/typing");
}

TEST_F(GameConfigTest, ConfigIniFontNamesWinOverTheSetupFile)
{
    m_dir.write("data/setup.vtml", "font\n  widget: from-setup\n  static-text: setup-static\n");
    m_dir.write("config.ini", "[font]\nwidget = from-ini\n");
    // g_configs is global and is read before load, which takes the [font] names from it over the
    // setup file's.
    g_configs.readConfigIni("config.ini");
    GameConfig config;
    config.load();
    EXPECT_EQ(config.getWidgetTextFontSetting(), "from-ini");
    EXPECT_EQ(config.getStaticTextFontSetting(), "setup-static");

    // Without the setup file the config.ini names still apply.
    std::filesystem::remove(m_dir / "data/setup.vtml");
    // With no setup file, load logs the read failure and keeps the defaults, yet still takes the
    // widget name from config.ini.
    GameConfig fallback;
    fallback.load();
    EXPECT_EQ(fallback.getWidgetTextFontSetting(), "from-ini");
    // g_configs outlives this test, so the widget key is emptied again;
    // ReadsEveryKeyOfTheSetupFile expects the default widget font.
    m_dir.write("config.ini", "[font]\nwidget =\n");
    g_configs.readConfigIni("config.ini");
}
