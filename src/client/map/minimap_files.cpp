// The minimap's files: the VTMM file of blocks with map data, and colours taken from images.
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include <zlib.h>

#include "client/map/minimap.h"
#include "client/world/game_config.h"
#include "core/exception.h"
#include "core/file_stream.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "graphics/image.h"

namespace {

constexpr char Magic[4] = {'V', 'T', 'M', 'M'};
constexpr uint16_t Version = 1;
constexpr std::string_view Description = "VTMM 1.0";
constexpr int CompressionLevel = 3;
constexpr uint16_t EndCoordinate = 0xFFFF; // x and y of the end record
constexpr uint8_t EndFloor = 0xFF;
// x, y, floor and the compressed length.
constexpr size_t RecordHeaderSize = 7;
constexpr size_t EndRecordSize = 5;
// "#3300cc" marks pixels of a minimap image that leave the minimap alone.
constexpr uint8_t SkipColorIndex = 40;

void putU16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// One zlib stream for every block of a file, writing what compress2 writes: compress2 per block would
// allocate and clear the compressor's quarter megabyte block after block.
class BlockDeflater
{
public:
    BlockDeflater()
    {
        if (deflateInit(&m_stream, CompressionLevel) != Z_OK)
            throw stdext::exception("cannot start the compressor");
    }
    ~BlockDeflater() { deflateEnd(&m_stream); }
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    // The compressed length; `out` holds at least compressBound(length) bytes.
    size_t compress(const uint8_t* data, size_t length, uint8_t* out, size_t capacity)
    {
        deflateReset(&m_stream);
        m_stream.next_in = const_cast<uint8_t*>(data);
        m_stream.avail_in = static_cast<uInt>(length);
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<uInt>(capacity);
        const int result = deflate(&m_stream, Z_FINISH);
        if (result != Z_STREAM_END)
            throw stdext::exception("compressing a block failed ({})", result);
        return capacity - m_stream.avail_out;
    }

private:
    z_stream m_stream{};
};

// The reading side of the same.
class BlockInflater
{
public:
    BlockInflater()
    {
        if (inflateInit(&m_stream) != Z_OK)
            throw stdext::exception("cannot start the decompressor");
    }
    ~BlockInflater() { inflateEnd(&m_stream); }
    BlockInflater(const BlockInflater&) = delete;
    BlockInflater& operator=(const BlockInflater&) = delete;

    // False unless the data is one zlib stream of exactly `capacity` bytes.
    bool inflateExactly(const uint8_t* data, size_t length, uint8_t* out, size_t capacity)
    {
        inflateReset(&m_stream);
        m_stream.next_in = const_cast<uint8_t*>(data);
        m_stream.avail_in = static_cast<uInt>(length);
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<uInt>(capacity);
        // The end with room left is a short block; a full buffer before the end a long one.
        return inflate(&m_stream, Z_FINISH) == Z_STREAM_END && m_stream.avail_out == 0;
    }

private:
    z_stream m_stream{};
};

uint32_t magicValue() { return Magic[0] | Magic[1] << 8 | Magic[2] << 16 | static_cast<uint32_t>(Magic[3]) << 24; }

// The low 8 bits of the truncated product, as the colour factor scales a channel.
uint8_t scaledChannel(uint8_t channel, float factor)
{
    const double value = std::trunc(channel * static_cast<double>(factor));
    return static_cast<uint8_t>(static_cast<int64_t>(std::fmod(value, 256.0)));
}

} // namespace

void Minimap::saveImage(const std::string&, const Rect&) {}

bool Minimap::loadImage(const std::string& fileName, const Position& topLeft, float colorFactor)
{
    if (!(colorFactor > 0.01f) || !std::isfinite(colorFactor))
        colorFactor = 1.0f;
    try {
        if (!isValidFloor(topLeft))
            throw stdext::exception("floor {} for '{}' is above the highest floor {}", topLeft.z, fileName,
                                    g_gameConfig.getMapMaxZ());
        const ImagePtr image = Image::load(fileName);
        if (!image)
            throw stdext::exception("unable to load image '{}'", fileName);
        if (image->getBpp() != 4)
            throw stdext::exception("image '{}' has {} bytes per pixel, 4 expected", fileName, image->getBpp());

        const uint8_t* pixel = image->getPixelData();
        MinimapBlock* block = nullptr;
        uint32_t blockKeyOfBlock = 0;
        for (int row = 0; row < image->getHeight(); ++row) {
            for (int column = 0; column < image->getWidth(); ++column, pixel += 4) {
                const uint8_t index = static_cast<uint8_t>(scaledChannel(pixel[0], colorFactor) / 51 * 36 +
                                                           scaledChannel(pixel[1], colorFactor) / 51 * 6 +
                                                           scaledChannel(pixel[2], colorFactor) / 51);
                if (index == SkipColorIndex || pixel[3] == 0)
                    continue;
                const Position position(topLeft.x + column, topLeft.y + row, topLeft.z);
                // Pixels beyond the map's edges would wrap into other blocks' keys.
                if (!position.isValid())
                    continue;
                // Tiles are written under the lock, as path searches on pool threads copy them.
                std::lock_guard guard(m_lock);
                const uint32_t key = blockKey(position);
                if (!block || key != blockKeyOfBlock) {
                    auto& slot = m_floors[position.z][key];
                    if (!slot)
                        slot = std::make_shared<MinimapBlock>();
                    block = slot.get();
                    blockKeyOfBlock = key;
                }
                MinimapTile& tile = block->getTile(position);
                if (tile.flags & MinimapTileWasSeen)
                    continue;
                tile.color = index;
                tile.flags = 0;
                block->setNeedsRedraw(true);
            }
        }
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load VTMM minimap: {}", e.what());
        return false;
    }
}

void Minimap::saveVtmm(const std::string& fileName)
{
    try {
        const FileStreamPtr file = g_resources.createFile(fileName);
        file->cache();
        file->write(Magic, sizeof(Magic));
        file->addU16(0);
        file->addU16(Version);
        file->addU32(0);
        file->addString(Description);
        const uint32_t dataStart = file->tell();
        file->seek(4);
        file->addU16(static_cast<uint16_t>(dataStart));
        file->seek(dataStart);

        const std::vector<uint8_t> records = blockRecords();
        file->write(records.data(), static_cast<uint32_t>(records.size()));
        file->flush();
        file->close();
    } catch (const std::exception& e) {
        g_logger.error("Failed to save VTMM minimap: {}", e.what());
    }
}

std::vector<uint8_t> Minimap::blockRecords()
{
    std::vector<std::pair<uint32_t, MinimapBlockPtr>> blocks;
    std::vector<size_t> floorEnds;
    {
        // Compressed outside the lock, so path searches are not held up.
        std::lock_guard guard(m_lock);
        for (const Floor& floor : m_floors) {
            for (const auto& entry : floor) {
                if (entry.second->hasMapData())
                    blocks.push_back(entry);
            }
            floorEnds.push_back(blocks.size());
        }
    }
    // One buffer, reserved once, compressed into in place and written in one go: grown (re-mapped and
    // re-copied) record by record, as the stream's cache grows, it cost about as much as the compression.
    BlockDeflater deflater;
    const size_t bound = compressBound(MinimapBlock::TileBytes);
    std::vector<uint8_t> records;
    records.reserve(blocks.size() * (RecordHeaderSize + bound) + EndRecordSize);
    size_t index = 0;
    for (size_t z = 0; z < floorEnds.size(); ++z) {
        for (; index < floorEnds[z]; ++index) {
            const auto& [key, block] = blocks[index];
            const size_t at = records.size();
            records.resize(at + RecordHeaderSize + bound);
            uint8_t* record = records.data() + at;
            const size_t length =
                deflater.compress(block->tileBytes(), MinimapBlock::TileBytes, record + RecordHeaderSize, bound);
            putU16(record, static_cast<uint16_t>(key % 1024 * MinimapBlock::Size));
            putU16(record + 2, static_cast<uint16_t>(key / 1024 * MinimapBlock::Size));
            record[4] = static_cast<uint8_t>(z);
            putU16(record + 5, static_cast<uint16_t>(length));
            records.resize(at + RecordHeaderSize + length);
        }
    }
    records.insert(records.end(), EndRecordSize, 0xFF);
    return records;
}

bool Minimap::loadVtmm(const std::string& fileName)
{
    try {
        const FileStreamPtr file = g_resources.openFile(fileName);
        if (!file)
            throw stdext::exception("unable to open file");
        file->cache();
        if (file->getU32() != magicValue())
            throw stdext::exception("invalid VTMM file");
        const uint16_t dataStart = file->getU16();
        if (file->getU16() != Version)
            throw stdext::exception("VTMM version not supported");
        file->getU32(); // flags
        file->skip(file->getU16());
        file->seek(dataStart);

        // A record longer than the compressor's bound for one block cannot be one: it ends the reading.
        std::vector<uint8_t> compressed(compressBound(MinimapBlock::TileBytes));
        std::array<uint8_t, MinimapBlock::TileBytes> tiles;
        BlockInflater inflater;
        // The file replaces records the map's tiles stored.
        nextEpoch();
        while (true) {
            const uint16_t x = file->getU16();
            const uint16_t y = file->getU16();
            const uint8_t z = file->getU8();
            if (x == EndCoordinate && y == EndCoordinate && z == EndFloor)
                break;
            if (!isValidFloor(Position(x, y, z)))
                break;
            const uint16_t length = file->getU16();
            if (length > compressed.size())
                break;
            if (file->read(compressed.data(), 1, length) != length)
                throw stdext::exception("in file '{}': read failed", file->name());
            if (!inflater.inflateExactly(compressed.data(), length, tiles.data(), tiles.size()))
                break;

            const Position position(x, y, z);
            std::lock_guard guard(m_lock);
            auto& block = m_floors[z][blockKey(position)];
            if (!block)
                block = std::make_shared<MinimapBlock>();
            std::memcpy(block->tileBytes(), tiles.data(), tiles.size());
            block->setNeedsRedraw(true);
            block->setHasMapData(true);
        }
        file->close();
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load VTMM minimap: {}", e.what());
        return false;
    }
}
