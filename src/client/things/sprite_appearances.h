// The sprite-sheet store (`g_spriteAppearances`): the list of LZMA-compressed 384 x 384 sheets that the asset
// catalog announces, each holding a run of consecutive sprite ids in equal cells. A sheet is decoded the
// first time one of its sprites is needed, by whichever thread asks first; the others are told it is loading.
//
// The sheet list and path change on the logic thread only (setSpriteSheets, unload), by replacing them
// whole: any thread may ask for sprites, reading through the list it found.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/size.h"
#include "graphics/image.h"

class SpriteSheet
{
public:
    enum State : int
    {
        NotLoaded = 0,
        Loading = 1,
        Loaded = 2,
    };

    static constexpr int SheetSide = 384;
    static constexpr size_t PixelBytes = SheetSide * SheetSide * 4;

    SpriteSheet(int firstId, int lastId, int spriteLayout, std::string file)
        : firstId(firstId), lastId(lastId), spriteLayout(spriteLayout), file(std::move(file)) {}

    // The layout's cell size; layouts outside 0 to 35 cut 32 x 32 cells.
    Size getSpriteSize() const;
    int getSpritesPerSheet() const;

    // The decoded RGBA pixels, rows from the top; only once the state is Loaded.
    const uint8_t* getPixels() const { return pixels.get(); }
    State getState() const { return static_cast<State>(state.load(std::memory_order_acquire)); }

    const int firstId;
    const int lastId;
    const int spriteLayout;
    std::atomic<int> state{NotLoaded};
    // Written once, before the state becomes Loaded.
    std::unique_ptr<uint8_t[]> pixels;
    const std::string file;
};

using SpriteSheetPtr = std::shared_ptr<SpriteSheet>;

class SpriteAppearances
{
public:
    // The assets directory; sheet file names are appended to it as they stand.
    void setPath(std::string path);
    // Replaces the sheet list (in catalog order).
    void setSpriteSheets(std::vector<SpriteSheetPtr> sheets);
    // Largest last sprite id of all sheets plus 1, as the catalog reader sets it; 0 when unloaded.
    void setSpritesCount(int count) { m_spritesCount = count; }
    int getSpritesCount() const { return m_spritesCount; }
    // Room for 4000 sheets in the list the catalog fills.
    void reserveSheets();
    void unload();

    // The first sheet whose range holds the id; with `load`, only when its pixels are ready (`loading` set
    // while another thread decodes it).
    SpriteSheetPtr getSheetBySpriteId(int id, bool& loading, bool load = true);
    // True when the pixels are ready; a decoding failure is logged and the sheet tried again next time.
    bool loadSpriteSheet(const SpriteSheetPtr& sheet);
    // The sprite's cell as an RGBA image, or null (`loading` set while its sheet is being decoded elsewhere).
    ImagePtr getSpriteImage(int id, bool& loading);

    // PNG files in the write directory; nothing when the sheet or the sprite cannot be had.
    void saveSheetToFileBySprite(int id, const std::string& file);
    void saveSpriteToFile(int id, const std::string& file);

private:
    struct SheetList
    {
        std::string path;
        std::vector<SpriteSheetPtr> sheets;
    };

    std::shared_ptr<const SheetList> snapshot() const;
    void publish();
    static SpriteSheetPtr findSheet(const SheetList& list, int id);
    bool decodeSheet(SpriteSheet& sheet, const std::string& path);

    // The logic thread's copies, published to readers whole.
    std::string m_path;
    std::vector<SpriteSheetPtr> m_sheets;
    int m_spritesCount{0};

    mutable std::mutex m_snapshotMutex;
    std::shared_ptr<const SheetList> m_snapshot; // guarded by m_snapshotMutex
};

extern SpriteAppearances g_spriteAppearances;
