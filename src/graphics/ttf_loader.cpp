#include "graphics/ttf_loader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "app/thread_pool.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/string_utils.h"
#include "graphics/bitmap_font.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"

namespace {

FT_Library library = nullptr;
bool initialized = false;

constexpr int FirstCode = 32;
constexpr int CodeCount = 256;
constexpr int CellsPerRow = 16;
// Empty pixels kept at the right and bottom of every cell, so smoothed sampling never reads a neighbour.
constexpr int CellPadding = 2;
// The atlas side stays within the GPU's largest texture, and within this on larger GPUs: 16384 x 16384
// RGBA is already 1 GiB for one font.
constexpr int64_t MaxAtlasSide = 16384;
// Outlines come from the file, so a glyph could ask for any bitmap. Real faces stay near one pixel size
// (accents and swashes under two); a glyph may span this many, plus its outline on both sides.
constexpr int64_t GlyphSizeFactor = 4;
// Hinting and smoothing add a few pixels at the smallest sizes.
constexpr int64_t GlyphSlack = 8;

struct FaceDeleter
{
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct StrokerDeleter
{
    void operator()(FT_Stroker stroker) const { FT_Stroker_Done(stroker); }
};
struct GlyphDeleter
{
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;
using StrokerPtr = std::unique_ptr<std::remove_pointer_t<FT_Stroker>, StrokerDeleter>;
using GlyphPtr = std::unique_ptr<std::remove_pointer_t<FT_Glyph>, GlyphDeleter>;

enum class StrokeOutcome
{
    Made,
    CopyFailed, // the glyph keeps its advance, with no size
    Failed,     // nothing is recorded for the code
};

// The slot's glyph with only its outer border: an outline, or a bitmap when the slot holds one.
GlyphPtr strokeBorder(FT_GlyphSlot slot, FT_Stroker stroker, StrokeOutcome& outcome)
{
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(slot, &glyph) != 0) {
        outcome = StrokeOutcome::CopyFailed;
        return nullptr;
    }
    // The call leaves the glyph it was given untouched when it fails, and destroys it when it succeeds.
    if (FT_Glyph_StrokeBorder(&glyph, stroker, false, true) != 0) {
        FT_Done_Glyph(glyph);
        outcome = StrokeOutcome::Failed;
        return nullptr;
    }
    outcome = StrokeOutcome::Made;
    return GlyphPtr(glyph);
}

// The border as a bitmap glyph; null (and Failed) when it cannot be one.
GlyphPtr toBitmapGlyph(GlyphPtr border, StrokeOutcome& outcome)
{
    FT_Glyph glyph = border.release();
    // As the stroke: untouched on failure, destroyed on success.
    if (glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
        FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, true) != 0) {
        FT_Done_Glyph(glyph);
        outcome = StrokeOutcome::Failed;
        return nullptr;
    }
    if (glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        FT_Done_Glyph(glyph);
        outcome = StrokeOutcome::Failed;
        return nullptr;
    }
    return GlyphPtr(glyph);
}

// The slot's rendered bitmap as a glyph of its own, kept while the next characters load into the slot.
GlyphPtr copyRendered(FT_GlyphSlot slot)
{
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(slot, &glyph) != 0)
        return nullptr;
    return GlyphPtr(glyph);
}

// A bitmap's width and rows, known before it is drawn.
struct Extent
{
    int64_t width{0};
    int64_t height{0};
};

// What a normal render of the loaded slot would make, from its outline's control box.
Extent renderExtent(FT_GlyphSlot slot)
{
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        return {((box.xMax + 63) >> 6) - (box.xMin >> 6), ((box.yMax + 63) >> 6) - (box.yMin >> 6)};
    }
    if (slot->format == FT_GLYPH_FORMAT_BITMAP)
        return {slot->bitmap.width, slot->bitmap.rows};
    return {(slot->metrics.width + 63) >> 6, (slot->metrics.height + 63) >> 6};
}

Extent renderExtent(FT_Glyph glyph)
{
    FT_BBox box;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    return {box.xMax - box.xMin, box.yMax - box.yMin};
}

// The sides one load may draw: each glyph's and the atlas's.
struct LoadLimits
{
    int64_t glyphSide;
    int64_t atlasSide;
};

LoadLimits loadLimits(int pixelSize, int strokeWidth)
{
    const int maxTexture = g_graphics.getMaxTextureSize();
    return {GlyphSizeFactor * pixelSize + 2 * int64_t{strokeWidth} + GlyphSlack,
            maxTexture > 0 ? std::min<int64_t>(maxTexture, MaxAtlasSide) : MaxAtlasSide};
}

// Sizes and strokes that cannot make a font are refused (logged) before the file is read: a cell must
// hold at least the em square with the outline on both sides.
bool acceptsSizes(const std::string& file, int pixelSize, int strokeWidth, const LoadLimits& limits)
{
    if (pixelSize <= 0) {
        g_logger.error("TTF font size {} is not above 0: {}", pixelSize, file);
        return false;
    }
    if (strokeWidth < 0) {
        g_logger.error("TTF stroke width {} is negative: {}", strokeWidth, file);
        return false;
    }
    const int64_t cellSide = limits.atlasSide / CellsPerRow;
    if (pixelSize + 2 * int64_t{strokeWidth} + CellPadding > cellSide) {
        g_logger.error(
            "TTF font size {} with stroke {} does not fit a {}-pixel atlas cell (maximum texture size {}): {}",
            pixelSize, strokeWidth, cellSide, limits.atlasSide, file);
        return false;
    }
    return true;
}

// The atlas whose cells hold glyphs of that size; refused (logged) past the largest texture.
bool atlasFits(const std::string& file, int64_t glyphWidth, int64_t glyphHeight, const LoadLimits& limits)
{
    const int64_t width = CellsPerRow * (glyphWidth + CellPadding);
    const int64_t height = CellsPerRow * (glyphHeight + CellPadding);
    if (width <= limits.atlasSide && height <= limits.atlasSide)
        return true;
    g_logger.error("TTF glyph atlas of {} would be {}x{} pixels, more than the maximum texture size {}", file, width,
                   height, limits.atlasSide);
    return false;
}

// A glyph past its bound, or too large for a cell of the largest atlas, is refused (logged) before it is
// drawn: the cells are as large as the largest glyph.
bool acceptsGlyph(const std::string& file, int code, const Extent& extent, const Size& largest,
                  const LoadLimits& limits)
{
    if (extent.width > limits.glyphSide || extent.height > limits.glyphSide) {
        g_logger.error("TTF glyph {} of {} would be {}x{} pixels, more than the {} its size allows", code, file,
                       extent.width, extent.height, limits.glyphSide);
        return false;
    }
    return atlasFits(file, std::max<int64_t>(extent.width, largest.width()),
                     std::max<int64_t>(extent.height, largest.height()), limits);
}

// Source over destination, straight alpha, in single precision.
void composite(uint8_t* pixel, uint8_t red, uint8_t green, uint8_t blue, int alpha)
{
    const float sa = static_cast<float>(alpha) / 255.0f;
    const float da = static_cast<float>(pixel[3]) / 255.0f;
    const float oa = da * (1.0f - sa) + sa;
    if (oa <= 0.0f) {
        std::fill(pixel, pixel + 4, 0);
        return;
    }
    const auto channel = [&](uint8_t destination, uint8_t source) {
        const float value = ((static_cast<float>(destination) / 255.0f) * da * (1.0f - sa) +
                             (static_cast<float>(source) / 255.0f) * sa) / oa * 255.0f;
        return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
    };
    pixel[0] = channel(pixel[0], red);
    pixel[1] = channel(pixel[1], green);
    pixel[2] = channel(pixel[2], blue);
    pixel[3] = static_cast<uint8_t>(std::clamp(oa * 255.0f, 0.0f, 255.0f));
}

// Row r of a bitmap, whichever way its rows run.
const uint8_t* bitmapRow(const FT_Bitmap& bitmap, int row)
{
    const int pitch = bitmap.pitch;
    if (pitch > 0)
        return bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch;
    return bitmap.buffer + static_cast<ptrdiff_t>(static_cast<int>(bitmap.rows) - 1 - row) * -pitch;
}

struct Metrics
{
    std::array<Size, CodeCount> size{};
    std::array<Point, CodeCount> bearing{}; // (left, top)
    std::array<int, CodeCount> advance{};
    std::array<Rect, CodeCount> atlasRect{};

    Metrics()
    {
        size.fill(Size(0, 0));
        bearing.fill(Point(0, 0));
        advance.fill(0);
        atlasRect.fill(Rect());
    }
};

class AtlasPainter
{
public:
    AtlasPainter(const Size& size) : m_size(size), m_pixels(static_cast<size_t>(size.width()) * size.height() * 4, 0) {}

    // Each coverage value paints the colour with that much alpha (scaled by colorAlpha), pixels outside
    // `clip` (the glyph's atlas rectangle) dropped.
    void paint(const FT_Bitmap& bitmap, const Point& at, const Rect& clip, const Color& color, int colorAlpha)
    {
        if (!bitmap.buffer || bitmap.pitch == 0)
            return;
        const int rows = static_cast<int>(bitmap.rows);
        const int columns = std::min(std::abs(bitmap.pitch), static_cast<int>(bitmap.width));
        for (int row = 0; row < rows; ++row) {
            const uint8_t* source = bitmapRow(bitmap, row);
            for (int column = 0; column < columns; ++column) {
                const int alpha = colorAlpha == 255 ? source[column] : (source[column] * colorAlpha + 127) / 255;
                if (alpha == 0)
                    continue;
                const int x = at.x + column;
                const int y = at.y + row;
                if (!clip.contains(Point(x, y)) || x < 0 || y < 0 || x >= m_size.width() || y >= m_size.height())
                    continue;
                composite(pixelAt(x, y), static_cast<uint8_t>(color.r()), static_cast<uint8_t>(color.g()),
                          static_cast<uint8_t>(color.b()), alpha);
            }
        }
    }

    // Plain coverage copy: white with the coverage as alpha.
    void copy(const FT_Bitmap& bitmap, const Rect& rect)
    {
        if (!bitmap.buffer || bitmap.pitch == 0)
            return;
        const int rows = std::min(static_cast<int>(bitmap.rows), rect.height());
        const int columns = std::min({std::abs(bitmap.pitch), static_cast<int>(bitmap.width), rect.width()});
        for (int row = 0; row < rows; ++row) {
            const uint8_t* source = bitmapRow(bitmap, row);
            for (int column = 0; column < columns; ++column) {
                uint8_t* pixel = pixelAt(rect.left() + column, rect.top() + row);
                pixel[0] = pixel[1] = pixel[2] = 255;
                pixel[3] = source[column];
            }
        }
    }

    ImagePtr toImage() const { return std::make_shared<Image>(m_size, 4, m_pixels.data()); }

private:
    uint8_t* pixelAt(int x, int y) { return m_pixels.data() + (static_cast<size_t>(y) * m_size.width() + x) * 4; }

    Size m_size;
    std::vector<uint8_t> m_pixels;
};

std::string findFontFile(const std::string& file)
{
    std::string name = file;
    std::string lower = name;
    stdext::tolower(lower);
    if (!lower.ends_with(".ttf") && !lower.ends_with(".otf"))
        name += ".ttf";
    if (name.starts_with('/'))
        return g_resources.fileExists(name) ? name : std::string();
    for (const std::string& candidate : {name, "/data/fonts/ttf/" + name, "data/fonts/ttf/" + name}) {
        if (g_resources.fileExists(candidate))
            return candidate;
    }
    return {};
}

} // namespace

struct TTFLoader::Source
{
    Request request;
    LoadLimits limits;
    std::shared_ptr<const std::string> bytes; // never null
};

std::optional<TTFLoader::Source> TTFLoader::read(const Request& request, ReadFiles& files)
{
    const std::string& file = request.file;
    const LoadLimits limits = loadLimits(request.pixelSize, request.strokeWidth);
    if (!acceptsSizes(file, request.pixelSize, request.strokeWidth, limits))
        return std::nullopt;
    const std::string path = findFontFile(file);
    if (path.empty()) {
        g_logger.error("TTF font file not found: {} (searched in /data/fonts/ and other locations)", file);
        return std::nullopt;
    }
    std::shared_ptr<const std::string>& bytes = files[path];
    if (!bytes) {
        auto contents = std::make_shared<const std::string>(g_resources.readFileContents(path));
        if (contents->empty()) {
            files.erase(path);
            g_logger.error("Failed to read TTF file: " + file);
            return std::nullopt;
        }
        bytes = std::move(contents);
    }
    return Source{request, limits, bytes};
}

BitmapFontPtr TTFLoader::render(FT_Library library, const Source& source)
{
    const std::string& file = source.request.file;
    const int pixelSize = source.request.pixelSize;
    const int strokeWidth = source.request.strokeWidth;
    const Color& strokeColor = source.request.strokeColor;
    const LoadLimits& limits = source.limits;
    const std::string& bytes = *source.bytes;
    FT_Face rawFace = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()),
                           0, &rawFace) != 0) {
        g_logger.error("Failed to load TTF font: " + file);
        return nullptr;
    }
    const FacePtr face(rawFace);
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        g_logger.error("Failed to set font size: " + file);
        return nullptr;
    }

    StrokerPtr stroker;
    if (strokeWidth > 0) {
        FT_Stroker rawStroker = nullptr;
        if (FT_Stroker_New(library, &rawStroker) != 0) {
            g_logger.error("Failed to create FreeType stroker");
        } else {
            stroker.reset(rawStroker);
            FT_Stroker_Set(stroker.get(), static_cast<FT_Fixed>(strokeWidth) * 64, FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
        }
    }

    const FT_GlyphSlot slot = face->glyph;
    Metrics metrics;
    // Each character is loaded, stroked and rendered once: the bitmaps wait here until the cell size is known.
    std::vector<GlyphPtr> borders(CodeCount);
    std::vector<GlyphPtr> fills(CodeCount);
    int largestWidth = 0;
    int largestHeight = 0;
    for (int code = FirstCode; code < CodeCount; ++code) {
        if (FT_Load_Char(face.get(), static_cast<FT_ULong>(code), FT_LOAD_DEFAULT) != 0)
            continue;
        const int advance = static_cast<int>((slot->advance.x + 32) >> 6) + (stroker ? strokeWidth : 0);
        if (!stroker) {
            if (!acceptsGlyph(file, code, renderExtent(slot), Size(largestWidth, largestHeight), limits))
                return nullptr;
            metrics.advance[code] = advance;
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
                metrics.size[code] = Size(static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows));
                metrics.bearing[code] = Point(slot->bitmap_left, slot->bitmap_top);
                fills[code] = copyRendered(slot);
            }
        } else {
            StrokeOutcome outcome;
            GlyphPtr border = strokeBorder(slot, stroker.get(), outcome);
            if (border &&
                !acceptsGlyph(file, code, renderExtent(border.get()), Size(largestWidth, largestHeight), limits))
                return nullptr;
            GlyphPtr stroked = border ? toBitmapGlyph(std::move(border), outcome) : nullptr;
            if (outcome == StrokeOutcome::Failed)
                continue;
            metrics.advance[code] = advance;
            if (stroked) {
                const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(stroked.get());
                const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
                metrics.size[code] = Size(static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows));
                metrics.bearing[code] = Point(bitmapGlyph->left, bitmapGlyph->top);
                // The fill goes over the border; the stroke worked on a copy of the slot's outline.
                if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0)
                    fills[code] = copyRendered(slot);
                borders[code] = std::move(stroked);
            }
        }
        largestWidth = std::max(largestWidth, metrics.size[code].width());
        largestHeight = std::max(largestHeight, metrics.size[code].height());
    }

    // Rendered glyphs match their control boxes; the allocation checks anyway.
    if (!atlasFits(file, largestWidth, largestHeight, limits))
        return nullptr;
    const Size cell(largestWidth + CellPadding, largestHeight + CellPadding);
    AtlasPainter atlas(Size(CellsPerRow * cell.width(), CellsPerRow * cell.height()));
    for (int code = FirstCode; code < CodeCount; ++code) {
        const Size& size = metrics.size[code];
        if (size.width() == 0 || size.height() == 0)
            continue;
        const Point cellTopLeft((code % CellsPerRow) * cell.width(), (code / CellsPerRow) * cell.height());
        const Rect rect(cellTopLeft, size);
        metrics.atlasRect[code] = rect;
        const auto* fill = reinterpret_cast<FT_BitmapGlyph>(fills[code].get());
        if (!stroker) {
            if (fill)
                atlas.copy(fill->bitmap, rect);
            continue;
        }
        const auto* border = reinterpret_cast<FT_BitmapGlyph>(borders[code].get());
        if (!border)
            continue;
        atlas.paint(border->bitmap, rect.topLeft(), rect, strokeColor, strokeColor.a());
        if (fill) {
            const Point fillAt = rect.topLeft() + Point(fill->left - border->left, border->top - fill->top);
            atlas.paint(fill->bitmap, fillAt, rect, Color::white, 255);
        }
    }

    auto texture = std::make_shared<Texture>(atlas.toImage(), false);
    texture->setSmooth(true);

    const FT_Size_Metrics& sizeMetrics = face->size->metrics;
    const int ascender = static_cast<int>(sizeMetrics.ascender >> 6);
    const int lineHeight = static_cast<int>(sizeMetrics.height >> 6);
    int smallestTop = 0;
    int largestBottom = 0;
    for (int code = FirstCode; code < CodeCount; ++code) {
        if (metrics.size[code].height() <= 0)
            continue;
        const int top = ascender - metrics.bearing[code].y;
        smallestTop = std::min(smallestTop, top);
        largestBottom = std::max(largestBottom, top + metrics.size[code].height());
    }
    const int yShift = smallestTop < 0 ? -smallestTop : 0;

    auto font = std::make_shared<BitmapFont>(TTFLoader::fontName(file, pixelSize, strokeWidth, strokeColor));
    font->m_texture = std::move(texture);
    font->m_glyphHeight = std::max(lineHeight, largestBottom - smallestTop);
    font->m_firstGlyph = FirstCode;
    font->m_yOffset = yShift;
    font->m_glyphSpacing = Size(0, 0);
    for (int code = 0; code < CodeCount; ++code) {
        const Size& size = metrics.size[code];
        const Point& bearing = metrics.bearing[code];
        font->m_glyphsSize[code] = size;
        font->m_glyphsTextureCoords[code] = metrics.atlasRect[code];
        font->m_glyphsOffset[code] = size.height() > 0 ? Point(bearing.x, ascender - bearing.y + yShift) : Point(0, 0);
        if (metrics.advance[code] > 0)
            font->m_glyphsAdvance[code] = metrics.advance[code];
        else
            font->m_glyphsAdvance[code] = size.width() > 0 ? std::max(bearing.x, 0) + size.width() : 0;
    }
    if (font->m_glyphsAdvance[' '] <= 0)
        font->m_glyphsAdvance[' '] = pixelSize / 3;
    font->m_glyphsSize[' '] = Size(0, 0);
    font->m_glyphsOffset[' '] = Point(0, 0);
    font->m_glyphsSize[127].setWidth(1);
    font->m_glyphsAdvance[127] = 1;
    font->m_glyphsSize['\n'] = Size(1, font->m_glyphHeight);
    font->m_glyphsAdvance['\n'] = 0;
    font->prepareGlyphTables();
    return font;
}

namespace {

// Runs job(0) .. job(count - 1), each once, on this thread and on pool workers; returns when all have
// ended. This thread takes jobs too, so it never waits for one that no thread has started, even when every
// worker is busy (the logic loop itself runs on the pool).
void runOnPoolAndHere(size_t count, const std::function<void(size_t)>& job)
{
    struct Progress
    {
        std::atomic<size_t> next{0};
        std::mutex mutex;
        std::condition_variable allEnded;
        size_t ended = 0; // guarded by mutex
    };
    const auto progress = std::make_shared<Progress>();
    // A worker that starts after the last job was taken returns at once: `job` may be gone by then.
    const auto takeJobs = [progress, count, &job] {
        for (size_t index = progress->next++; index < count; index = progress->next++) {
            job(index);
            std::lock_guard lock(progress->mutex);
            if (++progress->ended == count)
                progress->allEnded.notify_all();
        }
    };
    const size_t helpers = g_threadPool ? std::min<size_t>(count > 0 ? count - 1 : 0, g_threadPool->size()) : 0;
    for (size_t i = 0; i < helpers; ++i)
        g_threadPool->detach(takeJobs);
    takeJobs();
    std::unique_lock lock(progress->mutex);
    progress->allEnded.wait(lock, [&] { return progress->ended == count; });
}

struct LibraryDeleter
{
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;

// A FreeType library of the calling job's own; null (logged) when FreeType cannot start.
LibraryPtr newLibrary()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        g_logger.error("Failed to initialize FreeType library");
        return nullptr;
    }
    return LibraryPtr(library);
}

} // namespace

BitmapFontPtr TTFLoader::build(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor)
{
    ReadFiles files;
    const std::optional<Source> source = read({file, pixelSize, strokeWidth, strokeColor}, files);
    return source ? render(library, *source) : nullptr;
}

void TTFLoader::init()
{
    if (initialized)
        return;
    library = newLibrary().release();
    initialized = library != nullptr;
}

void TTFLoader::terminate()
{
    if (!initialized)
        return;
    FT_Done_FreeType(library);
    library = nullptr;
    initialized = false;
}

bool TTFLoader::isInitialized() { return initialized; }

std::string TTFLoader::fontName(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor)
{
    std::string base = file;
    if (const size_t dot = base.rfind('.'); dot != std::string::npos)
        base.resize(dot);
    if (const size_t slash = base.find_last_of("/\\"); slash != std::string::npos)
        base.erase(0, slash + 1);
    std::string name = fmt::format("{}_{}", base, pixelSize);
    if (strokeWidth > 0)
        name += fmt::format("_s{}_{:02x}{:02x}{:02x}{:02x}", strokeWidth, strokeColor.r(), strokeColor.g(),
                            strokeColor.b(), strokeColor.a());
    return name;
}

std::vector<BitmapFontPtr> TTFLoader::loadAll(const std::vector<Request>& requests)
{
    std::vector<BitmapFontPtr> fonts(requests.size());
    if (!initialized) {
        g_logger.error("FreeType library not initialized. Call TTFLoader::init() first");
        return fonts;
    }
    // The files are read here, in order, each once; only the drawing runs on several threads.
    ReadFiles files;
    std::vector<std::optional<Source>> sources(requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        try {
            sources[i] = read(requests[i], files);
        } catch (const std::exception& e) {
            g_logger.error("Exception loading TTF font " + requests[i].file + ": " + e.what());
        }
    }
    runOnPoolAndHere(requests.size(), [&](size_t i) {
        if (!sources[i])
            return;
        try {
            if (const LibraryPtr ownLibrary = newLibrary())
                fonts[i] = render(ownLibrary.get(), *sources[i]);
        } catch (const std::exception& e) {
            g_logger.error("Exception loading TTF font " + requests[i].file + ": " + e.what());
        }
    });
    return fonts;
}

BitmapFontPtr TTFLoader::load(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor)
{
    if (!initialized) {
        g_logger.error("FreeType library not initialized. Call TTFLoader::init() first");
        return nullptr;
    }
    try {
        return build(file, pixelSize, strokeWidth, strokeColor);
    } catch (const std::exception& e) {
        g_logger.error("Exception loading TTF font " + file + ": " + e.what());
        return nullptr;
    }
}
