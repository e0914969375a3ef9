// Texture atlases on a headless GL context: what they accept, where they place textures, the copies drawn
// into their pages, and the reuse of released regions.
#include "graphics/texture_atlas.h"

#include <random>
#include <tuple>
#include <vector>

#include "graphics/image.h"
#include "graphics/support/graphics_fixture.h"
#include "graphics/support/pixel_colors.h"

using testing::ElementsAre;
using testing::IsNull;
using testing::NotNull;

namespace {

constexpr int Side = 2048;

// Builds textures from per-pixel functions and reads back the pages an atlas draws into.
class TextureAtlasTest : public GraphicsTest
{
protected:
    // A texture whose pixel (x, y) is pixelOf(x, y), uploaded at once.
    template <typename PixelOf>
    static TexturePtr makeTexture(int width, int height, bool smooth, PixelOf pixelOf)
    {
        // Row-major RGBA, four bytes a pixel, rows from the top.
        std::vector<uint8_t> pixels;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Pixel p = pixelOf(x, y);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        }
        auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(width, height), 4, pixels.data()), false);
        texture->create();
        // Every texture these tests add is marked for the atlas cache first, and its smoothing
        // picks the layer: smooth ones land in Linear, as the clamped-border test shows.
        texture->allowAtlasCache();
        texture->setSmooth(smooth);
        return texture;
    }

    static TexturePtr solid(int width, int height, bool smooth = false, Pixel colour = {255, 0, 0, 255})
    {
        return makeTexture(width, height, smooth, [colour](int, int) { return colour; });
    }

    // Binds page 0 of the layer so glReadPixels reads it; passing the atlas height instead of the
    // surface's makes row 0 the page's top row.
    static Pixel pagePixel(const TextureAtlas& atlas, uint8_t layer, int x, int y)
    {
        const FrameBufferPtr& page = atlas.getPage(layer, 0);
        page->bind();
        const Pixel pixel = pixelAt(x, y, atlas.getHeight());
        page->release();
        return pixel;
    }
};

TEST_F(TextureAtlasTest, AcceptsTexturesBetweenTheMinimumSideAndTheAreaShare)
{
    TextureAtlas atlas(1, Side, true);
    struct Case
    {
        int width, height;
        bool smooth, accepted;
    };
    // 35 % of a 2048 x 2048 page is about 1,468,006 pixels, so 1300 x 1130 is over and 1200 x 1200
    // under. Smooth textures gain a two-pixel border on each side before the minimum side of 8 is
    // checked: 4 becomes 8 and is accepted, 3 becomes 7 and is refused.
    const Case cases[] = {
        {1300, 1130, false, false}, // 1,469,000 pixels: above 35 % of the page
        {1200, 1200, false, true},  // 1,440,000 pixels
        {7, 20, false, false},      // a side under 8
        {8, 8, false, true},
        {6, 6, true, true}, // padded to 10 x 10
        {4, 4, true, true}, // padded to 8 x 8
        {3, 3, true, false},
    };
    for (const Case& c : cases) {
        const auto texture = std::make_shared<Texture>(Size(c.width, c.height));
        texture->allowAtlasCache();
        texture->setSmooth(c.smooth);
        EXPECT_EQ(atlas.canAdd(*texture), c.accepted) << c.width << "x" << c.height << (c.smooth ? " smooth" : "");
    }
}

TEST_F(TextureAtlasTest, PlacesTheFirstTextureAtTheOriginAndSplitsTheRest)
{
    TextureAtlas atlas(1, Side, true);
    const auto texture = solid(32, 32);
    atlas.addTexture(*texture);

    // The slot is filled as soon as addTexture places the texture; getAtlasRegion returns it only
    // once flush has drawn the copy.
    AtlasRegion* region = texture->getAtlasRegionSlot(1);
    ASSERT_THAT(region, NotNull());
    EXPECT_EQ(region->x, 0);
    EXPECT_EQ(region->y, 0);
    EXPECT_EQ(region->pageTexture, atlas.getPage(TextureAtlas::Nearest, 0)->getTexture().get());
    // The placed 32 x 32 block splits the page into a strip to its right as tall as the block, a
    // strip below as wide as the block, and the remaining square corner.
    EXPECT_THAT(atlas.getFreeRects(TextureAtlas::Nearest),
                testing::UnorderedElementsAre(TextureAtlas::FreeRect{32, 0, Side - 32, 32, 0},
                                              TextureAtlas::FreeRect{0, 32, 32, Side - 32, 0},
                                              TextureAtlas::FreeRect{32, 32, Side - 32, Side - 32, 0}));
    // Not drawn yet: draws keep using the texture itself.
    EXPECT_THAT(texture->getAtlasRegion(1), IsNull());
    atlas.flush();
    EXPECT_EQ(texture->getAtlasRegion(1), region);
    // Pixel 31 is the block's last; 32 lies outside it and is still transparent black, so the page
    // starts cleared to zero.
    EXPECT_EQ(pagePixel(atlas, TextureAtlas::Nearest, 31, 31), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pagePixel(atlas, TextureAtlas::Nearest, 32, 32), (Pixel{0, 0, 0, 0}));
}

TEST_F(TextureAtlasTest, PicksTheSmallestFittingFreeRectangle)
{
    TextureAtlas atlas(1, Side, false);
    const auto first = solid(32, 64);
    atlas.addTexture(*first);
    // The 32 x (side - 64) strip below the first is smaller than the (side - 32) x 64 one beside it.
    const auto second = solid(16, 16);
    atlas.addTexture(*second);
    EXPECT_EQ(second->getAtlasRegionSlot(1)->x, 0);
    EXPECT_EQ(second->getAtlasRegionSlot(1)->y, 64);

}

TEST_F(TextureAtlasTest, CopiesSmoothTexturesWithAClampedBorder)
{
    TextureAtlas atlas(1, Side, true);
    // Left column blue, the rest green.
    const auto texture = makeTexture(32, 32, true, [](int x, int) {
        return x == 0 ? Pixel{0, 0, 255, 255} : Pixel{0, 255, 0, 255};
    });
    atlas.addTexture(*texture);
    AtlasRegion* region = texture->getAtlasRegionSlot(1);
    ASSERT_THAT(region, NotNull());
    // The two-pixel border puts the texture at (2, 2) and makes the block 36 x 36, so the right
    // strip starts at x 36 and is 36 tall.
    EXPECT_EQ(region->x, 2);
    EXPECT_EQ(region->y, 2);
    EXPECT_EQ(region->layer, TextureAtlas::Linear);
    EXPECT_THAT(atlas.getFreeRects(TextureAtlas::Linear),
                testing::Contains(TextureAtlas::FreeRect{36, 0, Side - 36, 36, 0}));
    atlas.flush();

    // Border pixels repeat the texture's edge: page columns 0 and 1 copy texture column 0 (blue),
    // column 2 is that column itself, column 3 is texture column 1 (green), and 35 is the last
    // border pixel.
    EXPECT_EQ(pagePixel(atlas, TextureAtlas::Linear, 0, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pagePixel(atlas, TextureAtlas::Linear, 1, 20), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pagePixel(atlas, TextureAtlas::Linear, 2, 20), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pagePixel(atlas, TextureAtlas::Linear, 3, 20), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pagePixel(atlas, TextureAtlas::Linear, 35, 35), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pagePixel(atlas, TextureAtlas::Linear, 36, 36), (Pixel{0, 0, 0, 0}));
}

TEST_F(TextureAtlasTest, ReusesAReleasedRegionForATextureOfTheSameSize)
{
    TextureAtlas atlas(1, Side, true);
    const auto removed = solid(32, 32);
    atlas.addTexture(*removed);
    atlas.flush();
    AtlasRegion* region = removed->getAtlasRegionSlot(1);
    // Kept to show below that reusing the region splits nothing.
    const size_t freeCount = atlas.getFreeRectCount(TextureAtlas::Nearest);

    // The region becomes inactive rather than free: the stats still show three free rectangles and
    // one inactive region.
    atlas.removeTexture(removed->getId(), TextureAtlas::Nearest);
    EXPECT_THAT(removed->getAtlasRegion(1), IsNull());
    EXPECT_THAT(atlas.getStats(), testing::HasSubstr("nearest:layers=1 textures=0 free=3 inactive=1"));

    const auto next = solid(32, 32, false, {0, 0, 255, 255});
    atlas.addTexture(*next);
    // A texture of the same size gets the very same region object back, so no free rectangle is
    // split or added.
    EXPECT_EQ(next->getAtlasRegionSlot(1), region);
    EXPECT_EQ(atlas.getFreeRectCount(TextureAtlas::Nearest), freeCount);
    atlas.flush();
    EXPECT_EQ(next->getAtlasRegion(1), region);
    // The old texture's slot still points there, but the region is another texture's now.
    EXPECT_THAT(removed->getAtlasRegion(1), IsNull());
    EXPECT_EQ(pagePixel(atlas, TextureAtlas::Nearest, 0, 0), (Pixel{0, 0, 255, 255}));
}

TEST_F(TextureAtlasTest, SkipsARegionRemovedBeforeItsCopy)
{
    TextureAtlas atlas(1, Side, true);
    const auto texture = solid(32, 32);
    atlas.addTexture(*texture);
    // Removed before flush: the queued copy is skipped, the region is never marked filled and the
    // page stays clear.
    atlas.removeTexture(texture->getId(), TextureAtlas::Nearest);
    atlas.flush();
    EXPECT_FALSE(texture->getAtlasRegionSlot(1)->filled);
    EXPECT_EQ(pagePixel(atlas, TextureAtlas::Nearest, 0, 0), (Pixel{0, 0, 0, 0}));
}

TEST_F(TextureAtlasTest, ChangingTheFilteringDropsTheTexturesRegions)
{
    TextureAtlas atlas(1, Side, true);
    const auto texture = solid(32, 32);
    atlas.addTexture(*texture);
    atlas.flush();
    ASSERT_THAT(texture->getAtlasRegion(1), NotNull());
    // Switching to smooth moves the texture to the other layer, so both the drawn region and the
    // slot are dropped.
    texture->setSmooth(true);
    EXPECT_THAT(texture->getAtlasRegion(1), IsNull());
    EXPECT_THAT(texture->getAtlasRegionSlot(1), IsNull());
}

TEST_F(TextureAtlasTest, OpensANewPageWhenNothingFits)
{
    TextureAtlas atlas(1, Side, false);
    std::vector<TexturePtr> textures;
    // Two 1024 x 1400 blocks per page at most.
    for (int i = 0; i < 3; ++i) {
        textures.push_back(solid(1024, 1400));
        atlas.addTexture(*textures.back());
    }
    // The first two blocks fill the page's width side by side, leaving only 648 rows below them,
    // so the third opens page 1 and sits at its origin.
    EXPECT_EQ(atlas.getPageCount(TextureAtlas::Nearest), 2u);
    EXPECT_EQ(textures[2]->getAtlasRegionSlot(1)->page, 1);
    EXPECT_EQ(textures[2]->getAtlasRegionSlot(1)->x, 0);
}

// The best-fit rules written as plainly as possible: every free rectangle is looked at, the smallest fitting
// area wins, then the lower page, y and x; the chosen one splits in three; a new page when nothing fits.
class LinearBestFit
{
public:
    // Starts with one whole free page, page 0.
    explicit LinearBestFit(int side) : m_side(side) { m_free.push_back({0, 0, side, side, 0}); }

    TextureAtlas::FreeRect place(int w, int h)
    {
        // Area first, then page, y and x, so equal areas still give one fixed choice.
        const auto key = [](const TextureAtlas::FreeRect& r) {
            return std::make_tuple(int64_t{r.width} * r.height, r.page, r.y, r.x);
        };
        auto best = m_free.end();
        for (auto it = m_free.begin(); it != m_free.end(); ++it) {
            if (it->width >= w && it->height >= h && (best == m_free.end() || key(*it) < key(*best)))
                best = it;
        }
        // Appends a whole new page and tries again; w and h must not exceed the side, or the retry
        // never finds room.
        if (best == m_free.end()) {
            m_free.push_back({0, 0, m_side, m_side, m_pages++});
            return place(w, h);
        }
        const TextureAtlas::FreeRect r = *best;
        m_free.erase(best);
        // Right of the block at its height, below it at its width, then the remaining corner; a
        // piece with zero width or height is dropped, as for a block as wide as the rectangle.
        const TextureAtlas::FreeRect pieces[] = {{r.x + w, r.y, r.width - w, h, r.page},
                                                 {r.x, r.y + h, w, r.height - h, r.page},
                                                 {r.x + w, r.y + h, r.width - w, r.height - h, r.page}};
        for (const auto& piece : pieces) {
            if (piece.width > 0 && piece.height > 0)
                m_free.push_back(piece);
        }
        return r;
    }

    size_t freeCount() const { return m_free.size(); }
    size_t pageCount() const { return static_cast<size_t>(m_pages); }

private:
    int m_side;
    // Counts from 1 because the constructor already made page 0.
    int m_pages{1};
    std::vector<TextureAtlas::FreeRect> m_free;
};

TEST_F(TextureAtlasTest, PlacesRandomSizesWhereALinearBestFitWould)
{
    constexpr int SmallSide = 512;
    struct Case
    {
        int minSide, maxSide;
        bool smooth;
    };
    // Small sides make many equal areas (ties on page, y, x); wide ranges make thin strips; smooth textures
    // take a border on every side.
    const Case cases[] = {{8, 12, false}, {8, 90, false}, {4, 40, true}};
    for (const Case& c : cases) {
        // A small page fills fast, so new pages are opened within the 1200 textures.
        TextureAtlas atlas(1, SmallSide, true);
        LinearBestFit reference(SmallSide);
        // A fixed seed gives the same sizes on every run.
        std::mt19937 random(11);
        std::uniform_int_distribution<int> side(c.minSide, c.maxSide);
        const uint8_t layer = c.smooth ? TextureAtlas::Linear : TextureAtlas::Nearest;
        // The region's x and y lie inside the border, so the border is subtracted to compare with
        // the reference's block corner.
        const int border = c.smooth ? TextureAtlas::SmoothBorder : 0;
        std::vector<TexturePtr> textures;
        for (int i = 0; i < 1200; ++i) {
            const int w = side(random), h = side(random);
            textures.push_back(std::make_shared<Texture>(Size(w, h)));
            textures.back()->allowAtlasCache();
            textures.back()->setSmooth(c.smooth);
            atlas.addTexture(*textures.back());
            // The reference gets the padded size the atlas actually places.
            const TextureAtlas::FreeRect expected = reference.place(w + 2 * border, h + 2 * border);
            const AtlasRegion* region = textures.back()->getAtlasRegionSlot(1);
            ASSERT_THAT(region, NotNull()) << i;
            // ASSERT stops at the first mismatch, since every later placement would differ too.
            ASSERT_EQ(std::make_tuple(region->page, region->x - border, region->y - border),
                      std::make_tuple(expected.page, expected.x, expected.y))
                << "texture " << i << " of " << w << "x" << h << ", sides " << c.minSide << ".." << c.maxSide;
        }
        EXPECT_EQ(atlas.getFreeRectCount(layer), reference.freeCount());
        EXPECT_EQ(atlas.getPageCount(layer), reference.pageCount());
        // The two wider ranges must reach a third page, so the new-page path is compared against
        // the reference as well.
        if (c.maxSide > 12) {
            EXPECT_GT(atlas.getPageCount(layer), 2u);
        }
    }
}

TEST_F(TextureAtlasTest, StatsOfAFreshAtlas)
{
    EXPECT_EQ(TextureAtlas(1, Side, true).getStats(),
              "size=2048x2048 cached=0 | nearest:layers=1 textures=0 free=1 inactive=0 | "
              "linear:layers=1 textures=0 free=1 inactive=0");
    // With a first argument of 0 the linear layer reports no layers and no free rectangles.
    EXPECT_EQ(TextureAtlas(0, Side, false).getStats(),
              "size=2048x2048 cached=0 | nearest:layers=1 textures=0 free=1 inactive=0 | "
              "linear:layers=0 textures=0 free=0 inactive=0");
}

} // namespace
