// Redrawing only what changed: the damage found by comparing two frames' draw lists, and pools and the
// window redrawn in parts giving exactly the pixels of a whole redraw.
#include "graphics/frame_damage.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/draw_pool_manager.h"
#include "graphics/image.h"
#include "graphics/support/graphics_fixture.h"
#include "graphics/support/rect_corners.h"

namespace {

DrawRecord record(uint64_t hash, const Rect& bounds) { return DrawRecord{hash, bounds}; }

std::vector<Rect> damageOf(const std::vector<DrawRecord>& before, const std::vector<DrawRecord>& after,
                           bool* full = nullptr)
{
    FrameDamage damage;
    damage.reset(Size(400, 300));
    damage.compare(before, after);
    if (full)
        *full = damage.isFull();
    return damage.rects();
}

TEST(FrameDamageTest, UnpairedDrawsOfEitherFrameAreDamaged)
{
    const Rect a = corners(0, 0, 9, 9), b = corners(100, 0, 109, 9), c = corners(200, 0, 209, 9),
               d = corners(300, 0, 309, 9), e = corners(0, 100, 9, 109), f = corners(100, 100, 109, 109);
    const std::vector<DrawRecord> frame{record(1, a), record(2, b), record(3, c), record(4, d)};
    const struct
    {
        const char* what;
        std::vector<DrawRecord> after;
        std::vector<Rect> damaged;
    } cases[] = {
        {"the same draws", frame, {}},
        {"one replaced, old and new place", {record(1, a), record(9, e), record(3, c), record(4, d)}, {b, e}},
        {"one inserted", {record(1, a), record(2, b), record(9, f), record(3, c), record(4, d)}, {f}},
        {"one removed", {record(1, a), record(3, c), record(4, d)}, {b}},
        {"two swapped: one of them", {record(1, a), record(3, c), record(2, b), record(4, d)}, {c}},
        {"appended at the end", {record(1, a), record(2, b), record(3, c), record(4, d), record(5, e)}, {e}},
        {"the last dropped", {record(1, a), record(2, b), record(3, c)}, {d}},
        {"a draw that touches nothing", {record(1, a), record(2, b), record(3, c), record(4, d), record(6, Rect())}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(damageOf(frame, c.after), testing::UnorderedElementsAreArray(c.damaged));
    }
}

TEST(FrameDamageTest, NearRectsMergeAndTooManyOrAllOfTheAreaIsFull)
{
    FrameDamage damage;
    damage.reset(Size(400, 300));
    damage.add(corners(10, 10, 19, 19));
    damage.add(corners(22, 10, 29, 19)); // within the merge gap
    damage.add(corners(-50, 290, 5, 350)); // clipped to the area
    EXPECT_THAT(damage.rects(), testing::UnorderedElementsAre(corners(10, 10, 29, 19), corners(0, 290, 5, 299)));
    // A rectangle bridging the two joins all three.
    damage.add(corners(5, 15, 12, 292));
    EXPECT_THAT(damage.rects(), testing::ElementsAre(corners(0, 10, 29, 299)));

    damage.reset(Size(400, 300));
    for (size_t i = 0; i <= FrameDamage::MaxRects; ++i)
        damage.add(corners(static_cast<int>(i) * 20, 0, static_cast<int>(i) * 20 + 5, 5));
    EXPECT_TRUE(damage.isFull());
    EXPECT_TRUE(damage.rects().empty());

    damage.reset(Size(400, 300));
    damage.add(corners(-1, -1, 400, 300));
    EXPECT_TRUE(damage.isFull());
}

// One draw of a random frame.
struct RandomDraw
{
    enum Kind
    {
        Solid,
        Image,
        Outline,
        Text, // a few glyph quads of one texture, as labels draw
    } kind{Solid};
    Rect dest;
    Color color{Color::white};
    int texture{0};
    int glyphs{1};
    float opacity{1.0f};
    bool clipped{false};
    int transform{0}; // 1: moved by a translation, 2: turned about its corner
};

class PartialRedrawTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.init();
        for (int seed = 0; seed < 3; ++seed)
            m_textures.push_back(makeTexture(seed));
    }

    void TearDown() override
    {
        m_textures.clear();
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.setWindowKeepsFrame(false);
        g_drawPool.terminate();
        GraphicsTest::TearDown();
    }

    // 16 x 16 texels of varied colour and alpha, so any misplaced or doubly blended texel shows.
    static TexturePtr makeTexture(int seed)
    {
        std::vector<uint8_t> data;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                data.insert(data.end(), {static_cast<uint8_t>(x * 16 + seed * 40), static_cast<uint8_t>(y * 16),
                                         static_cast<uint8_t>(seed * 90 + x * y), static_cast<uint8_t>(64 + (x + y + seed) * 6)});
            }
        }
        auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(16, 16), 4, data.data()), false);
        texture->create();
        return texture;
    }

    Rect randomRect()
    {
        const int x = pick(-20, SurfaceWidth - 20), y = pick(-20, SurfaceHeight - 20);
        return Rect(x, y, pick(1, 120), pick(1, 90));
    }
    Color randomColor()
    {
        const int alpha = pick(0, 3) == 0 ? pick(0, 255) : 255;
        return Color(static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255)),
                     static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(alpha));
    }
    RandomDraw randomDraw()
    {
        RandomDraw draw;
        draw.kind = static_cast<RandomDraw::Kind>(pick(0, 3));
        draw.dest = randomRect();
        draw.color = pick(0, 1) ? Color::white : randomColor();
        draw.texture = pick(0, 2);
        draw.glyphs = pick(1, 6);
        draw.opacity = pick(0, 4) == 0 ? 0.5f : 1.0f;
        draw.clipped = pick(0, 5) == 0;
        draw.transform = pick(0, 5) < 2 ? pick(1, 2) : 0;
        return draw;
    }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // A few of the changes a screen sees between two frames.
    void change(std::vector<RandomDraw>& draws)
    {
        for (int changes = pick(1, 3); changes > 0; --changes) {
            const size_t at = draws.empty() ? 0 : static_cast<size_t>(pick(0, static_cast<int>(draws.size()) - 1));
            switch (draws.empty() ? 3 : pick(0, 7)) {
            case 0: // moved
                draws[at].dest.translate(pick(-15, 15), pick(-15, 15));
                break;
            case 1: // recoloured, maybe translucent
                draws[at].color = randomColor();
                break;
            case 2: // a text changing
                draws[at].glyphs = pick(1, 6);
                draws[at].kind = RandomDraw::Text;
                break;
            case 3: // inserted
                draws.insert(draws.begin() + static_cast<std::ptrdiff_t>(draws.empty() ? 0 : at), randomDraw());
                break;
            case 4: // removed
                draws.erase(draws.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 5: // reordered
                std::swap(draws[at], draws[static_cast<size_t>(pick(0, static_cast<int>(draws.size()) - 1))]);
                break;
            case 6: // resized, or moved or turned by its transform
                draws[at].dest = Rect(draws[at].dest.topLeft(), Size(pick(1, 120), pick(1, 90)));
                draws[at].transform = pick(0, 2);
                break;
            default: // replaced
                draws[at] = randomDraw();
                break;
            }
        }
    }

    // As a screen whose widgets asked for a repaint: the frame is published even where its hash, which does
    // not cover a coords buffer's content, looks unchanged. `after` adds to the frame before it is published.
    void record(DrawPool& pool, const std::vector<RandomDraw>& draws, const std::function<void()>& after = nullptr)
    {
        pool.repaint();
        pool.resetState();
        for (const RandomDraw& draw : draws) {
            if (draw.opacity < 1.0f)
                pool.setOpacity(draw.opacity, true);
            if (draw.clipped)
                pool.setClipRect(Rect(draw.dest.left() + 5, draw.dest.top() + 3, 40, 30), true);
            if (draw.transform != 0) {
                pool.pushTransformMatrix();
                if (draw.transform == 1)
                    pool.translate(17.0f, -9.0f);
                else
                    pool.rotate(static_cast<float>(draw.dest.left()), static_cast<float>(draw.dest.top()), 0.7f);
            }
            DrawPool::DrawMethod method;
            method.dest = draw.dest;
            const TexturePtr& texture = m_textures[static_cast<size_t>(draw.texture)];
            switch (draw.kind) {
            case RandomDraw::Solid:
                pool.add(draw.color, nullptr, method);
                break;
            case RandomDraw::Image:
                method.src = Rect(0, 0, 16, 16);
                pool.add(draw.color, texture, method);
                break;
            case RandomDraw::Outline:
                method.type = DrawPool::DrawMethod::BoundingRect;
                method.innerWidth = 2;
                pool.add(draw.color, nullptr, method);
                break;
            case RandomDraw::Text: {
                auto glyphs = std::make_shared<CoordsBuffer>();
                for (int glyph = 0; glyph < draw.glyphs; ++glyph) {
                    const Rect dest(draw.dest.left() + glyph * 9, draw.dest.top(), 8, 12);
                    glyphs->vertices().addRect(dest);
                    glyphs->textureCoords().addRect(Rect((glyph * 5 + draw.glyphs) % 8, 2, 8, 12));
                }
                pool.add(draw.color, texture, DrawPool::DrawMethod{}, glyphs);
                break;
            }
            }
            if (draw.transform != 0)
                pool.popTransformMatrix();
        }
        if (after)
            after();
        pool.release();
    }

    static std::vector<uint8_t> readFrameBuffer(GLuint id)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(SurfaceWidth) * SurfaceHeight * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, id);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, SurfaceWidth, SurfaceHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::getCurrentId());
        return pixels;
    }

    // The first pixel that differs, for the failure message; empty when none does. The window's alpha is
    // never written by composition: `withAlpha` false leaves it out.
    static std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                                       bool withAlpha = true)
    {
        for (size_t at = 0; at < got.size(); ++at) {
            if (got[at] != want[at] && (withAlpha || at % 4 != 3)) {
                const size_t pixel = at / 4;
                return "pixel " + std::to_string(pixel % SurfaceWidth) + "," +
                    std::to_string(SurfaceHeight - 1 - static_cast<int>(pixel / SurfaceWidth)) + " channel " +
                    std::to_string(at % 4) + ": " + std::to_string(got[at]) + " instead of " +
                    std::to_string(want[at]);
            }
        }
        return {};
    }

    std::mt19937 m_random{20261216};
    std::vector<TexturePtr> m_textures;
};

// A seeded run of moves, recolours, translucent, clipped, translated and turned draws, inserts, removals,
// reorders and changing texts: every frame a pool draws in parts equals the frame a fresh pool draws whole, byte for byte.
TEST_F(PartialRedrawTest, APoolRedrawnInPartsHoldsTheWholeRedrawsPixels)
{
    DrawPool& partial = *g_drawPool.get(DrawPoolType::FOREGROUND);
    const Size size(SurfaceWidth, SurfaceHeight);
    partial.resize(size);
    std::vector<RandomDraw> draws;
    for (int i = 0; i < 40; ++i)
        draws.push_back(randomDraw());

    int partialFrames = 0;
    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        record(partial, draws);
        g_drawPool.drawObjects(partial);
        const FrameDamage& damage = partial.getDamage();
        if (!damage.isFull() && !damage.isEmpty())
            ++partialFrames;

        // A new pool has no frame to keep: it draws the whole frame.
        auto whole = DrawPool::create(DrawPoolType::FOREGROUND, nullptr);
        whole->resize(size);
        record(*whole, draws);
        g_drawPool.drawObjects(*whole);
        ASSERT_TRUE(whole->getDamage().isFull());

        const std::string difference = firstDifference(readFrameBuffer(partial.getFrameBuffer()->getFramebufferId()),
                                                       readFrameBuffer(whole->getFrameBuffer()->getFramebufferId()));
        ASSERT_EQ(difference, "");
        change(draws);
    }
    // Most frames changed a few draws, which must not have redrawn everything.
    EXPECT_GT(partialFrames, 40);
}

// The window composed again only where a pool changed shows what composing every framebuffer whole shows.
TEST_F(PartialRedrawTest, TheWindowComposedInPartsShowsTheWholeComposition)
{
    const Size size(SurfaceWidth, SurfaceHeight);
    DrawPool& map = *g_drawPool.get(DrawPoolType::MAP);
    DrawPool& ui = *g_drawPool.get(DrawPoolType::FOREGROUND);
    map.resize(size);
    ui.resize(size);
    std::vector<RandomDraw> mapDraws, uiDraws;
    for (int i = 0; i < 20; ++i) {
        mapDraws.push_back(randomDraw());
        uiDraws.push_back(randomDraw());
    }
    auto reference = std::make_shared<FrameBuffer>();
    reference->resize(size);
    reference->setClearOnBind(false);

    g_drawPool.setWindowKeepsFrame(true);
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::black);
    int partialFrames = 0;
    for (int frame = 0; frame < 30; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (frame % 3 == 0) {
            change(mapDraws);
            record(map, mapDraws);
        }
        change(uiDraws);
        record(ui, uiDraws);
        g_drawPool.draw();
        const FrameDamage& damage = g_drawPool.getFrameDamage();
        if (!damage.isFull() && !damage.isEmpty())
            ++partialFrames;

        // The whole composition, into a framebuffer of our own: the map's image replaces what lies beneath.
        reference->bind();
        for (DrawPool* pool : {&map, &ui}) {
            g_painter->resetState();
            pool->getFrameBuffer()->draw();
        }
        reference->release();
        ASSERT_EQ(firstDifference(readFrameBuffer(0), readFrameBuffer(reference->getFramebufferId()), false), "");
    }
    EXPECT_GT(partialFrames, 20);
}

// The game screen's layers composed again in parts show what composing them whole shows: a map image
// scaled from part of a smaller framebuffer onto a part of the window, pools without a framebuffer replayed on
// the window (one with a known action that draws), and an interface that lets the map through where known
// actions turn blending off.
TEST_F(PartialRedrawTest, TheGameScreensLayersComposedInPartsShowTheWholeComposition)
{
    const Size size(SurfaceWidth, SurfaceHeight);
    DrawPool& map = *g_drawPool.get(DrawPoolType::MAP);
    DrawPool& information = *g_drawPool.get(DrawPoolType::CREATURE_INFORMATION);
    DrawPool& light = *g_drawPool.get(DrawPoolType::LIGHT);
    DrawPool& ui = *g_drawPool.get(DrawPoolType::FOREGROUND);
    map.resize(Size(300, 220));
    ui.resize(size);
    const Rect mapDest(37, 21, 560, 402);
    map.getFrameBuffer()->prepare(mapDest, Rect(10, 9, 280, 201), Color::alpha);
    std::vector<RandomDraw> mapDraws, informationDraws, uiDraws;
    for (int i = 0; i < 20; ++i) {
        mapDraws.push_back(randomDraw());
        informationDraws.push_back(randomDraw());
        uiDraws.push_back(randomDraw());
    }
    const TexturePtr& shade = m_textures[1];
    const auto recordLight = [&](int level) {
        light.resetState();
        const Rect dest(100 + level * 10, 80, 200, 150);
        light.addKnownAction(
            [dest, shade] {
                g_painter->setTransformMatrix(Matrix3::identity);
                g_painter->setColor(Color::white);
                g_painter->setOpacity(1.0f);
                g_painter->setShaderProgram(nullptr);
                g_painter->setCompositionMode(CompositionMode::Multiply);
                g_painter->setTexture(shade.get());
                CoordsBuffer coords;
                coords.vertices().addRect(dest);
                coords.textureCoords().addRect(Rect(0, 0, 16, 16));
                g_painter->drawCoords(coords, GL_TRIANGLES);
                g_painter->setCompositionMode(CompositionMode::Normal);
            },
            static_cast<uint64_t>(level + 1), dest);
        light.release();
    };
    const auto recordInterface = [&] {
        record(ui, uiDraws, [&] {
            ui.addKnownAction([] { glDisable(GL_BLEND); }, 0xb1e0d0ffull, mapDest);
            DrawPool::DrawMethod hole;
            hole.dest = mapDest;
            ui.add(Color::alpha, nullptr, hole);
            ui.addKnownAction([] { glEnable(GL_BLEND); }, 0xb1e0d001ull, mapDest);
        });
    };
    g_drawPool.setWindowKeepsFrame(true);
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::black);
    int partialFrames = 0;
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        change(mapDraws);
        record(map, mapDraws);
        if (frame % 2 == 0)
            change(informationDraws);
        record(information, informationDraws);
        recordLight(frame / 5);
        if (frame % 4 == 0)
            change(uiDraws);
        recordInterface();
        g_drawPool.draw();
        const FrameDamage& damage = g_drawPool.getFrameDamage();
        if (!damage.isFull() && !damage.isEmpty())
            ++partialFrames;
        const std::vector<uint8_t> composed = readFrameBuffer(0);

        // The whole composition on the same window (a scaled image rasterises alike only on the same target):
        // cleared, each layer in order. What it leaves is the same frame the next one starts from.
        g_painter->resetState();
        g_painter->clear(Color::black);
        for (DrawPool* pool : {&map, &information, &light, &ui}) {
            g_painter->resetState();
            if (pool->hasFrameBuffer())
                pool->getFrameBuffer()->draw();
            else
                g_drawPool.drawObjects(*pool);
        }
        ASSERT_EQ(firstDifference(composed, readFrameBuffer(0), false), "");
    }
    EXPECT_GT(partialFrames, 25);
}

// Through a screen shader, the screen framebuffer composed again only where a pool changed holds what
// clearing it and composing every framebuffer whole gives, and the shader pass puts that on the window.
TEST_F(PartialRedrawTest, TheScreenFrameBufferComposedInPartsHoldsTheWholeComposition)
{
    const Size size(SurfaceWidth, SurfaceHeight);
    DrawPool& map = *g_drawPool.get(DrawPoolType::MAP);
    DrawPool& ui = *g_drawPool.get(DrawPoolType::FOREGROUND);
    ui.resize(size);
    std::vector<RandomDraw> mapDraws, uiDraws;
    for (int i = 0; i < 20; ++i) {
        mapDraws.push_back(randomDraw());
        uiDraws.push_back(randomDraw());
    }
    auto reference = std::make_shared<FrameBuffer>();
    reference->resize(size);
    reference->setClearOnBind(false);
    // The textured program as the screen shader puts the screen framebuffer's texels on the window as they are.
    g_drawPool.setScreenShader(g_painter->getTexturedProgram());

    int partialFrames = 0;
    for (int frame = 0; frame < 30; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // First an interface alone, translucent over the black it is cleared to; then over a map.
        if (frame == 10)
            map.resize(size);
        if (frame >= 10 && frame % 3 == 1) {
            change(mapDraws);
            record(map, mapDraws);
        }
        change(uiDraws);
        record(ui, uiDraws);
        g_drawPool.draw();
        const FrameDamage& damage = g_drawPool.getScreenDamage();
        if (!damage.isFull() && !damage.isEmpty())
            ++partialFrames;
        EXPECT_TRUE(g_drawPool.getFrameDamage().isFull());

        reference->bind();
        g_painter->resetState();
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::black);
        for (DrawPool* pool : {&map, &ui}) {
            if (!pool->getFrameBuffer()->getTexture())
                continue;
            g_painter->resetState();
            pool->getFrameBuffer()->draw();
        }
        reference->release();
        const std::vector<uint8_t> whole = readFrameBuffer(reference->getFramebufferId());
        ASSERT_EQ(firstDifference(readFrameBuffer(g_drawPool.getScreenFrameBuffer()->getFramebufferId()), whole), "");
        ASSERT_EQ(firstDifference(readFrameBuffer(0), whole), "");
    }
    EXPECT_GT(partialFrames, 18);
    g_drawPool.setScreenShader(nullptr);
}

// Without a window that keeps its frame, and whenever a draw depends on more than its record, everything
// is drawn again.
TEST_F(PartialRedrawTest, AnActionOrAWindowThatDropsItsFrameRedrawsWhole)
{
    const Size size(SurfaceWidth, SurfaceHeight);
    DrawPool& ui = *g_drawPool.get(DrawPoolType::FOREGROUND);
    ui.resize(size);
    const auto frame = [&](bool withAction) {
        ui.resetState();
        g_drawPool.select(DrawPoolType::FOREGROUND);
        g_drawPool.addFilledRect(corners(10, 10, 19, 19), Color::white);
        if (withAction)
            ui.addAction([] {});
        g_drawPool.select(DrawPoolType::LAST);
        ui.repaint();
        ui.release();
        g_drawPool.draw();
    };
    frame(false);
    EXPECT_TRUE(g_drawPool.getFrameDamage().isFull());
    frame(false);
    EXPECT_TRUE(g_drawPool.getFrameDamage().isFull()) << "the window does not keep its frame";
    EXPECT_TRUE(ui.getDamage().isEmpty()) << "the same draws";

    g_drawPool.setWindowKeepsFrame(true);
    frame(false);
    EXPECT_TRUE(g_drawPool.getFrameDamage().isFull()) << "the first frame composed in parts has none before it";
    frame(false);
    EXPECT_TRUE(g_drawPool.getFrameDamage().isEmpty());
    frame(true);
    EXPECT_TRUE(ui.getDamage().isFull());
    frame(true);
    EXPECT_TRUE(ui.getDamage().isFull()) << "an action may draw anything";
}

} // namespace
