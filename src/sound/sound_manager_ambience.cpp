// The ambience: counted items around the local player make their object streams play looping sounds on
// the Ambient channel. Built around a centre by a rebuild, kept up to date on one-tile steps and on single
// tile changes, and turned into sources by the refresh.
#include <algorithm>
#include <cmath>

#include "sound/sound_manager.h"

namespace {

// The ambience never listens closer than this.
constexpr uint64_t MinimumAmbienceRadius = 8;
// A step of at most this distance (a diagonal one included) is followed tile by tile.
constexpr double SingleStepDistance = 1.5;
// The quietest a sounding stream plays.
constexpr float MinimumAmbienceGain = 0.1f;
// Positions have x and y in [0, 65534].
constexpr int64_t LastValidCoordinate = 65534;

// The largest w with w * w <= n.
uint64_t integerSqrt(uint64_t n)
{
    auto w = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (w > 0 && w * w > n)
        --w;
    while ((w + 1) * (w + 1) <= n)
        ++w;
    return w;
}

double tileDistance(const Position& a, const Position& b) { return a.distance(b); }

uint64_t squaredTileDistance(const Position& a, const Position& b)
{
    const int64_t dx = static_cast<int64_t>(a.x) - b.x;
    const int64_t dy = static_cast<int64_t>(a.y) - b.y;
    return static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dy * dy);
}

// Whether a tile at `squared` distance from the centre is nearer than the best so far: by distance, then
// rows and columns in the order the rebuild visits them (it keeps the first tile at the least distance).
bool isNearer(uint64_t squared, const Position& position, uint64_t bestSquared, const Position& best)
{
    if (squared != bestSquared)
        return squared < bestSquared;
    if (position.y != best.y)
        return position.y < best.y;
    return position.x < best.x;
}

// The columns [first, last] of one row of a circular area (empty when first > last).
struct RowSpan
{
    int64_t first = 1;
    int64_t last = 0;
};

// The row y of the area within `radius` of the centre and within `reach` on each axis.
RowSpan rowSpan(const Position& centre, int64_t y, uint64_t radius, int64_t reach)
{
    const int64_t dy = y - centre.y;
    const uint64_t ady = static_cast<uint64_t>(dy < 0 ? -dy : dy);
    if (ady > static_cast<uint64_t>(reach) || ady > radius)
        return {};
    const uint64_t halfWidth = integerSqrt(radius * radius - ady * ady);
    const int64_t w = static_cast<int64_t>(std::min<uint64_t>(halfWidth, static_cast<uint64_t>(reach)));
    return {std::max<int64_t>(centre.x - w, 0), std::min<int64_t>(centre.x + w, LastValidCoordinate)};
}

} // namespace

uint64_t SoundManager::ambienceRadius() const
{
    return std::max<uint64_t>(m_maxAmbienceObjectDistance, MinimumAmbienceRadius);
}

int64_t SoundManager::ambienceLoopRadius() const
{
    // Tiles farther than the map reaches do not exist: the loops stop there, with the same results.
    return std::clamp<int64_t>(m_world->tileReach(), 0, static_cast<int64_t>(ambienceRadius()));
}

bool SoundManager::isInAmbienceRange(const Position& centre, const Position& position) const
{
    if (!centre.isValid() || !position.isValid() || centre.z != position.z)
        return false;
    const auto dx = static_cast<uint64_t>(std::abs(static_cast<int64_t>(position.x) - centre.x));
    const auto dy = static_cast<uint64_t>(std::abs(static_cast<int64_t>(position.y) - centre.y));
    const uint64_t radius = ambienceRadius();
    return dx * dx + dy * dy <= radius * radius;
}

bool SoundManager::isInAmbienceLoop(const Position& centre, const Position& position) const
{
    const int64_t reach = ambienceLoopRadius();
    return isInAmbienceRange(centre, position) && std::abs(static_cast<int64_t>(position.x) - centre.x) <= reach &&
        std::abs(static_cast<int64_t>(position.y) - centre.y) <= reach;
}

template<typename Visit>
void SoundManager::forEachAmbiencePosition(const Position& centre, Visit&& visit)
{
    const uint64_t radius = ambienceRadius();
    const int64_t reach = ambienceLoopRadius();
    const int64_t firstRow = std::max<int64_t>(centre.y - reach, 0);
    const int64_t lastRow = std::min<int64_t>(centre.y + reach, LastValidCoordinate);
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        const RowSpan span = rowSpan(centre, y, radius, reach);
        for (int64_t x = span.first; x <= span.last; ++x)
            visit(Position(static_cast<int32_t>(x), static_cast<int32_t>(y), centre.z));
    }
}

uint32_t SoundManager::pickObjectStreamSoundId(const AmbienceObjectStreamEntry& stream, uint32_t count) const
{
    uint32_t soundId = 0;
    bool found = false;
    uint32_t bestCount = 0;
    for (const AmbienceObjectStreamEntry::CountSound& pair : stream.soundEffects) {
        if (pair.count > count)
            continue;
        if (!found || pair.count >= bestCount) {
            found = true;
            bestCount = pair.count;
            soundId = pair.loopingSoundId;
        }
    }
    return soundId;
}

void SoundManager::computeTileAmbience(const Position& position, TileAmbience& result)
{
    // Cleared in place: the scratch keeps its capacity, so a step allocates nothing for unchanged tiles.
    result.counts.clear();
    result.hasCountedItems = false;
    result.counting = false;
    result.minDistance = std::numeric_limits<uint32_t>::max();
    result.maxDistance = 0;
    if (!m_ambienceActive || !isInAmbienceRange(m_ambienceCentre, position))
        return;
    ++m_ambienceTilesComputed;
    if (!m_world->itemIds(position, m_itemIdsScratch))
        return;
    const uint64_t squared = squaredTileDistance(m_ambienceCentre, position);
    for (const uint32_t itemId : m_itemIdsScratch) {
        const auto streams = m_objectStreamsByAppearance.find(itemId);
        if (streams == m_objectStreamsByAppearance.end())
            continue;
        result.hasCountedItems = true;
        for (const uint32_t streamId : streams->second) {
            const auto stream = m_ambienceObjectStreams.find(streamId);
            if (stream == m_ambienceObjectStreams.end())
                continue;
            const uint32_t reach = stream->second.maxSoundDistance;
            result.minDistance = std::min(result.minDistance, reach);
            result.maxDistance = std::max(result.maxDistance, reach);
            // Squared whole numbers compare as the distances do.
            result.add(stream->second, squared <= static_cast<uint64_t>(reach) * reach);
        }
    }
}

void SoundManager::recountKnownTile(KnownTile& tile)
{
    const uint64_t squared = squaredTileDistance(m_ambienceCentre, tile.position);
    tile.ambience.counting = false;
    for (TileAmbience::StreamCount& entry : tile.ambience.counts) {
        const int32_t count = squared <= static_cast<uint64_t>(entry.reach) * entry.reach ? entry.items : 0;
        tile.ambience.counting = tile.ambience.counting || count != 0;
        if (count == entry.count)
            continue;
        const int32_t old = entry.count;
        entry.count = count;
        setStreamTileCount(entry.stream, tile.position, old, count, false);
    }
}

void SoundManager::dropKnownTile(size_t index)
{
    const KnownTile& tile = m_knownTiles[index];
    for (const TileAmbience::StreamCount& entry : tile.ambience.counts)
        setStreamTileCount(entry.stream, tile.position, entry.count, 0, false);
    removeKnownTile(m_knownTileIndex.find(tile.position));
}

void SoundManager::applyTileAmbience(const Position& position, const TileAmbience& result, bool keepNearest)
{
    const auto index = m_knownTileIndex.find(position);
    TileAmbience* previous = index == m_knownTileIndex.end() ? nullptr : &m_knownTiles[index->second].ambience;
    if (previous && *previous == result)
        return;
    if (previous) {
        for (const TileAmbience::StreamCount& entry : previous->counts)
            setStreamTileCount(entry.stream, position, entry.count, result.countOf(entry.stream), keepNearest);
    }
    // The streams the previous entry lists (with a count or not) were handled above.
    for (const TileAmbience::StreamCount& entry : result.counts) {
        if (!previous || !previous->find(entry.stream))
            setStreamTileCount(entry.stream, position, 0, entry.count, keepNearest);
    }
    if (result.hasCountedItems) {
        if (previous) {
            *previous = result;
        } else {
            m_knownTileIndex.emplace(position, static_cast<uint32_t>(m_knownTiles.size()));
            m_knownTiles.push_back({position, result});
        }
    } else if (previous) {
        removeKnownTile(index);
    }
}

void SoundManager::removeKnownTile(std::unordered_map<Position, uint32_t, PositionHasher>::iterator index)
{
    const uint32_t place = index->second;
    m_knownTileIndex.erase(index);
    if (place + 1 != m_knownTiles.size()) {
        m_knownTiles[place] = std::move(m_knownTiles.back());
        m_knownTileIndex[m_knownTiles[place].position] = place;
    }
    m_knownTiles.pop_back();
}

void SoundManager::setStreamTileCount(uint32_t stream, const Position& position, int32_t oldCount, int32_t newCount,
                                      bool keepNearest)
{
    if (oldCount == newCount)
        return;
    auto total = m_streamTotals.find(stream);
    if (total == m_streamTotals.end() && newCount != 0)
        total = m_streamTotals.emplace(stream, StreamTotal{}).first;

    if (oldCount != 0) {
        const auto tiles = m_streamTileCounts.find(stream);
        if (tiles != m_streamTileCounts.end()) {
            if (newCount != 0)
                tiles->second[position] = newCount;
            else
                tiles->second.erase(position);
            if (tiles->second.empty())
                m_streamTileCounts.erase(tiles);
        }
    }
    if (newCount != 0)
        m_streamTileCounts[stream][position] = newCount;

    if (total == m_streamTotals.end())
        return;
    total->second.itemCount += static_cast<uint32_t>(newCount - oldCount);
    if (total->second.itemCount == 0) {
        m_streamTotals.erase(total);
        return;
    }
    if (!keepNearest)
        return;
    StreamTotal& entry = total->second;
    if (newCount != 0) {
        const double distance = tileDistance(m_ambienceCentre, position);
        if (!entry.nearestPosition.isValid() || distance < entry.nearestDistance || position == entry.nearestPosition) {
            entry.nearestDistance = distance;
            entry.nearestPosition = position;
        }
    } else if (position == entry.nearestPosition) {
        recomputeNearest(stream);
    }
}

void SoundManager::recomputeNearest(uint32_t stream)
{
    const auto total = m_streamTotals.find(stream);
    if (total == m_streamTotals.end())
        return;
    StreamTotal& entry = total->second;
    entry.nearestDistance = std::numeric_limits<double>::max();
    entry.nearestPosition = Position();
    const auto tiles = m_streamTileCounts.find(stream);
    if (tiles == m_streamTileCounts.end())
        return;
    // Squared whole distances order the tiles as their roots do; only the nearest one's root is taken.
    uint64_t nearestSquared = std::numeric_limits<uint64_t>::max();
    const Position* nearest = nullptr;
    for (const auto& [position, count] : tiles->second) {
        if (count == 0)
            continue;
        const uint64_t squared = squaredTileDistance(m_ambienceCentre, position);
        if (!nearest || isNearer(squared, position, nearestSquared, *nearest)) {
            nearestSquared = squared;
            nearest = &position;
        }
    }
    if (nearest) {
        entry.nearestPosition = *nearest;
        entry.nearestDistance = std::sqrt(static_cast<double>(nearestSquared));
    }
}

void SoundManager::refreshNearest()
{
    // One run through the known tiles for all streams: cheaper than one through each stream's tiles.
    m_nearestScratch.assign(m_ambienceObjectStreams.size(), NearestTile{});
    NearestTile* const slots = m_nearestScratch.data();
    const size_t slotCount = m_nearestScratch.size();
    const Position centre = m_ambienceCentre;
    for (const KnownTile& tile : m_knownTiles) {
        if (!tile.ambience.counting)
            continue;
        const uint64_t squared = squaredTileDistance(centre, tile.position);
        for (const TileAmbience::StreamCount& entry : tile.ambience.counts) {
            if (entry.count == 0 || entry.slot >= slotCount)
                continue;
            NearestTile& nearest = slots[entry.slot];
            if (!nearest.found || isNearer(squared, tile.position, nearest.squaredDistance, nearest.position)) {
                nearest.squaredDistance = squared;
                nearest.position = tile.position;
                nearest.stream = entry.stream;
                nearest.found = true;
            }
        }
    }
    for (auto& [streamId, total] : m_streamTotals) {
        total.nearestDistance = std::numeric_limits<double>::max();
        total.nearestPosition = Position();
    }
    for (const NearestTile& nearest : m_nearestScratch) {
        if (!nearest.found)
            continue;
        const auto total = m_streamTotals.find(nearest.stream);
        if (total == m_streamTotals.end())
            continue;
        total->second.nearestPosition = nearest.position;
        total->second.nearestDistance = std::sqrt(static_cast<double>(nearest.squaredDistance));
    }
}

void SoundManager::stopAmbienceStream(uint32_t stream)
{
    const auto it = m_ambienceSources.find(stream);
    if (it == m_ambienceSources.end())
        return;
    if (it->second.source)
        it->second.source->stop();
    m_ambienceSources.erase(it);
}

void SoundManager::stopAmbienceSources()
{
    for (auto& [stream, entry] : m_ambienceSources) {
        if (entry.source)
            entry.source->stop();
    }
    m_ambienceSources.clear();
}

void SoundManager::resetAmbienceState()
{
    m_knownTiles.clear();
    m_knownTileIndex.clear();
    m_streamTileCounts.clear();
    m_streamTotals.clear();
    m_ambienceActive = false;
    m_ambienceCentre = Position();
}

void SoundManager::clearAmbience()
{
    stopAmbienceSources();
    resetAmbienceState();
    m_ambienceRebuildPending = false;
    m_ambienceUpdatePending = false;
    m_dirtyAmbiencePositions.clear();
}

SoundSourcePtr SoundManager::getAmbienceSource(uint32_t streamId) const
{
    const auto it = m_ambienceSources.find(streamId);
    return it == m_ambienceSources.end() ? nullptr : it->second.source;
}

void SoundManager::refreshAmbience()
{
    if (!m_audioEnabled || !m_ambienceActive || !m_world->listenerPosition() || !m_ambienceCentre.isValid()) {
        stopAmbienceSources();
        return;
    }
    const SoundChannelPtr channel = getChannel(AmbientChannel);
    if (!channel->isEnabled()) {
        stopAmbienceSources();
        return;
    }
    const float channelGain = channel->getGain();

    for (auto& [streamId, total] : m_streamTotals)
        total.inUse = false;
    for (auto& [streamId, total] : m_streamTotals) {
        const auto stream = m_ambienceObjectStreams.find(streamId);
        const uint32_t soundId = total.itemCount == 0 || stream == m_ambienceObjectStreams.end()
            ? 0
            : pickObjectStreamSoundId(stream->second, total.itemCount);
        // Sound id 0 is "no pair qualifies", even where the catalog names a file for id 0.
        const std::string& fileName = audioFileName(soundId);
        if (soundId == 0 || fileName.empty()) {
            stopAmbienceStream(streamId);
            continue;
        }
        const double reach = stream->second.maxSoundDistance;
        const float gain =
            static_cast<float>(std::max(1.0 - total.nearestDistance / reach, static_cast<double>(MinimumAmbienceGain))) *
            channelGain;
        const auto pan = static_cast<float>(
            std::clamp((static_cast<double>(total.nearestPosition.x) - m_ambienceCentre.x) / reach, -1.0, 1.0));

        AmbienceSourceEntry& entry = m_ambienceSources[streamId];
        if (entry.source && entry.source->isPlaying() && entry.soundId == soundId) {
            // Most refreshes change nothing: OpenAL is told only what changed.
            entry.source->setChannelId(AmbientChannel);
            if (entry.source->getGain() != gain)
                entry.source->setGain(gain);
            if (entry.source->getPan() != pan)
                entry.source->setPan(pan);
        } else {
            if (entry.source)
                entry.source->stop();
            SoundSourcePtr source = play(withSoundsDir(fileName), 0.0f, gain, 1.0f);
            if (!source) {
                m_ambienceSources.erase(streamId);
                continue;
            }
            // play() reads a gain of 0 as full gain; a silenced channel must stay silent.
            source->setGain(gain);
            source->setLooping(true);
            source->setRelative(true);
            source->setChannelId(AmbientChannel);
            source->setPan(pan);
            entry.soundId = soundId;
            entry.source = std::move(source);
        }
        total.inUse = true;
    }
    std::erase_if(m_ambienceSources, [this](auto& item) {
        const auto total = m_streamTotals.find(item.first);
        if (total != m_streamTotals.end() && total->second.inUse)
            return false;
        if (item.second.source)
            item.second.source->stop();
        return true;
    });
}

void SoundManager::rebuildAmbience()
{
    resetAmbienceState();
    const std::optional<Position> listener = m_world->listenerPosition();
    if (!m_audioEnabled || !hasAmbienceCatalog() || !listener || !listener->isValid()) {
        stopAmbienceSources();
        return;
    }
    m_ambienceCentre = *listener;
    m_ambienceActive = true;
    forEachAmbiencePosition(m_ambienceCentre,
                            [this](const Position& position) { updateAmbienceAt(position); });
    refreshAmbience();
}

void SoundManager::updateAmbienceAt(const Position& position)
{
    computeTileAmbience(position, m_tileAmbienceScratch);
    applyTileAmbience(position, m_tileAmbienceScratch);
}

void SoundManager::noteDirtyAmbience(const Position& position)
{
    m_dirtyAmbiencePositions.insert(position);
    m_ambienceUpdatePending = true;
}

void SoundManager::updateAmbience(const Position& newPosition, const Position& oldPosition)
{
    if (m_ambienceRebuildPending || !m_audioEnabled || !hasAmbienceCatalog())
        return;
    if (!newPosition.isValid()) {
        clearAmbience();
        return;
    }
    if (!m_ambienceActive || !m_ambienceCentre.isValid() || oldPosition != m_ambienceCentre) {
        m_ambienceRebuildPending = true;
        return;
    }
    if (newPosition == oldPosition)
        return;
    if (newPosition.z != oldPosition.z || tileDistance(newPosition, oldPosition) > SingleStepDistance) {
        m_ambienceRebuildPending = true;
        return;
    }

    const Position previous = m_ambienceCentre;
    m_ambienceCentre = newPosition;
    // The streams' nearest tiles are found once all counts have moved.
    stepKnownTiles(previous);
    stepEnteringTiles(previous);
    refreshNearest();
    refreshAmbience();
}

void SoundManager::stepKnownTiles(const Position& previous)
{
    const Position& centre = m_ambienceCentre;
    // isInAmbienceLoop() around the new centre, its radius and reach taken once for all tiles.
    const uint64_t loopRadius = ambienceRadius();
    const uint64_t squaredLoopRadius = loopRadius * loopRadius;
    const int64_t loopReach = ambienceLoopRadius();
    // A tile's update touches only its own entry; a dropped one takes the last tile in its place, which is
    // looked at next. Tiles are added only after this loop.
    for (size_t i = 0; i < m_knownTiles.size();) {
        const Position position = m_knownTiles[i].position;
        const TileAmbience& ambience = m_knownTiles[i].ambience;
        const int64_t dx = static_cast<int64_t>(position.x) - centre.x;
        const int64_t dy = static_cast<int64_t>(position.y) - centre.y;
        const uint64_t fromNew = squaredTileDistance(position, centre);
        // Known tiles have valid positions: the floor and the distances tell whether a rebuild here visits it.
        const bool inLoop = position.z == centre.z && std::abs(dx) <= loopReach && std::abs(dy) <= loopReach &&
            fromNew <= squaredLoopRadius;
        // Squared whole numbers compare as the distances do, without roots.
        const uint64_t fromPrevious = squaredTileDistance(position, previous);
        const uint64_t nearestReach = static_cast<uint64_t>(ambience.minDistance) * ambience.minDistance;
        const uint64_t farthestReach = static_cast<uint64_t>(ambience.maxDistance) * ambience.maxDistance;
        if (!inLoop) {
            // Kept only where a rebuild here would look, so steps and rebuilds agree.
            dropKnownTile(i);
        } else if (ambience.minDistance == std::numeric_limits<uint32_t>::max() ||
                   (fromPrevious <= nearestReach && fromNew <= nearestReach) ||
                   (fromPrevious > farthestReach && fromNew > farthestReach)) {
            // Its counts cannot change.
        } else if (m_dirtyAmbiencePositions.contains(position)) {
            // Its things changed since the last poll: read again.
            computeTileAmbience(position, m_tileAmbienceScratch);
            applyTileAmbience(position, m_tileAmbienceScratch, false);
        } else {
            recountKnownTile(m_knownTiles[i]);
        }
        if (i < m_knownTiles.size() && m_knownTiles[i].position == position)
            ++i;
    }
}

void SoundManager::stepEnteringTiles(const Position& previous)
{
    // Only the positions the previous centre's loop did not cover can hold tiles not yet known.
    const Position& centre = m_ambienceCentre;
    const uint64_t radius = ambienceRadius();
    const int64_t reach = ambienceLoopRadius();
    const int64_t firstRow = std::max<int64_t>(centre.y - reach, 0);
    const int64_t lastRow = std::min<int64_t>(centre.y + reach, LastValidCoordinate);
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        const RowSpan now = rowSpan(centre, y, radius, reach);
        const RowSpan before = rowSpan(previous, y, radius, reach);
        for (int64_t x = now.first; x <= now.last; ++x) {
            if (x >= before.first && x <= before.last) {
                x = before.last;
                continue;
            }
            const Position position(static_cast<int32_t>(x), static_cast<int32_t>(y), centre.z);
            computeTileAmbience(position, m_tileAmbienceScratch);
            applyTileAmbience(position, m_tileAmbienceScratch, false);
        }
    }
}
