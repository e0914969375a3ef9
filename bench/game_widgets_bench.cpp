// The game widgets' share of a UI frame on Mesa's software renderer (headless).
//
// BM_ItemWidgetsFrame prepares the foreground-UI pool with 200 item widgets of 32 x 32 under the root, each
// with a count text ("1,000" to "1,199", DejaVu Sans 11 px from fonts-dejavu-core): the widgets' pass before
// the frame, then UIManager::render. BM_ReferenceItemQuads adds the same items straight to the pool with
// Thing::draw at the widgets' corners and the same glyph quads. Goal: at most 2x the reference's time.
//
// BM_MinimapWidget prepares the pool with one 256 x 256 minimap widget at zoom 1 over 64 blocks of seen
// tiles; BM_MinimapDrawOnly calls Minimap::draw for the same rect, camera and scale. Goal: at most 1.2x.
//
// BM_LargestMinimapClipped prepares the pool with a 200 x 200 clipping widget holding the largest minimap a
// script may make (1,048,576 pixels square) at zoom -5, where a view holds the most blocks; its reference is
// the same widget holding a minimap of its own size. Goal: at most 1.2x, as only what the parent shows is
// walked.
//
// BM_GraphMillionValues draws a frame of a 260 x 100 graph widget holding 10^6 values (capacity -1), from
// the pool's preparation to the renderer's glFinish; its reference is the same frame of a graph of 260
// values. Goal: at most 2x the reference's time.
//
// Each pair runs in turns within the same iterations (bench/against_reference.h). Both sides publish a
// frame every time (the two frames differ); apart from the graphs' frames, frames are never replayed, so
// neither side pays for the GL work.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/map/item.h"
#include "client/map/map.h"
#include "client/map/minimap.h"
#include "client/map/world_lua_classes.h"
#include "client/things/sprite_manager.h"
#include "client/things/thing_type_manager.h"
#include "client/view/map_view_assets.h"
#include "client/widgets/ui_graph.h"
#include "client/widgets/ui_item.h"
#include "client/widgets/ui_minimap.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "graphics/bitmap_font.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/font_manager.h"
#include "graphics/graphics.h"
#include "lua/lua_interface.h"
#include "support/temp_dir.h"
#include "ui/ui_manager.h"

#include "against_reference.h"
#include "support/bench_graphics.h"

namespace {

const Size ScreenSize(800, 600);
constexpr int ItemCount = 200;
constexpr int ItemsPerRow = 20;
constexpr int ItemSide = 32;
const char* const FontFolder = "/usr/share/fonts/truetype/dejavu";
const Color CountColor(191, 191, 191, 255);
const Rect MinimapRect(0, 0, 256, 256);
const Position MinimapCamera(1000, 1000, 7);
const Rect GraphRect(100, 100, 260, 100);
const Rect ClippingParentRect(300, 200, 200, 200);
constexpr int LargestWidgetSide = 1048576;

struct ItemQuads
{
    ItemPtr item;
    Rect rect;
    std::vector<std::pair<Rect, Rect>> glyphs;
};

BitmapFontPtr countFont;
std::vector<UIItemPtr> itemWidgets;
std::vector<ItemQuads> referenceItems;
UIMinimapPtr minimap;
UIWidgetPtr largestMinimapParent;
UIWidgetPtr fittingMinimapParent;
UIGraphPtr millionGraph;
UIGraphPtr columnGraph;

std::vector<std::pair<Rect, Rect>> countGlyphs(const std::string& text, const Rect& rect)
{
    std::vector<Point> positions;
    Size textSize;
    countFont->calculateGlyphsPositions(text, Fw::AlignBottomRight, positions, &textSize);
    return countFont->getDrawTextCoords(text, textSize, Fw::AlignBottomRight, rect, positions);
}

void buildItems()
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    for (int i = 0; i < ItemCount; ++i) {
        const Rect rect((i % ItemsPerRow) * (ItemSide + 4), (i / ItemsPerRow) * (ItemSide + 4), ItemSide, ItemSide);
        const UIItemPtr widget = UIItem::create();
        root->addChild(widget);
        widget->setRect(rect);
        widget->setFont(countFont->getName());
        widget->setItemId(mapviewassets::ItemId);
        widget->setDisplayCount(1000 + i);
        itemWidgets.push_back(widget);
        referenceItems.push_back({Item::create(mapviewassets::ItemId), rect,
                                  countGlyphs("1," + std::to_string(1000 + i).substr(1), rect)});
    }
    g_dispatcher.poll();
}

void buildMinimap()
{
    g_minimap.init();
    const int first = MinimapCamera.x - 4 * MinimapBlock::Size;
    for (int bx = 0; bx < 8; ++bx) {
        for (int by = 0; by < 8; ++by) {
            const Position corner(first + bx * MinimapBlock::Size, first + by * MinimapBlock::Size, MinimapCamera.z);
            const MinimapBlockPtr block = g_minimap.getBlock(corner);
            for (int y = 0; y < MinimapBlock::Size; ++y) {
                for (int x = 0; x < MinimapBlock::Size; ++x) {
                    MinimapTile& tile = block->getTile(Position(corner.x + x, corner.y + y, corner.z));
                    tile.flags = MinimapTileWasSeen;
                    tile.color = static_cast<uint8_t>((x / 4 + y / 4 + bx + by) % 5 * 24);
                }
            }
            block->setHasMapData(true);
        }
    }
    minimap = UIMinimap::create();
    minimap->setRect(MinimapRect);
    minimap->setCameraPosition(MinimapCamera);
    (void)minimap->setZoom(1);
}

// A clipping widget at ClippingParentRect holding a minimap `side` pixels square centred in it, at zoom -5
// around the camera.
UIWidgetPtr buildClippedMinimap(int side)
{
    const UIWidgetPtr parent = UIWidget::create();
    parent->setRect(ClippingParentRect);
    parent->setClipping(true);
    const UIMinimapPtr child = UIMinimap::create();
    parent->addChild(child);
    const Point center = ClippingParentRect.center();
    child->setRect(Rect(center.x - side / 2, center.y - side / 2, side, side));
    child->setCameraPosition(MinimapCamera);
    (void)child->setZoom(-5);
    return parent;
}

// A ragged line, so that every column has a lowest and a highest value.
UIGraphPtr buildGraph(int values)
{
    const UIGraphPtr graph = UIGraph::create();
    graph->setRect(GraphRect);
    graph->setFont(countFont->getName());
    graph->setCapacity(-1);
    graph->createGraph();
    for (int i = 0; i < values; ++i)
        graph->addValue(1, (i * 7919) % 1000 + i % 50);
    return graph;
}

void drawGraphFrame(const UIGraphPtr& graph)
{
    g_clock.update();
    DrawPool& pool = *g_drawPool.get(DrawPoolType::FOREGROUND);
    pool.repaint();
    g_drawPool.preDraw(
        DrawPoolType::FOREGROUND, [&graph] { graph->draw(GraphRect, DrawPoolType::FOREGROUND); }, nullptr,
        Rect(Point(), ScreenSize), Rect());
    g_drawPool.drawObjects(pool);
    glFinish();
}

void prepareItemWidgets()
{
    g_clock.update();
    g_ui.syncWidgetsBeforeFrame();
    g_ui.render(DrawPoolType::FOREGROUND);
}

void prepareReferenceItems()
{
    g_clock.update();
    const Size viewport = g_graphics.getViewportSize();
    g_drawPool.preDraw(
        DrawPoolType::FOREGROUND,
        [] {
            const TexturePtr& glyphs = countFont->getTexture();
            for (const ItemQuads& quads : referenceItems) {
                quads.item->draw(quads.rect.topLeft());
                for (const auto& [dest, src] : quads.glyphs)
                    g_drawPool.addTexturedRect(dest, glyphs, src, CountColor);
            }
        },
        nullptr, Rect(0, 0, viewport.width(), viewport.height()), Rect());
}

void prepareMinimapWidget()
{
    g_clock.update();
    g_drawPool.preDraw(
        DrawPoolType::FOREGROUND, [] { minimap->draw(MinimapRect, DrawPoolType::FOREGROUND); }, nullptr,
        Rect(Point(), ScreenSize), Rect());
}

void prepareMinimapDrawOnly()
{
    g_clock.update();
    g_drawPool.preDraw(
        DrawPoolType::FOREGROUND,
        [] { g_minimap.draw(minimap->getPaddingRect(), MinimapCamera, minimap->getScale(), Color::white); },
        nullptr, Rect(Point(), ScreenSize), Rect());
}

void prepareClippedMinimap(const UIWidgetPtr& parent)
{
    g_clock.update();
    g_drawPool.preDraw(
        DrawPoolType::FOREGROUND, [&parent] { parent->draw(ClippingParentRect, DrawPoolType::FOREGROUND); },
        nullptr, Rect(Point(), ScreenSize), Rect());
}

void BM_ItemWidgetsFrame(benchmark::State& state)
{
    bench::runAgainstReference(state, prepareItemWidgets, prepareReferenceItems);
}
BENCHMARK(BM_ItemWidgetsFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReferenceItemQuads(benchmark::State& state)
{
    for (auto _ : state)
        prepareReferenceItems();
}
BENCHMARK(BM_ReferenceItemQuads)->Unit(benchmark::kMicrosecond);

void BM_MinimapWidget(benchmark::State& state)
{
    bench::runAgainstReference(state, prepareMinimapWidget, prepareMinimapDrawOnly);
}
BENCHMARK(BM_MinimapWidget)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MinimapDrawOnly(benchmark::State& state)
{
    for (auto _ : state)
        prepareMinimapDrawOnly();
}
BENCHMARK(BM_MinimapDrawOnly)->Unit(benchmark::kMicrosecond);

void BM_LargestMinimapClipped(benchmark::State& state)
{
    bench::runAgainstReference(state, [] { prepareClippedMinimap(largestMinimapParent); },
                               [] { prepareClippedMinimap(fittingMinimapParent); });
}
BENCHMARK(BM_LargestMinimapClipped)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_GraphMillionValues(benchmark::State& state)
{
    bench::runAgainstReference(state, [] { drawGraphFrame(millionGraph); }, [] { drawGraphFrame(columnGraph); });
}
BENCHMARK(BM_GraphMillionValues)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    BenchGraphics graphics(ScreenSize);
    if (!graphics.ok())
        return 1;
    g_graphics.setViewportSize(ScreenSize);
    g_drawPool.init();
    g_drawPool.get(DrawPoolType::FOREGROUND)->resize(ScreenSize);

    TempDir dir;
    g_dispatcher.init(1);
    g_resources.init(nullptr);
    g_resources.addSearchPath(dir.path().string(), true);
    mapviewassets::writeMapViewAssets([&dir](const char* name, const std::string& bytes) { dir.write(name, bytes); });
    g_gameConfig.setLastSupportedVersion(1098);
    g_game.setClientVersion(860);
    if (!g_things.loadDat("/things") || !g_sprites.loadSpr("/things")) {
        std::fprintf(stderr, "the map view assets did not load\n");
        return 1;
    }
    if (!g_resources.addSearchPath(FontFolder, true)) {
        std::fprintf(stderr, "no %s (fonts-dejavu-core)\n", FontFolder);
        return 1;
    }
    countFont = g_fonts.getFont(g_fonts.loadTTF("DejaVuSans.ttf", 11));
    if (!countFont) {
        std::fprintf(stderr, "DejaVuSans.ttf at 11 px did not load\n");
        return 1;
    }
    g_things.getThingType(mapviewassets::ItemId, ThingCategoryItem)->getTexture(0);

    g_lua.init();
    registerThingLuaClasses();
    g_lua.registerClass<UIWidget>();
    g_lua.registerClass<UIItem, UIWidget>();
    g_lua.registerClass<UIMinimap, UIWidget>();
    g_lua.registerClass<UIGraph, UIWidget>();
    g_map.init();
    g_ui.init();
    g_ui.resize(ScreenSize);
    buildItems();
    buildMinimap();
    largestMinimapParent = buildClippedMinimap(LargestWidgetSide);
    fittingMinimapParent = buildClippedMinimap(ClippingParentRect.width());
    millionGraph = buildGraph(1000000);
    columnGraph = buildGraph(GraphRect.width());

    const int status = runBenchmarks(argc, argv);

    itemWidgets.clear();
    referenceItems.clear();
    minimap.reset();
    largestMinimapParent.reset();
    fittingMinimapParent.reset();
    millionGraph.reset();
    columnGraph.reset();
    g_ui.terminate();
    g_dispatcher.poll();
    g_minimap.clean();
    g_map.clean();
    g_lua.closeLuaState();
    countFont.reset();
    g_sprites.unload();
    g_drawPool.terminate();
    return status;
}
