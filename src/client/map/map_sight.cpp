// The map's read-only queries of who is where and what can be seen: spectators in a range or a pattern,
// sight lines and the cover of squares by floors above.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <utility>

#include <absl/container/flat_hash_set.h>

#include "client/map/creature.h"
#include "client/map/map.h"
#include "client/world/game_config.h"
#include "core/logger.h"

namespace {

// Appends the tile's creatures from the top of its stack down, skipping ids already listed.
void appendCreatures(const TilePtr& tile, std::vector<CreaturePtr>& out, absl::flat_hash_set<uint32_t>& ids)
{
    // Tiles without the creature flag are skipped before their things are walked.
    if (!tile || !tile->hasFlag(TileHasCreature))
        return;
    const auto& things = tile->getThings();
    for (auto it = things.rbegin(); it != things.rend(); ++it) {
        if (!(*it)->isCreature())
            continue;
        // The id set is shared across every tile of one query, so a creature is listed once even
        // when several scanned tiles hold it.
        if (ids.insert((*it)->getId()).second)
            out.push_back(std::static_pointer_cast<Creature>(*it));
    }
}

} // namespace

Map::SquareWindow Map::clampToFloor(const Position& center, int32_t minXRange, int32_t maxXRange, int32_t minYRange,
                                    int32_t maxYRange, const Floor& floor)
{
    // A floor with no blocks gets a window whose first coordinate exceeds its last, so the
    // caller's loops run zero times.
    if (floor.tileBlocks.empty())
        return {0, -1, 0, -1};
    // In 64 bits: a centre plus a range near 2^31 would overflow 32. An empty window stays empty.
    const auto clamp = [](int64_t first, int64_t last, int64_t low, int64_t high) {
        // The first coordinate may reach high + 1 and the last may drop to low - 1, so a range
        // lying wholly outside stays empty: first 70000 and last 70010 against high 65535 give
        // 65536 and 65535.
        return std::pair{std::clamp(first, low, high + 1), std::clamp(last, low - 1, high)};
    };
    constexpr int64_t LastCoordinate = UINT16_MAX;
    auto [firstX, lastX] = clamp(int64_t{center.x} - minXRange, int64_t{center.x} + maxXRange, 0, LastCoordinate);
    auto [firstY, lastY] = clamp(int64_t{center.y} - minYRange, int64_t{center.y} + maxYRange, 0, LastCoordinate);

    // Squares outside the blocks hold nothing. A window wider than the blocks could cover is cut to their
    // bounds; the usual small window is scanned as it is, without walking every block of the floor.
    const int64_t squares = std::max<int64_t>(0, lastX - firstX + 1) * std::max<int64_t>(0, lastY - firstY + 1);
    // The most squares the floor's blocks could hold; a window larger than this must contain
    // squares that lie outside every block.
    const int64_t coverable = static_cast<int64_t>(floor.tileBlocks.size()) * BlockSize * BlockSize;
    if (squares > coverable) {
        int64_t firstBlockX = INT64_MAX;
        int64_t lastBlockX = INT64_MIN;
        int64_t firstBlockY = INT64_MAX;
        int64_t lastBlockY = INT64_MIN;
        // Each key is read as column key % BlocksPerRow and row key / BlocksPerRow, giving the
        // bounding box of all blocks present.
        for (const auto& [key, block] : floor.tileBlocks) {
            firstBlockX = std::min<int64_t>(firstBlockX, key % BlocksPerRow);
            lastBlockX = std::max<int64_t>(lastBlockX, key % BlocksPerRow);
            firstBlockY = std::min<int64_t>(firstBlockY, key / BlocksPerRow);
            lastBlockY = std::max<int64_t>(lastBlockY, key / BlocksPerRow);
        }
        // Block bounds are turned into square bounds, running from the first square of the first
        // block to the last square of the last block.
        std::tie(firstX, lastX) = clamp(firstX, lastX, firstBlockX * BlockSize, lastBlockX * BlockSize + BlockSize - 1);
        std::tie(firstY, lastY) = clamp(firstY, lastY, firstBlockY * BlockSize, lastBlockY * BlockSize + BlockSize - 1);
    }
    return {static_cast<int32_t>(firstX), static_cast<int32_t>(lastX), static_cast<int32_t>(firstY),
            static_cast<int32_t>(lastY)};
}

std::vector<CreaturePtr> Map::getSpectators(const Position& center, bool multiFloor) const
{
    // The aware range's left and top serve as the reach below the centre, right and bottom as the
    // reach above it.
    return getSpectatorsInRangeEx(center, multiFloor, m_awareRange.left, m_awareRange.right, m_awareRange.top,
                                  m_awareRange.bottom);
}

std::vector<CreaturePtr> Map::getSpectatorsInRange(const Position& center, bool multiFloor, int32_t xRange,
                                                   int32_t yRange) const
{
    return getSpectatorsInRangeEx(center, multiFloor, xRange, xRange, yRange, yRange);
}

std::vector<CreaturePtr> Map::getSpectatorsInRangeEx(const Position& center, bool multiFloor, int32_t minXRange,
                                                     int32_t maxXRange, int32_t minYRange,
                                                     int32_t maxYRange) const
{
    std::vector<CreaturePtr> creatures;
    // Capacity is set from the known creatures count.
    creatures.reserve(m_knownCreatures.size());
    absl::flat_hash_set<uint32_t> ids;

    int firstFloor = center.z;
    int lastFloor = center.z;
    if (multiFloor) {
        const uint8_t seaFloor = g_gameConfig.getMapSeaFloor();
        const uint8_t range = g_gameConfig.getMapAwareUndergroundFloorRange();
        const uint8_t z = m_centralPosition.z;
        // The floor band follows m_centralPosition.z, not the centre passed in. With sea floor 7,
        // range 2 and a central floor of 9, floors 7 to 11 are scanned, capped at the configured
        // maximum.
        if (z <= seaFloor) {
            firstFloor = 0;
            lastFloor = seaFloor;
        } else {
            firstFloor = static_cast<uint8_t>(z - range);
            lastFloor = std::min<uint8_t>(g_gameConfig.getMapMaxZ(), static_cast<uint8_t>(z + range));
        }
    }

    for (int z = firstFloor; z <= lastFloor; ++z) {
        // Floors past the end of m_floors end the scan.
        if (z >= static_cast<int>(m_floors.size()))
            break;
        const auto& blocks = m_floors[z].tileBlocks;
        const SquareWindow window = clampToFloor(center, minXRange, maxXRange, minYRange, maxYRange, m_floors[z]);
        for (int y = window.firstY; y <= window.lastY; ++y) {
            // Rows are scanned block by block, without copying the tile pointers.
            const TileBlock* block = nullptr;
            // UINT32_MAX never equals a real key here, so the first square of every row triggers a
            // block lookup; after that a lookup happens only when x crosses into another block.
            uint32_t blockOf = UINT32_MAX;
            for (int x = window.firstX; x <= window.lastX; ++x) {
                const Position position(x, y, static_cast<uint8_t>(z));
                if (!position.isValid())
                    continue;
                if (const uint32_t key = blockKey(position); key != blockOf) {
                    blockOf = key;
                    const auto it = blocks.find(key);
                    // A missing block leaves block null, so each square of that block in the row
                    // is skipped.
                    block = it == blocks.end() ? nullptr : it->second.get();
                }
                if (block)
                    appendCreatures((*block)[blockSlot(position)], creatures, ids);
            }
        }
    }
    return creatures;
}

std::vector<CreaturePtr> Map::getSpectatorsByPattern(const Position& center, const std::string& pattern,
                                                     Vtr::Direction direction) const
{
    // Parsing starts with one empty row.
    std::vector<std::vector<bool>> rows(1);
    for (const char c : pattern) {
        auto& row = rows.back();
        switch (c) {
            case '+':
            case '1':
                row.push_back(true);
                break;
            case '-':
            case '0':
                row.push_back(false);
                break;
            case 'N':
            case 'n':
                row.push_back(direction == Vtr::North);
                break;
            case 'E':
            case 'e':
                row.push_back(direction == Vtr::East);
                break;
            case 'S':
            case 's':
                row.push_back(direction == Vtr::South);
                break;
            case 'W':
            case 'w':
                row.push_back(direction == Vtr::West);
                break;
            // Characters other than the cell codes act as separators; after a row of fewer than
            // two cells a separator is ignored, and the next cells extend the same row.
            default:
                // A separator only ends a row of two cells or more.
                if (row.size() >= 2) {
                    // A second or later row that differs from the first in width fails at once.
                    if (rows.size() > 1 && row.size() != rows.front().size()) {
                        g_logger.error(fmt::format("Invalid pattern for getSpectatorsByPattern: {}", pattern));
                        return {};
                    }
                    rows.emplace_back();
                }
                break;
        }
    }
    // A trailing separator leaves an empty last row, which is dropped.
    if (rows.size() > 1 && rows.back().empty())
        rows.pop_back();
    const size_t width = rows.front().size();
    // This check also covers the last row, which no separator followed.
    if (std::any_of(rows.begin(), rows.end(), [width](const auto& row) { return row.size() != width; })) {
        g_logger.error(fmt::format("Invalid pattern for getSpectatorsByPattern: {}", pattern));
        return {};
    }
    const size_t height = rows.size();
    // Odd sides put one cell exactly at the middle, over the centre.
    if (width % 2 == 0 || height % 2 == 0) {
        g_logger.error(fmt::format(
            "Invalid pattern for getSpectatorsByPattern, width and height should be odd (height: {} width: {})",
            height, width));
        return {};
    }

    std::vector<CreaturePtr> creatures;
    absl::flat_hash_set<uint32_t> ids;
    // For a 3 by 3 pattern the top-left cell lies at centre.x - 1, centre.y - 1, and cell (1, 1)
    // is the centre.
    const int top = center.y - static_cast<int>(height / 2);
    const int left = center.x - static_cast<int>(width / 2);
    for (size_t row = 0; row < height; ++row) {
        for (size_t column = 0; column < width; ++column) {
            if (!rows[row][column])
                continue;
            const Position cell(left + static_cast<int>(column), top + static_cast<int>(row), center.z);
            // A null tile is passed on as is, and appendCreatures ignores it.
            appendCreatures(getTile(cell), creatures, ids);
        }
    }
    return creatures;
}

bool Map::isLookPossible(const Position& position) const
{
    const TilePtr tile = getTile(position);
    // A missing tile counts as not lookable here, unlike in isSightClear.
    return tile && tile->isLookPossible();
}

bool Map::isSightClear(const Position& from, const Position& to) const
{
    if (from == to)
        return true;

    // The walk runs on the lower-numbered floor of the two ends; the upward check further down
    // starts from that same floor.
    const Position start = from.z <= to.z ? from : to;
    const Position target = from.z <= to.z ? to : from;
    const auto sign = [](int64_t v) -> int64_t { return (v > 0) - (v < 0); };
    const int64_t tx = target.x;
    const int64_t ty = target.y;
    const int64_t sx = sign(tx - start.x);
    const int64_t sy = sign(ty - start.y);
    const int64_t dx = start.x - tx;
    const int64_t dy = ty - start.y;
    // The line through both ends is dx*y + dy*x = c, which start and target both satisfy; eX, eY
    // and eXY below measure how far a step in x, in y or in both would stray from it.
    const int64_t c = ty * dx + dy * tx;

    int64_t px = start.x;
    int64_t py = start.y;
    while (px != tx || py != ty) {
        const int64_t eX = std::llabs(dx * py + dy * (px + sx) - c);
        const int64_t eY = std::llabs(dy * px + dx * (py + sy) - c);
        const int64_t eXY = std::llabs(dx * (py + sy) + dy * (px + sx) - c);
        // Both steps may happen in one pass, giving a diagonal move, and the x test sees the
        // updated py. From (0,0) to (2,1) the walk visits (1,0), then steps diagonally to (2,1).
        if (py != ty && (px == tx || eY < eX || eXY < eX))
            py += sy;
        if (px != tx && (py == ty || eX < eY || eXY < eY))
            px += sx;
        // The square just stepped onto is checked, the target square included; a missing tile does
        // not block sight.
        const TilePtr tile = getTile(Position(static_cast<int32_t>(px), static_cast<int32_t>(py), start.z));
        if (tile && !tile->isLookPossible())
            return false;
    }

    // Every floor from the start floor up to, but not including, the target floor must hold no
    // tile or an empty tile at the target's x and y.
    for (int z = start.z; z < target.z; ++z) {
        const TilePtr tile = getTile(Position(target.x, target.y, static_cast<uint8_t>(z)));
        if (tile && !tile->isEmpty())
            return false;
    }
    return true;
}

bool Map::isCovered(const Position& position, bool& loading, uint8_t firstFloor) const
{
    Position p = position;
    // Each pass moves p with coveredUp(1); the walk stops when that returns false or p.z drops
    // below firstFloor.
    while (p.coveredUp(1) && p.z >= firstFloor) {
        if (const TilePtr tile = getTile(p)) {
            // A tile still loading leaves the answer open: loading is set and false is returned,
            // before any later floor is checked.
            if (tile->hasLoadingThing()) {
                loading = true;
                return false;
            }
            if (tile->isFullyOpaque())
                return true;
        }
        // A large ground on the square one step down and right also covers p.
        const TilePtr diagonal = getTile(Position(p.x + 1, p.y + 1, p.z));
        if (diagonal && diagonal->hasLargeGround(false))
            return true;
    }
    return false;
}

bool Map::isCompletelyCovered(const Position& position, bool& loading, uint8_t firstFloor) const
{
    // The starting square's tile is fetched once and used on every floor.
    const TilePtr original = getTile(position);
    Position p = position;
    while (p.coveredUp(1) && p.z >= firstFloor) {
        bool largeGrounds = true;
        // First test: the 2 by 2 block at p and its right, lower and lower-right neighbours all
        // carry large grounds.
        for (int i = 0; i <= 1 && largeGrounds; ++i) {
            for (int j = 0; j <= 1 && largeGrounds; ++j) {
                const TilePtr tile = getTile(Position(p.x + i, p.y + j, p.z));
                largeGrounds = tile && tile->hasLargeGround(false);
            }
        }
        if (largeGrounds)
            return true;

        bool allOpaque = true;
        for (int i = 0; i <= 1 && allOpaque; ++i) {
            // Second test: the 2 by 2 block at p and its left, upper and upper-left neighbours,
            // all fully opaque. The break leaves only the inner loop, and the outer loop stops
            // through allOpaque.
            for (int j = 0; j <= 1; ++j) {
                const TilePtr tile = getTile(Position(p.x - i, p.y - j, p.z));
                if (tile && tile->hasLoadingThing()) {
                    loading = true;
                    return false;
                }
                if (!tile || !tile->isFullyOpaque()) {
                    allOpaque = false;
                    break;
                }
                // The square itself hidden by an opaque tile is enough when nothing on it reaches out.
                if (i == 0 && j == 0 &&
                    (!original ||
                     (!original->hasFlag(TileNotSingleDimension) && original->getWalkingCreatures().empty())))
                    return true;
            }
        }
        // allOpaque holds here only when all four squares were fully opaque and none was loading.
        if (allOpaque)
            return true;
    }
    return false;
}
