// The legacy sprite store (`g_sprites`): loads the spr file (run-length encoded pixels) or cwm file (one PNG
// per sprite) that goes with a dat file and hands out single sprites as RGBA images. When the game uses
// sprite sheets it forwards every request to g_spriteAppearances.
//
// Loading, unload and the getters run on the logic thread. getSpriteImage may be called from any thread
// (texture workers, draw preparation): it reads through a snapshot of the loaded file that a load or an
// unload replaces whole, so a reader keeps its streams while a reload goes on. Readers of one stream slot are
// kept apart by the slot's busy word; the loser reports "loading" instead of waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/file_stream.h"
#include "graphics/image.h"

class SpriteManager
{
public:
    // Loads "<file>.cwm" when it exists, else "<file>.spr"; false when neither loads (a missing spr is not
    // logged).
    bool loadSpr(std::string file);
    bool loadSprFile(const std::string& file);
    bool loadCwmFile(const std::string& file);
    // (Re)opens the stream slots for the loaded file: one stream per worker with asynchronous texture
    // loading, else one memory-cached stream.
    void openFileStreams();
    // Drops the streams and the counts; the loaded and cwm flags stay.
    void unload();

    // The sprite, or null: id 0, an empty sprite, no file, an id above the count or a read failure (logged).
    // Sets `loading` when another thread reads through the same stream; the caller asks again later.
    ImagePtr getSpriteImage(uint32_t id, bool& loading);

    bool isLoaded() const { return m_loaded; }
    uint32_t getSprSignature() const { return m_sprSignature; }
    uint32_t getSpritesCount() const { return m_spritesCount; }

private:
    struct CwmEntry
    {
        // From the end of the entry table.
        uint32_t offset;
        uint32_t size;
    };
    using CwmEntries = std::unordered_map<uint32_t, CwmEntry>;

    struct StreamSlot
    {
        FileStreamPtr stream;
        // 1 while a thread reads through the stream.
        std::atomic<int32_t> busy{0};
    };
    using StreamSlots = std::vector<std::shared_ptr<StreamSlot>>;

    // What readers see of the loaded file; never changed once published.
    struct LoadedFile
    {
        StreamSlots slots;
        std::shared_ptr<const CwmEntries> cwmEntries;
        uint32_t spritesCount = 0;
        uint32_t dataOffset = 0;
        bool cwm = false;
        // The slots were opened one per worker: a reader takes the slot of its thread number.
        bool perThreadSlots = false;
    };

    StreamSlots makeStreamSlots(bool& perThread) const;
    void publish(StreamSlots slots, bool perThreadSlots);
    std::shared_ptr<const LoadedFile> snapshot() const;
    void resetFields();

    static ImagePtr readSprSprite(uint32_t id, const LoadedFile& file, FileStream& stream);
    static ImagePtr readCwmSprite(uint32_t id, const LoadedFile& file, FileStream& stream);

    std::string m_path;
    std::shared_ptr<const CwmEntries> m_cwmEntries;
    uint32_t m_sprSignature{0};
    uint32_t m_spritesCount{0};
    uint32_t m_dataOffset{0};
    bool m_cwm{false};
    bool m_loaded{false};

    mutable std::mutex m_snapshotMutex;
    std::shared_ptr<const LoadedFile> m_snapshot; // guarded by m_snapshotMutex
};

extern SpriteManager g_sprites;
