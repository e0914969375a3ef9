/*
 * Reads single sprites from a legacy spr file or from a cwm file. An spr file is a header followed
 * by a table of 32-bit addresses. A cwm file has a table that maps decimal names to PNG byte
 * ranges. A load parses the header on the logic thread, keeps the counts and offsets in member
 * fields, opens stream slots and publishes all of it as one immutable LoadedFile snapshot.
 * getSpriteImage takes that snapshot, picks a slot, claims it through its busy word and decodes
 * with readSprSprite or readCwmSprite.
 */
#include "client/things/sprite_manager.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>

#include "app/graphical_application.h"
#include "app/thread_pool.h"
#include "client/things/sprite_appearances.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/exception.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/thread_number.h"
#include "lua/lua_interface.h"

SpriteManager g_sprites;

namespace {

// Sprite ids and the sprite count are 32-bit.
constexpr Vtr::GameFeature FeatureSpritesU32 = 18;
// Pixels carry an alpha byte.
constexpr Vtr::GameFeature FeatureAlphaPixels = 56;

constexpr uint8_t CwmVersion = 1;
// cwm sprites are PNGs larger than the classic 32 x 32 sprites.
constexpr uint8_t MinCwmSpriteSize = 33;
// A run never colours more pixels than this, whatever its count says.
constexpr uint32_t MaxRunPixels = 4096;
// More than this many transparent pixels make a sprite transparent.
constexpr int MaxOpaqueTransparentPixels = 4;
constexpr uint32_t ColourKeySize = 3;

// The bytes of one sprite record, reused by each reading thread.
std::vector<uint8_t>& threadBuffer()
{
    // One buffer per thread, never shrinking in capacity; what it holds is valid only until the
    // same thread reads its next sprite.
    thread_local std::vector<uint8_t> buffer;
    return buffer;
}

void readBytes(FileStream& stream, std::vector<uint8_t>& buffer, uint32_t size)
{
    // Resizing first makes the buffer exactly the record's length, so callers use data.size() as
    // that length; a size of 0 reads nothing and leaves it empty.
    buffer.resize(size);
    if (size > 0 && stream.read(buffer.data(), 1, size) != size)
        throw stdext::exception("in file '{}': read failed", stream.name());
}

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t readU16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

// Runs of transparent and coloured pixels, row by row from the top-left corner.
ImagePtr decodeSprRuns(const std::vector<uint8_t>& data, int spriteSize, bool alphaPixels)
{
    const int pixelCount = spriteSize * spriteSize;
    const size_t bytesPerPixel = alphaPixels ? 4 : 3;
    auto image = std::make_shared<Image>(Size(spriteSize, spriteSize), 4);
    uint8_t* pixels = image->getPixelData();

    int written = 0;
    int transparent = 0;
    bool partialAlpha = false;
    size_t read = 0;
    // Each run is a 4-byte header (transparent count, coloured count) followed by the coloured
    // pixels. Example with 32-pixel sprites without alpha: header 10, 2 leaves pixels 0 to 9 zero,
    // copies 6 bytes into pixels 10 and 11 and moves read from 4 to 10; the loop ends when fewer
    // than 4 bytes remain or all 1024 pixels are written.
    while (read + 4 <= data.size() && written < pixelCount) {
        const int transparentRun = readU16(&data[read]);
        uint32_t colouredRun = readU16(&data[read + 2]);
        read += 4;
        // The image starts zeroed: transparent pixels need no writing.
        if (transparentRun > pixelCount - written) {
            // A transparent run reaching past the last pixel fills the rest and ends decoding.
            transparent += pixelCount - written;
            written = pixelCount;
            break;
        }
        written += transparentRun;
        transparent += transparentRun;

        // Clamped before the bounds check and the advance, so both use at most 4096 pixels' worth
        // of bytes.
        colouredRun = std::min(colouredRun, MaxRunPixels);
        // A coloured run the data cannot hold ends decoding; its pixels stay zero and are counted
        // as transparent below.
        if (read + colouredRun * bytesPerPixel > data.size())
            break;
        // Pixels past the image's end are not written, but read still skips their bytes.
        const int copied = std::min<int>(static_cast<int>(colouredRun), pixelCount - written);
        for (int i = 0; i < copied; ++i) {
            const uint8_t* source = &data[read + static_cast<size_t>(i) * bytesPerPixel];
            uint8_t* target = pixels + static_cast<size_t>(written + i) * 4;
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            target[3] = alphaPixels ? source[3] : 255;
            // Any alpha other than 255 marks the sprite transparent, whatever the transparent
            // count.
            partialAlpha = partialAlpha || target[3] != 255;
        }
        written += copied;
        read += colouredRun * bytesPerPixel;
    }
    // Pixels no run reached are transparent too: with 1020 of 1024 written, 4 are added, and only
    // more than 4 in all mark the sprite transparent.
    transparent += pixelCount - written;
    image->setTransparent(partialAlpha || transparent > MaxOpaqueTransparentPixels);
    return image;
}

// A cwm entry's name is its sprite id in decimal.
uint32_t idOfName(const std::string& name)
{
    uint32_t id = 0;
    // Accepts only plain decimal digits that fill the whole name and fit 32 bits: "123" gives 123,
    // while "12a", "-5" and "4294967296" throw and stop the table read.
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (name.empty() || error != std::errc() || end != name.data() + name.size())
        throw stdext::cast_exception();
    return id;
}

} // namespace

void SpriteManager::resetFields()
{
    m_sprSignature = 0;
    m_spritesCount = 0;
    m_dataOffset = 0;
    // m_path and m_cwmEntries keep the previous load's values until the next load sets them.
    m_cwm = false;
    m_loaded = false;
    // Readers stop seeing the previous file while the new one loads.
    publish({}, false);
}

bool SpriteManager::loadSpr(std::string file)
{
    resetFields();
    // The cwm is tried first; when it exists but fails to load, false comes back without trying
    // the spr.
    const std::string cwmFile = ResourceManager::guessFilePath(file, "cwm");
    if (g_resources.fileExists(cwmFile)) {
        m_cwm = true;
        return loadCwmFile(cwmFile);
    }
    const std::string sprFile = ResourceManager::guessFilePath(file, "spr");
    if (!g_resources.fileExists(sprFile))
        return false;
    return loadSprFile(sprFile);
}

bool SpriteManager::loadSprFile(const std::string& file)
{
    try {
        // Set before makeStreamSlots, which opens m_path.
        m_path = ResourceManager::guessFilePath(file, "spr");
        bool perThread = false;
        StreamSlots slots = makeStreamSlots(perThread);
        FileStream& stream = *slots.front()->stream;
        m_sprSignature = stream.getU32();
        m_spritesCount = g_game.getFeature(FeatureSpritesU32) ? stream.getU32() : stream.getU16();
        // The header is the 32-bit signature and the 16- or 32-bit count, so the address table
        // starts at offset 6 or 8.
        m_dataOffset = stream.tell();
        // Clearing the cwm state keeps a previous cwm load's table out of the snapshot published
        // below.
        m_cwmEntries.reset();
        m_cwm = false;
        m_loaded = true;
        // Published before the Lua callback, so a script asking for sprites there reads the new
        // file.
        publish(std::move(slots), perThread);
        if (g_lua.hasState())
            g_lua.callGlobalField("g_sprites", "onLoadSpr", m_path);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load sprites from '{}': {}", file, e.what());
        return false;
    }
}

bool SpriteManager::loadCwmFile(const std::string& file)
{
    try {
        m_cwmEntries.reset();
        if (g_gameConfig.getSpriteSize() < MinCwmSpriteSize) {
            g_logger.error("Change your sprite size to 64x64 or larger for CWM support '{}'", file);
            return false;
        }
        m_path = ResourceManager::guessFilePath(file, "cwm");
        bool perThread = false;
        StreamSlots slots = makeStreamSlots(perThread);
        FileStream& stream = *slots.front()->stream;
        if (stream.getU8() != CwmVersion) {
            g_logger.error("Invalid CWM file version - {}", file);
            return false;
        }
        m_spritesCount = stream.getU16();
        const uint32_t entryCount = stream.getU32();
        auto entries = std::make_shared<CwmEntries>();
        // Each entry is a 32-bit offset, a 32-bit size and the id as a string.
        for (uint32_t i = 0; i < entryCount; ++i) {
            const uint32_t offset = stream.getU32();
            const uint32_t size = stream.getU32();
            // A later entry for the same id replaces the earlier one.
            (*entries)[idOfName(stream.getString())] = CwmEntry{offset, size};
        }
        // The table is kept even when the count check below fails, but nothing is published then.
        m_dataOffset = stream.tell();
        m_cwmEntries = std::move(entries);

        if (m_spritesCount == 0) {
            g_logger.error("Failed to load sprites from '{}' - no sprites", file);
            return false;
        }
        m_cwm = true;
        m_loaded = true;
        publish(std::move(slots), perThread);
        if (g_lua.hasState())
            g_lua.callGlobalField("g_sprites", "onLoadCWMSpr", m_path);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load sprites from '{}': {}", file, e.what());
        return false;
    }
}

SpriteManager::StreamSlots SpriteManager::makeStreamSlots(bool& perThread) const
{
    // At least one slot, else one per thread-pool worker: with 4 workers, 4 slots.
    const size_t count = std::max<size_t>(1, g_threadPool ? g_threadPool->size() : 1);
    StreamSlots slots(count);
    for (auto& slot : slots)
        slot = std::make_shared<StreamSlot>();
    // Per-thread mode gives every slot its own stream; otherwise only the first slot gets one, and
    // getSpriteImage then always uses slot 0.
    perThread = g_app.isLoadingAsyncTexture();
    if (perThread) {
        for (auto& slot : slots)
            slot->stream = g_resources.openFile(m_path);
    } else {
        // One stream in memory: every reader shares it under the first slot's busy word.
        slots.front()->stream = g_resources.openFile(m_path);
        slots.front()->stream->cache();
    }
    return slots;
}

void SpriteManager::openFileStreams()
{
    // Nothing to reopen before a load succeeds; the published counts and offsets are those of the
    // last load.
    if (!m_loaded)
        return;
    bool perThread = false;
    StreamSlots slots = makeStreamSlots(perThread);
    publish(std::move(slots), perThread);
}

void SpriteManager::publish(StreamSlots slots, bool perThreadSlots)
{
    // A fresh object each time: readers holding the previous snapshot keep its streams and table
    // until they drop it.
    auto file = std::make_shared<LoadedFile>();
    file->slots = std::move(slots);
    file->cwmEntries = m_cwmEntries;
    file->spritesCount = m_spritesCount;
    file->dataOffset = m_dataOffset;
    file->cwm = m_cwm;
    file->perThreadSlots = perThreadSlots;
    // Only the pointer swap is locked; the object is complete before any reader can see it.
    std::lock_guard lock(m_snapshotMutex);
    m_snapshot = std::move(file);
}

std::shared_ptr<const SpriteManager::LoadedFile> SpriteManager::snapshot() const
{
    // The copied pointer keeps the file alive for the caller's whole read, even across a reload.
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot;
}

void SpriteManager::unload()
{
    m_sprSignature = 0;
    m_spritesCount = 0;
    publish({}, false);
}

ImagePtr SpriteManager::getSpriteImage(uint32_t id, bool& loading)
{
    if (g_game.isUsingProtobuf())
        return g_spriteAppearances.getSpriteImage(static_cast<int>(id), loading);

    const std::shared_ptr<const LoadedFile> file = snapshot();
    // Empty slots mean nothing is loaded, or a reset or unload published an empty snapshot.
    if (!file || file->slots.empty())
        return nullptr;
    // Thread numbers wrap: with 4 slots, threads 2 and 6 share slot 2, and the busy word keeps
    // them apart.
    const size_t index =
        file->perThreadSlots ? static_cast<size_t>(stdext::threadNumber()) % file->slots.size() : 0;
    StreamSlot& slot = *file->slots[index];
    if (!slot.stream)
        return nullptr;

    // Any value but 1 counts as free: the word is 0 when new and 2 after a read. The acquire here
    // and the release store below order one reader's use of the stream before the next's.
    if (slot.busy.exchange(1, std::memory_order_acquire) == 1) {
        loading = true;
        return nullptr;
    }
    ImagePtr image = file->cwm ? readCwmSprite(id, *file, *slot.stream) : readSprSprite(id, *file, *slot.stream);
    slot.busy.store(2, std::memory_order_release);
    return image;
}

ImagePtr SpriteManager::readSprSprite(uint32_t id, const LoadedFile& file, FileStream& stream)
{
    // Ids past the address table would read other data as an address.
    if (id == 0 || id > file.spritesCount)
        return nullptr;
    try {
        // Computed in 64 bits: with dataOffset 6, id 3's address lies at 6 + 2 * 4 = 14; a
        // position past 32 bits cannot be sought.
        const uint64_t entry = uint64_t{file.dataOffset} + uint64_t{id - 1} * 4;
        if (entry > UINT32_MAX)
            throw stdext::exception("in file '{}': seek failed", stream.name());
        stream.seek(static_cast<uint32_t>(entry));
        const uint32_t address = stream.getU32();
        // Address 0 marks an empty sprite, returned as null without a log.
        if (address == 0)
            return nullptr;
        stream.seek(address);
        // Each record starts with a 3-byte colour key, skipped here, then its 16-bit byte length.
        stream.skip(ColourKeySize);
        const uint16_t size = stream.getU16();
        std::vector<uint8_t>& data = threadBuffer();
        readBytes(stream, data, size);
        // The sprite size comes from the game config, not from the file.
        return decodeSprRuns(data, g_gameConfig.getSpriteSize(), g_game.getFeature(FeatureAlphaPixels));
    } catch (const std::exception& e) {
        g_logger.error("Failed to get sprite id {}: {}", id, e.what());
        return nullptr;
    }
}

ImagePtr SpriteManager::readCwmSprite(uint32_t id, const LoadedFile& file, FileStream& stream)
{
    if (!file.cwmEntries)
        return nullptr;
    const auto found = file.cwmEntries->find(id);
    if (found == file.cwmEntries->end())
        return nullptr;
    const CwmEntry& entry = found->second;
    try {
        // Offsets count from dataOffset: with dataOffset 1000, offset 200 and size 50, bytes 1200
        // to 1249 are read, so the file needs at least 1250 bytes.
        const uint64_t start = uint64_t{file.dataOffset} + entry.offset;
        if (start + entry.size > stream.size())
            throw stdext::exception("{} bytes at {} pass the end of the file ({} bytes)", entry.size, start,
                                    stream.size());
        stream.seek(static_cast<uint32_t>(start));
        std::vector<uint8_t>& data = threadBuffer();
        readBytes(stream, data, entry.size);
        ImagePtr image = Image::loadFromMemory(data.data(), data.size());
        // Data that does not decode as an image fails only this id, logged below.
        if (!image)
            throw stdext::exception("the data is no PNG image");
        return image;
    } catch (const std::exception& e) {
        g_logger.error("Failed to get sprite id {}: {}", id, e.what());
        return nullptr;
    }
}
