// Every function scripts reach on the game's widget classes shows its change in the next frame the
// interface prepares, drawn in parts exactly as the frame drawn whole: one row per function that can change
// pixels, called through its binding, and a check that every function the client binds on a widget class is
// either such a row or listed as one that draws nothing.
#include <array>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "api/framework_api.h"
#include "client/api/client.h"
#include "client/map/chunk_files.h"
#include "client/map/creature.h"
#include "client/map/effect.h"
#include "client/map/item.h"
#include "client/map/minimap.h"
#include "client/map/missile.h"
#include "client/map/satellite_map.h"
#include "client/things/thing_type_values.h"
#include "client/widgets/widget_fixture.h"
#include "graphics/shader_manager.h"
#include "graphics/support/font_fixture.h"
#include "ui/css_length.h"
#include "ui/extreme_setter_calls.h"
#include "ui/setter_rows.h"

namespace {

using setterrows::DrawsNothing;
using setterrows::SetterRow;

// The things of the rows, each sprite in colours of its own that change across it: items 100 to 102 (the last
// stackable), creature 1 with a sprite per direction (north, east, south, west), effect 1, and missile 1 with
// a sprite per direction on three by three patterns.
constexpr uint16_t LastItem = 102;
// Sprites are numbered in the order writeThings hands them out. Items 100, 101 and 102 take 1, 2
// and 3. The creature takes 4 to 7 (four patterns across), the effect takes 8, and the missile
// takes 9 to 17 (three by three). That is 1 + 1 + 1 + 4 + 1 + 9 = 17.
constexpr uint32_t SpriteCount = 17;

// The screen: a clipping panel holding a translucent widget under the target. Rows whose target must hold
// the pointer, at (0, 0), move it to the root's top-left corner.
constexpr std::string_view ScreenPrelude = R"lua(
AnchorLeft = 3
made = {}
function w(id, parent)
  local widget = UIWidget.create()
  made[#made + 1] = widget
  widget:setId(id)
  parent:addChild(widget)
  return widget
end
function buildScreen(class)
  root = g_ui.getRootWidget()
  root:setRect('0 0 200 200')
  root:setBackgroundColor('#102030')
  panel = w('panel', root)
  panel:setRect('8 8 184 184')
  panel:setBackgroundColor('#304050')
  panel:setBorderWidth(2)
  panel:setBorderColor('#c0c0c0')
  panel:setClipping(true)
  sibling = w('sibling', panel)
  sibling:setRect('14 14 70 50')
  sibling:setBackgroundColor('#c0602080')
  target = class.create()
  made[#made + 1] = target
  target:setId('target')
  panel:addChild(target)
  target:setRect('30 30 120 110')
  target:setBackgroundColor('#2080c0a0')
  target:setBorderWidth(1)
  target:setBorderColor('#ffffff')
end
function placeChildren() end
function clearScreen()
  for _, widget in ipairs(made) do if not widget:isDestroyed() then widget:destroy() end end
  made = {}
end
-- A graph under the pointer with one line of a few values, its labels left of its padding.
function graphed()
  target:setParent(root)
  target:setRect('0 0 150 120')
  target:setPaddingLeft(30)
  target:createGraph()
  target:setLineWidth(1, 2)
  target:setLineColor(1, '#ff4040')
  for _, value in ipairs({10, 40, 25, 70, 55}) do target:addValue(1, value) end
end
-- Once the minimap made its layout, at its first draw.
function markers()
  marker = w('marker', target)
  marker:setRect('40 60 9 9')
  marker:setBackgroundColor('#ff00ff')
end
)lua";

// Writes opaque red at every fragment, so a row that calls setShader('red') changes every pixel
// its thing covers. SetUp registers it under the name 'red'.
constexpr const char* RedShader = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";

// Each row gives a bound function's name, the script that calls it on target, a script run first
// so the call has something to change, and the class whose create() buildScreen uses for target.
// For example, clearItem first needs setItemId(101), or clearing would leave the frame as it was.
// One function may appear in several rows, as setShader does for three classes. Rows that pin a
// marker set onShown to markers, because the minimap has no anchor layout before its first draw.
const std::vector<SetterRow> Rows = {
    {"UIItem.setItemId", "target:setItemId(101)", "", "UIItem"},
    {"UIItem.clearItem", "target:clearItem()", "target:setItemId(101)", "UIItem"},
    {"UIItem.setItem", "target:setItem(anItem)", "", "UIItem"},
    {"UIItem.setItemCount", "target:setItemCount(7)", "target:setItemId(102)", "UIItem"},
    {"UIItem.setItemSubType", "target:setItemSubType(9)", "target:setItemId(102)", "UIItem"},
    {"UIItem.setItemVisible", "target:setItemVisible(false)", "target:setItemId(101)", "UIItem"},
    {"UIItem.setShowCount", "target:setShowCount(false)", "target:setItemId(102) target:setItemCount(7)", "UIItem"},
    {"UIItem.setDisplayCount", "target:setDisplayCount(12)", "target:setItemId(101)", "UIItem"},
    {"UIItem.setShowDuration", "target:setShowDuration(true)", "target:setItem(chargedItem)", "UIItem"},
    {"UIItem.setShowCharges", "target:setShowCharges(true)", "target:setItem(chargedItem)", "UIItem"},
    {"UIItem.setFlipDirection", "target:setFlipDirection(1)", "target:setItemId(101)", "UIItem"},
    // Widgets that show a thing give it their shader.
    {"UIWidget.setShader", "target:setShader('red')", "target:setItemId(101)", "UIItem"},
    {"UIWidget.setShader", "target:setShader('red')", "target:setEffectId(1)", "UIEffect"},
    {"UIWidget.setShader", "target:setShader('red')", "target:setOutfit({type = 1})", "UICreature"},

    {"UIEffect.setEffectId", "target:setEffectId(1)", "", "UIEffect"},
    {"UIEffect.clearEffect", "target:clearEffect()", "target:setEffectId(1)", "UIEffect"},
    {"UIEffect.setEffect", "target:setEffect(anEffect)", "", "UIEffect"},
    {"UIEffect.setEffectVisible", "target:setEffectVisible(false)", "target:setEffectId(1)", "UIEffect"},

    {"UIMissile.setMissileId", "target:setMissileId(1)", "", "UIMissile"},
    {"UIMissile.clearMissile", "target:clearMissile()", "target:setMissileId(1)", "UIMissile"},
    {"UIMissile.setMissile", "target:setMissile(aMissile)", "", "UIMissile"},
    {"UIMissile.setMissileVisible", "target:setMissileVisible(false)", "target:setMissileId(1)", "UIMissile"},
    {"UIMissile.setDirection", "target:setDirection(1)", "target:setMissileId(1)", "UIMissile"},

    {"UISprite.setSpriteId", "target:setSpriteId(6)", "", "UISprite"},
    {"UISprite.clearSprite", "target:clearSprite()", "target:setSpriteId(6)", "UISprite"},
    {"UISprite.setSpriteColor", "target:setSpriteColor('#ff000080')", "target:setSpriteId(6)", "UISprite"},

    {"UICreature.setCreature", "target:setCreature(aCreature)", "", "UICreature"},
    {"UICreature.setOutfit", "target:setOutfit({type = 1})", "", "UICreature"},
    {"UICreature.setCreatureSize", "target:setCreatureSize(64)", "target:setOutfit({type = 1})", "UICreature"},
    {"UICreature.setDirection", "target:setDirection(1)", "target:setOutfit({type = 1})", "UICreature"},
    {"UICreature.setCenter", "target:setCenter(false)", "target:setOutfit({type = 1})", "UICreature"},

    {"UIMinimap.setZoom", "target:setZoom(2)", "target:setCameraPosition({x = 100, y = 100, z = 7})", "UIMinimap"},
    {"UIMinimap.zoomIn", "target:zoomIn()", "target:setCameraPosition({x = 100, y = 100, z = 7})", "UIMinimap"},
    {"UIMinimap.zoomOut", "target:zoomOut()", "target:setCameraPosition({x = 100, y = 100, z = 7})", "UIMinimap"},
    {"UIMinimap.setCameraPosition", "target:setCameraPosition({x = 104, y = 98, z = 7})",
     "target:setCameraPosition({x = 100, y = 100, z = 7})", "UIMinimap"},
    {"UIMinimap.floorUp", "target:floorUp()", "target:setCameraPosition({x = 100, y = 100, z = 7})", "UIMinimap"},
    {"UIMinimap.floorDown", "target:floorDown()", "target:setCameraPosition({x = 100, y = 100, z = 7})",
     "UIMinimap"},
    {"UIMinimap.anchorPosition", "target:anchorPosition(marker, AnchorLeft, {x = 110, y = 100, z = 7}, AnchorLeft)",
     "target:setCameraPosition({x = 100, y = 100, z = 7}) onShown = markers", "UIMinimap"},
    {"UIMinimap.fillPosition", "target:fillPosition(marker, {x = 95, y = 104, z = 7})",
     "target:setCameraPosition({x = 100, y = 100, z = 7}) onShown = markers", "UIMinimap"},
    {"UIMinimap.centerInPosition", "target:centerInPosition(marker, {x = 105, y = 95, z = 7})",
     "target:setCameraPosition({x = 100, y = 100, z = 7}) onShown = markers", "UIMinimap"},
    // The satellite map lies under floor 6, seen faded through the floor separator.
    {"UIMinimap.setSatelliteMode", "target:setSatelliteMode(true)",
     "target:setCameraPosition({x = 128, y = 128, z = 7})", "UIMinimap"},
    {"UIMinimap.setUseStaticMinimap", "target:setUseStaticMinimap(true)",
     "target:setCameraPosition({x = 128, y = 128, z = 7})", "UIMinimap"},
    {"UIMinimap.setFloorSeparatorOpacity", "target:setFloorSeparatorOpacity(0.3)",
     "target:setCameraPosition({x = 128, y = 128, z = 6}) target:setSatelliteMode(true)", "UIMinimap"},

    {"UIProgressRect.setPercent", "target:setPercent(40)", "", "UIProgressRect"},
    {"UIProgressRect.start", "target:start()", "target:setPercent(50) target:setDuration(2000)", "UIProgressRect"},
    {"UIProgressRect.showTime", "target:showTime(false)", "target:setDuration(2000) target:start()",
     "UIProgressRect"},
    {"UIProgressRect.showProgress", "target:showProgress(false)", "target:setPercent(30)", "UIProgressRect"},
    {"UIProgressRect.setPercentReverse", "target:setPercentReverse(true)", "target:setPercent(30)",
     "UIProgressRect"},

    {"UIGraph.createGraph", "target:createGraph()", "target:setTitle('Load')", "UIGraph"},
    {"UIGraph.clear", "target:clear()", "graphed()", "UIGraph"},
    {"UIGraph.addValue", "target:addValue(1, 95)", "graphed()", "UIGraph"},
    {"UIGraph.setTitle", "target:setTitle('Load')", "graphed()", "UIGraph"},
    {"UIGraph.setShowLabels", "target:setShowLabels(false)", "graphed()", "UIGraph"},
    {"UIGraph.setShowInfo", "target:setShowInfo(false)", "graphed()", "UIGraph"},
    {"UIGraph.setLineWidth", "target:setLineWidth(1, 5)", "graphed()", "UIGraph"},
    {"UIGraph.setLineColor", "target:setLineColor(1, '#00ff00')", "graphed()", "UIGraph"},
    {"UIGraph.setInfoText", "target:setInfoText(1, 'Now: ')", "graphed()", "UIGraph"},
    {"UIGraph.setInfoLineColor", "target:setInfoLineColor(1, '#ff00ff')", "graphed()", "UIGraph"},
    {"UIGraph.setTextBackground", "target:setTextBackground(1, '#ffff0080')", "graphed()", "UIGraph"},
    {"UIGraph.setGraphVisible", "target:setGraphVisible(1, false)", "graphed()", "UIGraph"},

    // The interface draws the map's frame and the hole the map pools show through.
    {"UIMap.setKeepAspectRatio", "target:setKeepAspectRatio(false)", "", "UIMap"},
    {"UIMap.setVisibleDimension", "target:setVisibleDimension('11 11')", "", "UIMap"},
};

// Each group lists bound names whose calls change no pixel in the next frame, with the reason why.
// Names must match the bindings exactly as spelled, since the coverage test reports any listed
// name that is not bound.
const std::vector<DrawsNothing> Silent = {
    {{"UIItem.setVirtual", "UIEffect.setVirtual", "UIMissile.setVirtual"}, "what dragging the widget does"},
    {{"UIMinimap.setMixZoom", "UIMinimap.setMaxZoom"}, "limits of the next zoom"},
    {{"UIProgressRect.setDuration", "UIProgressRect.stop"}, "the countdown's next start, or its end where it is"},
    {{"UIGraph.setCapacity"}, "applied to the values at the next addValue"},
    {{"UIMap.drawSelf", "UIMap.movePixels", "UIMap.setZoom", "UIMap.zoomIn", "UIMap.zoomOut", "UIMap.followCreature",
      "UIMap.setCameraPosition", "UIMap.setMaxZoomIn", "UIMap.setMaxZoomOut", "UIMap.lockVisibleFloor",
      "UIMap.unlockVisibleFloor", "UIMap.setFloorViewMode", "UIMap.setDrawNames", "UIMap.setDrawHealthBars",
      "UIMap.setDrawLights", "UIMap.setLimitVisibleDimension", "UIMap.setDrawManaBar", "UIMap.setShader",
      "UIMap.setMinimumAmbientLight", "UIMap.setShadowFloorIntensity", "UIMap.setLimitVisibleRange",
      "UIMap.setDrawViewportEdge", "UIMap.setCrosshairTexture", "UIMap.setDrawHighlightTarget",
      "UIMap.setCursorAnimations", "UIMap.setAntiAliasingMode", "UIMap.setFloorFading", "UIMap.clearTiles",
      "UIMap.setDrawHarmony"},
     "the map's own pools show them; a change of the map's rectangle on the interface goes through the "
     "aspect fitting of the rows above"},
};

// What each class's target shows while numbers at every end are given to its functions and to UIWidget's.
const std::vector<extremesetters::Dressing> Dressings = {
    {"UIItem", "target:setItemId(102) target:setItemCount(7)"},
    {"UIEffect", "target:setEffectId(1)"},
    {"UIMissile", "target:setMissileId(1)"},
    {"UISprite", "target:setSpriteId(6)"},
    {"UICreature", "target:setOutfit({type = 1})"},
    {"UIMinimap", "target:setCameraPosition({x = 100, y = 100, z = 7}) onShown = markers"},
    {"UIProgressRect", "target:setPercent(30)"},
    {"UIGraph", "graphed()"},
    {"UIMap", ""},
};

// Left empty, so the extreme-number test gives numbers at every end to every function of every
// client class.
const std::vector<extremesetters::Skipped> NotGivenExtremes = {};

// Builds one screen per test from files written into the fixture's directory. These are a things
// and sprite pair, a fixed-width font, a red shader, coloured minimap tiles and satellite chunks.
// Scripts then find the objects some setters take as Lua globals.
class GameWidgetSetterRepaintTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        // The base setup comes first; everything below writes into or loads from what it provides.
        WidgetTest::SetUp();
        // The .dat and .spr files must exist before the two loads below read them back through the
        // same path.
        writeThings();
        ASSERT_TRUE(g_things.loadDat("/repaint-things"));
        ASSERT_TRUE(g_sprites.loadSpr("/repaint-things"));
        // Lets scripts move the test clock, as advance does for the C++ side.
        g_lua.bindGlobalFunction("waitMillis", [](int64_t millis) { advance(millis); });
        m_font = makeFont();
        ASSERT_NE(m_font, nullptr);
        g_fonts.setDefaultWidgetFont(m_font);
        // The render dispatcher is polled right after creating the shader and before any row asks
        // for 'red'.
        g_shaders.createFragmentShaderFromCode("red", RedShader, false);
        g_renderDispatcher.poll();
        colorMinimap();
        writeSatellite();
        // The interface takes the surface size before the prelude runs. The prelude only defines
        // functions and globals; each row builds its screen through buildScreen later.
        g_ui.resize(Surface);
        runLua(ScreenPrelude);
        // Runs after the prelude, so the globals it sets sit beside the prelude's own.
        publishObjects();
    }

    void TearDown() override
    {
        // Destroys every widget the prelude's w() and buildScreen recorded in made, before the
        // base teardown runs. Tearing down follows the reverse order of SetUp.
        runLua("clearScreen()");
        g_satelliteMap.clear();
        g_shaders.clear();
        g_fonts.setDefaultWidgetFont(nullptr);
        g_fonts.clearFonts();
        WidgetTest::TearDown();
    }

    // The classes bound so far are recorded between the framework's registration and the client's.
    // clientClasses can then subtract the framework's share; taking the snapshot after
    // Client::registerLuaFunctions would subtract everything.
    void registerLuaClasses() override
    {
        registerFrameworkLuaFunctions();
        m_frameworkClasses = setterrows::classesOf(setterrows::boundWidgetFunctions());
        Client::registerLuaFunctions();
    }

    // Returns a fresh value each call: the root, the surface, and a settle step that polls the
    // dispatcher and then syncs widgets before the frame. It also carries a clock step that
    // advances time.
    setterrows::Screen screen()
    {
        return {*g_ui.getRootWidget(), Surface, [] {
                    g_dispatcher.poll();
                    g_ui.syncWidgetsBeforeFrame();
                },
                [](int64_t millis) { advance(millis); }};
    }

    // The classes the client's registration binds, not the framework's.
    std::set<std::string> clientClasses(const std::vector<std::string>& bound) const
    {
        // For example, suppose the bound names are UIWidget.setText and UIItem.setItemId, and
        // UIWidget was bound by the framework. The set starts as {UIWidget, UIItem} and ends as
        // {UIItem}.
        std::set<std::string> classes = setterrows::classesOf(bound);
        for (const std::string& framework : m_frameworkClasses)
            classes.erase(framework);
        return classes;
    }

private:
    void writeThings() const
    {
        Bytes dat;
        // The header holds the last item id, 102, then 1 for each of the three other categories,
        // matching the single creature, effect and missile.
        dat.u32(0x4A10C9AA).u16(LastItem).u16(1).u16(1).u16(1);
        const auto entry = [&dat](const Bytes& attributes, uint32_t firstSprite, uint8_t patternX = 1,
                                  uint8_t patternY = 1) {
            GroupSpec group;
            group.firstSprite = firstSprite;
            group.patternX = patternX;
            group.patternY = patternY;
            plainEntry(dat, attributes, group);
        };
        // The entries run in id order: items 100 and 101, stackable item 102, the creature with
        // four patterns across from sprite 4, the effect at 8, and the missile on three by three
        // patterns from 9.
        entry(Bytes(), 1);
        entry(Bytes(), 2);
        entry(Bytes().u8(ThingAttrStackable), 3);
        entry(Bytes(), 4, 4);
        entry(Bytes(), 8);
        entry(Bytes(), 9, 3, 3);
        dir.write("repaint-things.dat", dat.data());

        // One run of 32 x 32 painted pixels each.
        constexpr uint32_t PixelBytes = 4 + 32 * 32 * 3;
        Bytes spr;
        spr.u32(0x4A10C9AA).u16(SpriteCount);
        // The offset table follows a 4-byte signature, a 2-byte count and 4 bytes per sprite, so
        // the first record starts at 4 + 2 + 4 * 17 = 74. Each record is 5 header bytes plus
        // PixelBytes = 4 + 3072 = 3076, so 3081 bytes in all. Sprite 1 therefore starts at 74 +
        // 3081 = 3155.
        const uint32_t first = 4 + 2 + 4 * SpriteCount;
        for (uint32_t i = 0; i < SpriteCount; ++i)
            spr.u32(first + i * (5 + PixelBytes));
        for (uint32_t i = 0; i < SpriteCount; ++i) {
            // A record has three bytes, then its pixel length, then 0 transparent pixels and 1024
            // coloured ones, which is one run covering all 32 x 32.
            spr.u8(0xFF).u8(0x00).u8(0xFF).u16(PixelBytes).u16(0).u16(32 * 32);
            for (uint32_t y = 0; y < 32; ++y) {
                for (uint32_t x = 0; x < 32; ++x)
                    spr.u8(static_cast<uint8_t>(20 + 13 * i)).u8(static_cast<uint8_t>(7 * x)).u8(static_cast<uint8_t>(7 * y));
            }
        }
        dir.write("repaint-things.spr", spr.data());
    }

    // A font over a mono glyph sheet, every glyph 6 pixels wide.
    BitmapFontPtr makeFont() const
    {
        // Draws the glyph cells at 10 by 18. The font file below makes each glyph advance 6
        // pixels. An import failure returns null, which SetUp's assertion stops on.
        test_fonts::drawMonoSheet("repaint-mono.png", Size(10, 18), 14, 32, 16, 16);
        std::ofstream(dir / "repaint.vtfont")
            << "Font\n  name: repaint\n  texture: repaint-mono\n  glyph-size: 10 18\n  height: 16\n"
               "  space-width: 6\n  fixed-glyph-width: 6\n  spacing: 0 0\n  y-offset: 0\n";
        if (!g_fonts.importFont("/repaint"))
            return nullptr;
        return g_fonts.getFont("repaint");
    }

    // Squares of floor 7 around (100, 100) in colours of their own, so that moving the camera shows.
    static void colorMinimap()
    {
        for (int x = 80; x <= 120; ++x) {
            for (int y = 80; y <= 120; ++y) {
                const Position position(x, y, 7);
                // Each tile's colour is set through getBlock right after updateTile, and its block
                // is marked for redraw so the next draw takes the new colour.
                g_minimap.updateTile(position, nullptr);
                // Neighbours differ: (100, 100) gives 1000 % 215 = 140 and (101, 100) gives 1007 %
                // 215 = 147, so moving the camera by one tile changes the pixels.
                g_minimap.getBlock(position)->getTile(position).color = static_cast<uint8_t>((x * 7 + y * 3) % 215);
                g_minimap.getBlock(position)->setNeedsRedraw(true);
            }
        }
    }

    // Satellite and static minimap chunks of floor 7 at every level, each texel in a colour of its own.
    void writeSatellite() const
    {
        // The casts keep each channel within a byte, so x and y wrap every 256 texels across the
        // 512 by 512 image.
        const std::string bmp = makeBmp({.width = 512, .height = 512}, [](int x, int y) {
            return std::array<uint8_t, 4>{static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                          static_cast<uint8_t>(x ^ y), 255};
        });
        for (const char* kind : {"satellite", "minimap"}) {
            for (const int level : {16, 32, 64})
                dir.write(fmt::format("sat/{}-{}-0-0-7-a.bmp.lzma", kind, level), chunkFile(bmp));
        }
        // Two kinds at three levels make the six chunk files written above; a different count
        // means some were not found.
        ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 6);
    }

    // Objects for the setters that take one, as Lua globals.
    static void publishObjects()
    {
        // The charged item carries 7 charges and a duration of 95, so the setShowCharges and
        // setShowDuration rows have numbers to show or hide. The missile's north direction gives
        // setDirection(1) a different sprite to move to.
        ItemPtr item = Item::create(GradientItem);
        g_lua.pushObject(item);
        g_lua.setGlobal("anItem");
        ItemPtr charged = Item::create(QuarterItem);
        charged->setCharges(7);
        charged->setDurationTime(95);
        g_lua.pushObject(charged);
        g_lua.setGlobal("chargedItem");
        const auto effect = std::make_shared<Effect>();
        effect->setId(1);
        g_lua.pushObject(effect);
        g_lua.setGlobal("anEffect");
        const auto missile = std::make_shared<Missile>();
        missile->setId(1);
        missile->setDirection(Vtr::North);
        g_lua.pushObject(missile);
        g_lua.setGlobal("aMissile");
        const CreaturePtr creature = Creature::create();
        Outfit outfit;
        outfit.category = ThingCategoryCreature;
        outfit.type = 1;
        // Outfit type 1 is the creature entry written in writeThings, so aCreature draws the same
        // sprites as setOutfit({type = 1}).
        creature->setOutfit(outfit, true);
        g_lua.pushObject(creature);
        g_lua.setGlobal("aCreature");
    }

    // Kept so SetUp can make it the default widget font and TearDown can clear it.
    BitmapFontPtr m_font;
    // Filled only in registerLuaClasses, before the client's bindings exist.
    std::set<std::string> m_frameworkClasses;
};

} // namespace

// Each row gets its own screen() value; checkRow builds, changes and compares the frames.
TEST_F(GameWidgetSetterRepaintTest, EachChangeShowsInTheNextFrameAsInTheFrameDrawnWhole)
{

    for (const SetterRow& row : Rows)
        setterrows::checkRow(screen(), row);
}

TEST_F(GameWidgetSetterRepaintTest, EveryFunctionTheClientBindsIsARowOrDrawsNothing)
{
    const std::vector<std::string> bound = setterrows::boundWidgetFunctions();
    const std::set<std::string> classes = clientClasses(bound);
    // Without client bindings the class set would be empty and both checks below would pass
    // trivially.
    ASSERT_THAT(classes, testing::Contains("UIItem"));
    // Reports functions of client classes that appear neither as a row nor in Silent.
    EXPECT_THAT(setterrows::unclassified(bound, classes, Rows, Silent), testing::IsEmpty())
        << "each needs a row showing its change, or a place among the functions that draw nothing";
    // Catches a row or Silent name that matches no binding, such as a misspelling.
    EXPECT_THAT(setterrows::unbound(bound, Rows, Silent), testing::IsEmpty()) << "listed but not bound";
}

// Numbers at and past every end from a script reach no undefined behaviour in any function of the game's
// widget classes, nor in UIWidget's called on them, nor in the frame after; the asan preset reports any.
TEST_F(GameWidgetSetterRepaintTest, NumbersAtEveryEndDrawWithoutUndefinedBehaviour)
{
    // The call prelude must run first to give the scripts its helpers.
    runLua(extremesetters::CallPrelude);
    const std::vector<std::string> bound = setterrows::boundWidgetFunctions();
    extremesetters::callEveryDressing(screen(), Dressings, clientClasses(bound), bound, NotGivenExtremes);
}

// A script's font scale at every end on a map fitted to its text: the map view takes the rect it gets.
TEST_F(GameWidgetSetterRepaintTest, FontScalesAtEveryEndFitAMapToItsTextWithoutUndefinedBehaviour)
{
    // With auto-resize on, the map's rect follows its text, so each extreme font scale sets the
    // rectangle the map view has to fit.
    runLua(extremesetters::CallPrelude);
    extremesetters::callEach(screen(), {"UIMap", "target:setText('Map') target:setTextAutoResize(true)"},
                             {"UIWidget.setFontScale"});
}

// The zoom limits a script sets stop at 2^20 pixels a tile: a minimap drawn at the highest zoom it allows.
TEST_F(GameWidgetSetterRepaintTest, TheMinimapDrawsAtTheHighestZoomAScriptAllows)
{
    InterfacePainter painter;
    setterrows::showScreen(screen(), painter,
                           {"", "", "target:setCameraPosition({x = 100, y = 100, z = 7})", "UIMinimap"});
    // Each limit is set above or below what is allowed; the minimum is set last, after the zoom is
    // already at the highest.
    runLua("target:setMaxZoom(127) target:setZoom(127) target:setMixZoom(-128)");
    setterrows::settle(screen());
    setterrows::nextFrame(screen(), painter);
    EXPECT_EQ(evalLua<int>("target:getMaxZoom()"), UIMinimap::ZoomLimit);
    EXPECT_EQ(evalLua<int>("target:getMinZoom()"), -UIMinimap::ZoomLimit);
    // Zooms to the clamped maximum and draws a frame there, so the largest scale reaches the
    // painter.
    runLua("target:setZoom(target:getMaxZoom())");
    setterrows::settle(screen());
    setterrows::nextFrame(screen(), painter);
    EXPECT_EQ(evalLua<int>("target:getZoom()"), UIMinimap::ZoomLimit);
}

// A jump from either end of int rises or sinks no further than a length a script may set; the creature drawn
// halfway through, where a rising jump is at its top.
TEST_F(GameWidgetSetterRepaintTest, ACreatureDrawsThroughJumpsOfIntsEndHeights)
{
    InterfacePainter painter;
    setterrows::showScreen(screen(), painter, {"", "", "target:setCreature(aCreature)", "UICreature"});
    const CreaturePtr creature = evalLua<CreaturePtr>("aCreature");
    // One jump at int's largest height and one at its smallest, 1000 ms each.
    for (const int64_t height : {int64_t{2147483647}, int64_t{-2147483648}}) {
        SCOPED_TRACE(height);
        runLua("aCreature:jump(" + std::to_string(height) + ", 1000)");
        // At 500 ms the rising jump is at its top, where the offset must stop at MaxCssPixels on
        // both axes. The sinking jump has no midpoint check.
        screen().passTime(500);
        setterrows::settle(screen());
        if (height > 0) {
            EXPECT_EQ(creature->getJumpOffset(), Point(MaxCssPixels, MaxCssPixels));
        }
        (void)interfaceframes::wholeFramePixels(*g_ui.getRootWidget(), Surface);
        // 500 + 600 ms is past the jump's 1000 ms, so the creature is back on the ground with no
        // offset.
        screen().passTime(600);
        setterrows::settle(screen());
        EXPECT_EQ(creature->getJumpOffset(), Point(0, 0));
    }
}
