// The sound manager's view of the game: the local player and the map's tiles.
#include <algorithm>

#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/map/tile.h"
#include "client/world/game.h"
#include "sound/sound_world.h"

namespace {

// Servers that keep every tile the client was sent, and servers that describe four times the view.
constexpr Vtr::GameFeature FeatureKeepUnawareTiles = 72;
constexpr Vtr::GameFeature FeatureMapCache = 125;
// The map's aware area follows the map's centre; the local player may stand a pre-walked step away.
constexpr int64_t ListenerLead = 1;
constexpr int64_t CachedViewFactor = 4;

class GameSoundWorld final : public SoundWorld
{
public:
    std::optional<Position> listenerPosition() const override
    {
        const LocalPlayerPtr& player = g_game.getLocalPlayer();
        if (!player)
            return std::nullopt;
        // The player's position is its newest pre-walk position while it pre-walks.
        return player->getPosition();
    }

    bool itemIds(const Position& position, std::vector<uint32_t>& ids) const override
    {
        ids.clear();
        const TilePtr& tile = g_map.peekTile(position);
        if (!tile)
            return false;
        for (const ThingPtr& thing : tile->getThings()) {
            if (thing->isItem())
                ids.push_back(thing->getId());
        }
        return true;
    }

    int64_t tileReach() const override
    {
        const AwareRange& range = g_map.getAwareRange();
        int64_t reach = std::max({range.left, range.top, range.right, range.bottom});
        // Both features let tiles outlive the plain aware area; the cached view is the widest the
        // server describes.
        if (g_game.getFeature(FeatureMapCache) || g_game.getFeature(FeatureKeepUnawareTiles))
            reach *= CachedViewFactor;
        return reach + ListenerLead;
    }
};

} // namespace

SoundWorldPtr makeGameSoundWorld() { return std::make_shared<GameSoundWorld>(); }
