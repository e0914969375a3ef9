/*
 * Loads sprite sheets on demand and cuts single sprites out of them. The base path and sheet list
 * are published as an immutable snapshot under a mutex, so lookups on any thread see a consistent
 * list. Each sheet's atomic state lets exactly one thread decode it. The LZMA header is parsed by
 * hand, and the data is decompressed into per-thread buffers as a bottom-up BGRA image, which is
 * stored as top-down RGBA before the sheet turns Loaded. getSpriteImage then copies one cell into
 * a new image.
 */
#include "client/things/sprite_appearances.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/exception.h"
#include "core/file_stream.h"
#include "core/logger.h"
#include "core/resource_manager.h"

SpriteAppearances g_spriteAppearances;

namespace {

constexpr size_t ReservedSheets = 4000;
constexpr int SheetSide = SpriteSheet::SheetSide;
constexpr size_t RowBytes = SheetSide * 4;
// The decoded BMP: its pixels and room for a 122-byte header.
constexpr size_t MaxDecodedSize = 589946;
// Position of the 32-bit little-endian pixel-data offset in a BMP file header.
constexpr size_t PixelOffsetPosition = 10;
// More than this many clear pixels make a sprite transparent.
constexpr int MaxOpaqueClearPixels = 4;
// No sheet needs a dictionary larger than its decoded size; a larger one read from a damaged header would
// only make the decoder allocate more.
constexpr uint32_t MaxDictionarySize = 1 << 20;

// Buffers reused by each decoding thread.
std::vector<uint8_t>& threadInput()
{
    // Resized to each file's payload while keeping its capacity, so it grows to the largest sheet
    // this thread has read.
    thread_local std::vector<uint8_t> buffer;
    return buffer;
}

uint8_t* threadOutput()
{
    // Allocated once per thread on first use and never shrunk; decodeSheet limits lzma's output to
    // this size.
    thread_local std::unique_ptr<uint8_t[]> buffer(new uint8_t[MaxDecodedSize]);
    return buffer.get();
}

class LzmaDecoder
{
public:
    // Ends the stream on every exit from decodeSheet, including a throw after a successful init.
    ~LzmaDecoder() { lzma_end(&stream); }
    lzma_stream stream = LZMA_STREAM_INIT;
};

uint32_t readU32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

} // namespace

Size SpriteSheet::getSpriteSize() const
{
    static constexpr int Heights[] = {32, 64, 96, 128, 192, 384};
    static constexpr int Widths[] = {96, 128, 192, 384};
    switch (spriteLayout) {
        case 0:
            return {32, 32};
        case 1:
            return {32, 64};
        case 2:
            return {64, 32};
        case 3:
            return {64, 64};
        default:
            break;
    }
    // Widths 32 and 64 with the heights from 96, then each larger width with all six heights.
    if (spriteLayout >= 4 && spriteLayout <= 7)
        return {32, Heights[spriteLayout - 2]};
    if (spriteLayout >= 8 && spriteLayout <= 11)
        return {64, Heights[spriteLayout - 6]};
    if (spriteLayout >= 12 && spriteLayout <= 35)
        return {Widths[(spriteLayout - 12) / 6], Heights[(spriteLayout - 12) % 6]};
    return {32, 32};
}

int SpriteSheet::getSpritesPerSheet() const
{
    const Size size = getSpriteSize();
    return (SheetSide / size.width()) * (SheetSide / size.height());
}

// Each change rebuilds the published snapshot, so readers see the new path or list at their next
// lookup.
void SpriteAppearances::setPath(std::string path)
{
    m_path = std::move(path);
    publish();
}

void SpriteAppearances::setSpriteSheets(std::vector<SpriteSheetPtr> sheets)
{
    m_sheets.assign(std::make_move_iterator(sheets.begin()), std::make_move_iterator(sheets.end()));
    publish();
}

void SpriteAppearances::reserveSheets()
{
    if (m_sheets.capacity() < ReservedSheets)
        m_sheets.reserve(ReservedSheets);
}

void SpriteAppearances::unload()
{
    m_spritesCount = 0;
    m_sheets.clear();
    publish();
}

void SpriteAppearances::publish()
{
    // Built outside the lock and sharing the sheet pointers; only the swap is locked, and readers
    // still holding the previous list keep it alive.
    auto list = std::make_shared<SheetList>();
    list->path = m_path;
    list->sheets = m_sheets;
    std::lock_guard lock(m_snapshotMutex);
    m_snapshot = std::move(list);
}

std::shared_ptr<const SpriteAppearances::SheetList> SpriteAppearances::snapshot() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot;
}

// Linear search for the first sheet whose inclusive id range holds the id.
SpriteSheetPtr SpriteAppearances::findSheet(const SheetList& list, int id)
{
    for (const SpriteSheetPtr& sheet : list.sheets) {
        if (id >= sheet->firstId && id <= sheet->lastId)
            return sheet;
    }
    return nullptr;
}

// Returns null before any list is published, or when no sheet holds the id. Without load, the
// sheet is returned whatever its state. loading is set only after a failed load.
SpriteSheetPtr SpriteAppearances::getSheetBySpriteId(int id, bool& loading, bool load)
{
    const auto list = snapshot();
    if (!list)
        return nullptr;
    SpriteSheetPtr sheet = findSheet(*list, id);
    if (!sheet || !load)
        return sheet;
    if (!loadSpriteSheet(sheet)) {
        loading = sheet->getState() == SpriteSheet::Loading;
        return nullptr;
    }
    return sheet;
}

bool SpriteAppearances::loadSpriteSheet(const SpriteSheetPtr& sheet)
{
    // Exactly one thread moves a sheet from not loaded to loading.
    int state = SpriteSheet::NotLoaded;
    // A sheet that is already loading or loaded is not decoded again; the call only reports
    // whether it is loaded.
    if (!sheet->state.compare_exchange_strong(state, SpriteSheet::Loading, std::memory_order_acq_rel))
        return state == SpriteSheet::Loaded;

    const auto list = snapshot();
    const std::string path = (list ? list->path : std::string()) + sheet->file;
    // A missing file keeps the sheet loading: every later request reports it as such.
    if (!g_resources.fileExists(path))
        return false;
    try {
        return decodeSheet(*sheet, path);
    } catch (const std::exception& e) {
        // Set back to not loaded, so a later request tries again.
        sheet->state.store(SpriteSheet::NotLoaded, std::memory_order_release);
        g_logger.error("Failed to load single sprite sheet '{}': {}", sheet->file, e.what());
        return false;
    }
}

bool SpriteAppearances::decodeSheet(SpriteSheet& sheet, const std::string& path)
{
    const FileStreamPtr fin = g_resources.openFile(path);
    fin->cache();
    // Skips leading zero bytes plus the first nonzero byte, then four bytes, then a run ending at
    // the first byte without its high bit. The LZMA properties byte, the 32-bit dictionary size
    // and 8 skipped bytes follow.
    while (fin->getU8() == 0) {
    }
    fin->skip(4);
    while ((fin->getU8() & 0x80) != 0) {
    }
    const uint8_t properties = fin->getU8();
    lzma_options_lzma options{};
    // The properties byte packs pb × 45 + lp × 9 + lc: 93 gives lc 3, lp 0 and pb 2.
    options.lc = properties % 9;
    options.lp = (properties / 9) % 5;
    options.pb = properties / 45;
    options.dict_size = std::clamp<uint32_t>(fin->getU32(), LZMA_DICT_SIZE_MIN, MaxDictionarySize);
    fin->skip(8);

    std::vector<uint8_t>& input = threadInput();
    input.resize(fin->size() - fin->tell());
    if (!input.empty() && fin->read(input.data(), 1, static_cast<uint32_t>(input.size())) != input.size())
        throw stdext::exception("in file '{}': read failed", fin->name());

    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaDecoder decoder;
    const lzma_ret init = lzma_raw_decoder(&decoder.stream, filters);
    if (init != LZMA_OK)
        throw stdext::exception("failed to initialize lzma raw decoder result: {}", static_cast<int>(init));

    uint8_t* output = threadOutput();
    decoder.stream.next_in = input.data();
    decoder.stream.avail_in = input.size();
    decoder.stream.next_out = output;
    decoder.stream.avail_out = MaxDecodedSize;
    // One call decodes the whole input into the fixed-size buffer.
    const lzma_ret result = lzma_code(&decoder.stream, LZMA_RUN);
    // Sheets may lack the end marker: then the stream is over when all of it was decoded.
    const bool ended = result == LZMA_STREAM_END || (result == LZMA_OK && decoder.stream.avail_in == 0);
    if (!ended)
        throw stdext::exception("LZMA decompression failed");

    // Only the bytes decoded now count: the buffer may still hold an earlier sheet's pixels.
    const size_t decoded = decoder.stream.total_out;
    // If fewer than 14 bytes were decoded, the offset equals the decoded size, so the check below
    // always throws; the 64-bit sum cannot wrap.
    const uint64_t offset = decoded >= PixelOffsetPosition + 4 ? readU32(output + PixelOffsetPosition) : decoded;
    if (offset + SpriteSheet::PixelBytes > decoded)
        throw stdext::exception("sprite sheet image offset out of bounds");

    // BGRA rows from the bottom become RGBA rows from the top; magenta is the transparent colour.
    auto pixels = std::make_unique_for_overwrite<uint8_t[]>(SpriteSheet::PixelBytes);
    for (int row = 0; row < SheetSide; ++row) {
        const uint8_t* source = output + offset + static_cast<size_t>(SheetSide - 1 - row) * RowBytes;
        uint8_t* target = pixels.get() + static_cast<size_t>(row) * RowBytes;
        for (size_t i = 0; i < RowBytes; i += 4) {
            const uint8_t blue = source[i];
            const uint8_t green = source[i + 1];
            const uint8_t red = source[i + 2];
            // Magenta becomes all four bytes zero, alpha included.
            if (blue == 255 && green == 0 && red == 255) {
                std::memset(target + i, 0, 4);
                continue;
            }
            target[i] = red;
            target[i + 1] = green;
            target[i + 2] = blue;
            target[i + 3] = source[i + 3];
        }
    }
    sheet.pixels = std::move(pixels);
    sheet.state.store(SpriteSheet::Loaded, std::memory_order_release);
    return true;
}

ImagePtr SpriteAppearances::getSpriteImage(int id, bool& loading)
{
    if (id == 0)
        return nullptr;
    try {
        const SpriteSheetPtr sheet = getSheetBySpriteId(id, loading, true);
        if (!sheet)
            return nullptr;

        const Size size = sheet->getSpriteSize();
        const int offset = id - sheet->firstId;
        const int capacity = sheet->getSpritesPerSheet();
        if (offset < 0 || offset >= capacity) {
            g_logger.error("Sprite id {} is out of bounds for sheet {} (offset {}, max {})", id, sheet->file, offset,
                           capacity);
            return nullptr;
        }

        auto image = std::make_shared<Image>(size, 4);
        // Cells run left to right, then top to bottom: offset 7 in a sheet of 4 columns lies in
        // column 3, row 1, so left is 3 widths and top is 1 height.
        const int columns = SheetSide / size.width();
        const size_t left = static_cast<size_t>(offset % columns * size.width());
        const size_t top = static_cast<size_t>(offset / columns * size.height());
        const size_t cellRowBytes = static_cast<size_t>(size.width()) * 4;
        int clear = 0;
        for (int y = 0; y < size.height(); ++y) {
            const uint8_t* source = sheet->getPixels() + (top + y) * RowBytes + left * 4;
            uint8_t* target = image->getPixelData() + static_cast<size_t>(y) * cellRowBytes;
            std::memcpy(target, source, cellRowBytes);
            // Counts the copied pixels whose alpha is 0; more than 4 of them mark the image
            // transparent.
            for (size_t i = 3; i < cellRowBytes; i += 4)
                clear += target[i] == 0;
        }
        image->setTransparent(clear > MaxOpaqueClearPixels);
        return image;
    } catch (const std::exception& e) {
        g_logger.error("Failed to get sprite id {}: {}", id, e.what());
        return nullptr;
    }
}

// Saves the whole sheet's RGBA pixels as a PNG; nothing happens when no sheet holds the id or its
// load fails.
void SpriteAppearances::saveSheetToFileBySprite(int id, const std::string& file)
{
    bool loading = false;
    const SpriteSheetPtr sheet = getSheetBySpriteId(id, loading, true);
    if (!sheet)
        return;
    Image(Size(SheetSide, SheetSide), 4, sheet->getPixels()).savePNG(file);
}

void SpriteAppearances::saveSpriteToFile(int id, const std::string& file)
{
    bool loading = false;
    if (const ImagePtr image = getSpriteImage(id, loading))
        image->savePNG(file);
}
