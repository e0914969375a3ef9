// Creatures drawn through their thing types into the draw pools on headless GL (llvmpipe), from a dat and
// spr made here (client version 860): what each draw records, read back as rectangles and the frames they
// show, and as pixels. Sprites: 1 grey, 2 the mask template (yellow, red, green and blue quarters), 3 teal.
// Tests only.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/graphical_application.h"
#include "client/map/creature.h"
#include "client/map/map.h"
#include "client/map/paperdoll_manager.h"
#include "client/things/dat_bytes.h"
#include "client/things/generated_assets.h"
#include "client/things/sprite_manager.h"
#include "client/things/thing_type_manager.h"
#include "client/view/light_view.h"
#include "client/view/map_view_draw_info.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/shader_manager.h"
#include "graphics/support/font_fixture.h"
#include "lua/lua_interface.h"

enum DrawLook : uint16_t
{
    MaskedLook = 1,  // 2 layers, 4 x 3 x 1 patterns
    MountedLook = 2, // 1 layer, 4 x 1 x 2 patterns
    MountLook = 3,   // teal, displacement (4, 6), light 3 of colour 100
    PlainLook = 4,   // displacement (8, 8)
};
constexpr uint16_t ThreePhaseItem = 101;
constexpr uint16_t FivePhaseEffect = 1;
const Color SpriteGrey(128, 128, 128);
const Color SpriteTeal(0, 128, 128);

// A creature that stands in for the local player, with the figures its bars show.
class FakeLocalPlayer : public Player
{
public:
    bool isLocalPlayer() const override { return true; }
    std::optional<PlayerBars> getPlayerBars() const override { return bars; }
    PlayerBars bars;
};

class CreatureDrawTest : public FontTest
{
public:
    // One drawn rectangle: where it went, and the frame of the thing type it shows (when it shows one).
    struct Drawn
    {
        Rect dest;
        Color color;
        CompositionMode mode{CompositionMode::Normal};
        PainterShaderProgramPtr shader;
        int layer{-1}, x{-1}, y{-1}, z{-1};
    };

protected:
    void SetUp() override
    {
        FontTest::SetUp();
        static const bool dispatcherReady = (g_dispatcher.init(1), true);
        (void)dispatcherReady;
        g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.init();
        g_things.resetThingTypes();
        g_gameConfig.setLastSupportedVersion(1340);
        g_game.setClientVersion(860);
        writeAssets();
        ASSERT_TRUE(g_things.loadDat("/things"));
        ASSERT_TRUE(g_sprites.loadSpr("/things"));
        g_lua.init();
        g_lua.registerClass<AttachedEffect>();
        g_lua.registerClass<Paperdoll>();
        g_lua.registerClass<AttachableObject>();
        g_lua.registerClass<Thing, AttachableObject>();
        g_lua.registerClass<Creature, Thing>();
        g_lua.registerClass<Player, Creature>();
        g_lua.registerClass<Npc, Creature>();
        g_lua.registerClass<FakeLocalPlayer, Player>();
        g_clock.setMicros(1000000);
        // Names in a font whose every glyph is 10 wide and 16 high.
        ASSERT_TRUE(importFixedFont(g_gameConfig.getCreatureTextFontSetting(), 10, "0 0"));
        g_gameConfig.loadFonts();
    }

    void TearDown() override
    {
        g_dispatcher.poll();
        g_paperdolls.clear();
        g_shaders.clear();
        g_map.clean();
        g_map.setLight(Light{});
        g_app.setCreatureInformationScale(1.0f);
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.terminate();
        g_things.clearCategories();
        g_things.resetThingTypes();
        g_sprites.unload();
        resetGameVersion();
        g_lua.closeLuaState();
        g_luaThreadId = 0xFFFF;
        g_gameConfig.releaseFonts();
        FontTest::TearDown();
    }

    // Writes the creature section of the setup file and reads it.
    void configureCreatures(const std::string& keys)
    {
        writeFile("data/setup.vtml", "game\n  creature\n" + keys);
        g_gameConfig.load();
    }

    static DrawPool& beginPool(DrawPoolType type)
    {
        g_drawPool.select(type);
        DrawPool& pool = *g_drawPool.get(type);
        pool.release(); // drops what an earlier round recorded
        pool.resetState();
        return pool;
    }

    template<typename T = Creature>
    static std::shared_ptr<T> creature(uint16_t look, uint8_t addons = 0)
    {
        auto made = std::make_shared<T>();
        made->setId(0x10000000 + look);
        Outfit outfit;
        outfit.category = ThingCategoryCreature;
        outfit.type = look;
        outfit.addons = addons;
        made->setOutfit(outfit, false);
        made->setHealthPercent(100);
        made->setDirection(Vtr::South);
        // Textures are built on first use; build phase 0 of every frame now so draws record at once.
        g_things.getThingType(look, ThingCategoryCreature)->getTexture(0);
        return made;
    }

    // Every rectangle of the pool in record order, matched to the frames of `type` at `phase`.
    static std::vector<Drawn> drawn(const DrawPool& pool, ThingType* type = nullptr, int phase = 0)
    {
        std::vector<ThingType::FrameRecord> frames;
        if (type)
            frames = type->getFrameRecords(phase);
        std::vector<Drawn> all;
        for (uint8_t order = 0; order < DrawOrderCount; ++order) {
            for (const auto& object : pool.getObjects(order)) {
                if (!object.coords)
                    continue;
                const std::vector<float> v = object.coords->vertices().values();
                const std::vector<float> t = object.coords->textureCoords().values();
                for (size_t i = 0; i + 12 <= v.size(); i += 12) {
                    Drawn d;
                    d.dest = corners(v, i);
                    d.color = object.state.color;
                    d.mode = object.state.compositionMode;
                    d.shader = object.state.shaderProgram;
                    if (type && i + 12 <= t.size())
                        identify(d, corners(t, i), *type, frames);
                    all.push_back(d);
                }
            }
        }
        return all;
    }

    // "y<pattern>" for every base frame and "m<layer>" for every mask frame, in record order.
    static std::vector<std::string> frameNames(const std::vector<Drawn>& list)
    {
        std::vector<std::string> names;
        for (const Drawn& d : list) {
            if (d.layer == 0)
                names.push_back("y" + std::to_string(d.y) + "z" + std::to_string(d.z));
            else if (d.layer > 0)
                names.push_back("m" + std::to_string(d.layer));
            else
                names.push_back("?");
        }
        return names;
    }

    static MapViewDrawInfo viewInfo(const Position& camera)
    {
        MapViewDrawInfo info;
        info.rect = Rect(Point(0, 0), Point(479, 351));
        info.cameraPosition = camera;
        info.awareRange = {8, 6, 9, 7};
        return info;
    }

    LogMark logMark;

private:
    void writeAssets()
    {
        const auto group = [](uint8_t layers, uint8_t px, uint8_t py, uint8_t pz, uint8_t phases) {
            GroupSpec spec;
            spec.layers = layers;
            spec.patternX = px;
            spec.patternY = py;
            spec.patternZ = pz;
            spec.phases = phases;
            return spec;
        };
        // Every frame of a type shows the same sprites, one per layer.
        const auto entry = [](Bytes& dat, const Bytes& attributes, const GroupSpec& spec,
                              std::vector<uint16_t> layerSprites) {
            dat.raw(attributes.data()).u8(0xFF);
            groupHeader(dat, spec);
            for (uint32_t i = 0; i < spec.spriteCount(); ++i)
                dat.u16(layerSprites[i % layerSprites.size()]);
        };
        const auto displaced = [](uint16_t x, uint16_t y) { return Bytes().u8(ThingAttrDisplacement).u16(x).u16(y); };
        Bytes dat;
        dat.u32(0x4A10C9AA).u16(ThreePhaseItem).u16(PlainLook).u16(1).u16(0);
        entry(dat, Bytes(), group(1, 1, 1, 1, 1), {1});
        entry(dat, Bytes(), group(1, 1, 1, 1, 3), {1});
        entry(dat, Bytes(), group(2, 4, 3, 1, 1), {1, 2});
        entry(dat, Bytes(), group(1, 4, 1, 2, 1), {1});
        entry(dat, displaced(4, 6).u8(ThingAttrLight).u16(3).u16(100), group(1, 4, 1, 1, 1), {3});
        entry(dat, displaced(8, 8), group(1, 4, 1, 1, 1), {1});
        entry(dat, Bytes(), group(1, 1, 1, 1, 5), {4, 5, 6, 7, 8});
        writeFile("things.dat", dat.data());

        // Fully opaque below `clearRows` transparent rows.
        const auto sprite = [](const auto& colourAt, int clearRows = 0) {
            Bytes pixels;
            pixels.u16(static_cast<uint16_t>(32 * clearRows)).u16(static_cast<uint16_t>(32 * (32 - clearRows)));
            for (int y = clearRows; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    const Color c = colourAt(x, y);
                    pixels.u8(static_cast<uint8_t>(c.r())).u8(static_cast<uint8_t>(c.g())).u8(static_cast<uint8_t>(c.b()));
                }
            }
            return pixels;
        };
        const auto grey = [](int, int) { return SpriteGrey; };
        std::vector<Bytes> sprites = {
            sprite(grey),
            sprite([](int x, int y) {
                return y < 16 ? (x < 16 ? Color::yellow : Color::red) : (x < 16 ? Color::green : Color::blue);
            }),
            sprite([](int, int) { return SpriteTeal; }),
        };
        // Sprites 4 to 8: the effect's phases, phase k starting k rows down.
        for (int k = 0; k < 5; ++k)
            sprites.push_back(sprite(grey, k));
        Bytes spr;
        spr.u32(0x4A10C9AA).u16(static_cast<uint16_t>(sprites.size()));
        uint32_t offset = 4 + 2 + 4 * static_cast<uint32_t>(sprites.size());
        for (const Bytes& pixels : sprites) {
            spr.u32(offset);
            offset += 3 + 2 + static_cast<uint32_t>(pixels.size());
        }
        for (const Bytes& pixels : sprites)
            spr.u8(0xFF).u8(0x00).u8(0xFF).u16(static_cast<uint16_t>(pixels.size())).raw(pixels.data());
        writeFile("things.spr", spr.data());
    }

    static Rect corners(const std::vector<float>& v, size_t i)
    {
        return Rect(Point(static_cast<int>(v[i]), static_cast<int>(v[i + 1])),
                    Point(static_cast<int>(v[i + 10]) - 1, static_cast<int>(v[i + 11]) - 1));
    }

    static void identify(Drawn& d, const Rect& src, const ThingType& type,
                         const std::vector<ThingType::FrameRecord>& frames)
    {
        const int px = type.getNumPatternX();
        const int py = type.getNumPatternY();
        const int pz = type.getNumPatternZ();
        for (size_t f = 0; f < frames.size(); ++f) {
            if (frames[f].opaqueBox != src)
                continue;
            int rest = static_cast<int>(f);
            d.x = rest % px;
            rest /= px;
            d.y = rest % py;
            rest /= py;
            d.z = rest % pz;
            d.layer = rest / pz;
            return;
        }
    }
};
