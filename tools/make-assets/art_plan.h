// Dresses a generated catalog in the sample's art (--art): every type keeps its attributes and the shape of
// its frame groups, but its sprites become art sprites of the kind it is (a ground's texture, a wall, an
// item, a figure, an effect or a missile), and its grounds and items get minimap colours.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "sprite_art.h"
#include "type_catalog.h"

struct ArtPlan
{
    // Sprite id - 1 -> the sprite; ids that are multiples of EmptySpriteEvery hold none.
    std::vector<std::optional<ArtSprite>> sprites;
    // (category, id) -> what the type shows.
    std::map<std::pair<int, uint32_t>, ArtKind> kinds;
};

// Rewrites the catalog's sprite ids, minimap colours and lamps' light; throws std::runtime_error when the
// art needs more sprites than an spr file of `profile` can count.
ArtPlan applyArt(Catalog& catalog, const VersionProfile& profile);
