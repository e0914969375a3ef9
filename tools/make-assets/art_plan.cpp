/*
 * Chooses an art kind for each catalog type and rewrites its sprite ids to point at one shared,
 * deduplicated list of art sprites. applyArt walks the types in catalog order. For each type,
 * Planner::kindOf picks the kind, and dress adds a minimap colour and lamp light to items and
 * replaces every sprite slot with the id of the art sprite for that slot. finish then checks the
 * total against the spr id limit. The ground turn counters and the sprite table are shared by all
 * types, so catalog order decides each ground's kind and each sprite's id.
 */
#include "art_plan.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "dat_writer.h"
#include "item_attributes.h"

namespace {

// A lamp's light: intensity, and a warm yellow of the 216-colour cube.
constexpr uint32_t LampIntensity = 6;
constexpr uint32_t LampColour = 206;

// Grounds of one square take these kinds in turn, so a set with five of them has each.
constexpr ArtKind GroundCycle[] = {ArtKind::Grass, ArtKind::Water, ArtKind::Stone, ArtKind::Sand, ArtKind::Roof};
// Items that match no other rule take one of these by id modulo 3, e.g. id 100 gives Plant and id
// 101 gives Barrel.
constexpr ArtKind ItemCycle[] = {ArtKind::Chest, ArtKind::Plant, ArtKind::Barrel};

bool hasAttribute(const TypeSpec& type, int attr)
{
    return std::any_of(type.attributes.begin(), type.attributes.end(),
                       [attr](const AttributeSpec& a) { return a.attr == attr; });
}

bool fitsOneSquare(const TypeSpec& type)
{
    // Reads only the first group, so the type must have at least one; a larger later group does
    // not stop it counting as one square.
    const GroupSpec& group = type.groups.front();
    return group.width == 1 && group.height == 1 && !hasAttribute(type, AttrDisplacement) &&
           !hasAttribute(type, AttrElevation);
}

// The colour's index in the 216-colour cube the minimap draws with.
uint32_t minimapColour(ArtKind kind)
{
    // Each channel runs 0 to 5 and the index is r * 36 + g * 6 + b, e.g. Grass (0, 3, 1) gives 19
    // and Water (1, 2, 4) gives 52.
    const auto cube = [](int r, int g, int b) { return static_cast<uint32_t>(r * 36 + g * 6 + b); };
    switch (kind) {
        case ArtKind::Grass:
            return cube(0, 3, 1);
        case ArtKind::Water:
            return cube(1, 2, 4);
        case ArtKind::Stone:
            return cube(3, 3, 3);
        case ArtKind::Sand:
            return cube(4, 4, 3);
        case ArtKind::Roof:
            return cube(3, 1, 0);
        case ArtKind::Wall:
            return cube(2, 2, 2);
        case ArtKind::Plant:
            return cube(0, 2, 0);
        case ArtKind::Lamp:
            return cube(5, 5, 0);
        default:
            return cube(3, 2, 1);
    }
}

// Replaces the values of the first entry with that number and keeps its place and text, so
// dressing never adds a second copy; only an absent attribute is appended, with empty text.
void setAttribute(TypeSpec& type, int attr, std::vector<uint32_t> values)
{
    for (AttributeSpec& attribute : type.attributes) {
        if (attribute.attr == attr) {
            attribute.values = std::move(values);
            return;
        }
    }
    type.attributes.push_back({attr, std::move(values), {}});
}

class Planner
{
public:
    Planner(const VersionProfile& profile) : m_profile(profile) {}

    // Category decides first, so creatures, effects and missiles never become grounds; among items
    // a ground attribute wins over on-bottom, which wins over light.
    ArtKind kindOf(const TypeSpec& type)
    {
        switch (type.category) {
            case 1:
                return ArtKind::Figure;
            case 2:
                return ArtKind::Effect;
            case 3:
                return ArtKind::Missile;
            default:
                break;
        }
        if (hasAttribute(type, AttrGround)) {
            // One-square and other grounds each keep their own turn, so the first three one-square
            // grounds get Grass, Water and Stone however many larger grounds lie between them.
            size_t& turn = fitsOneSquare(type) ? m_squareGrounds : m_otherGrounds;
            return GroundCycle[turn++ % std::size(GroundCycle)];
        }
        if (hasAttribute(type, AttrOnBottom))
            return ArtKind::Wall;
        if (hasAttribute(type, AttrLight))
            return ArtKind::Lamp;
        return ItemCycle[type.id % std::size(ItemCycle)];
    }

    void dress(TypeSpec& type, ArtKind kind)
    {
        if (type.category == 0) {
            // fileByteOf gives -1 when this version's dat has no byte for the minimap colour, so
            // the attribute is added only where it can be written.
            if (fileByteOf(AttrMinimapColor, m_profile.version) >= 0)
                setAttribute(type, AttrMinimapColor, {minimapColour(kind)});
            if (kind == ArtKind::Lamp)
                setAttribute(type, AttrLight, {LampIntensity, LampColour});
        }
        for (GroupSpec& group : type.groups) {
            for (size_t index = 0; index < group.sprites.size(); ++index)
                group.sprites[index] = idOf(spriteAt(type, group, kind, index));
        }
    }

    ArtPlan finish(std::map<std::pair<int, uint32_t>, ArtKind> kinds)
    {
        // The count includes the empty entries that idOf inserts, since they take ids too.
        const uint32_t limit = m_profile.has(FeatureSpritesU32) ? 0xFFFFFFF0u : 0xFFF0u;
        if (m_sprites.size() > limit)
            throw std::runtime_error("the art of version " + std::to_string(m_profile.version) + " needs " +
                                     std::to_string(m_sprites.size()) + " sprites");
        return {std::move(m_sprites), std::move(kinds)};
    }

private:
    // The art sprite of sprite slot `index` of the group, whose slots run tile x fastest, then tile y, layer,
    // pattern x, y and z, and phase slowest.
    ArtSprite spriteAt(const TypeSpec& type, const GroupSpec& group, ArtKind kind, size_t index) const
    {
        // A mixed-radix split of the slot index: each next() takes the remainder by one count and
        // divides by it, so every count must be non-zero. With width 2, height 1, one layer and
        // patternX 4, index 5 gives tileX 1, then the rest, 2, gives px 2 and phase 0.
        size_t rest = index;
        const auto next = [&rest](uint8_t count) {
            const size_t value = rest % count;
            rest /= count;
            return static_cast<uint8_t>(value);
        };
        ArtSprite sprite{kind};
        sprite.width = group.width;
        sprite.height = group.height;
        sprite.tileX = next(group.width);
        sprite.tileY = next(group.height);
        const uint8_t layer = next(group.layers);
        const uint8_t px = next(group.patternX);
        const uint8_t py = next(group.patternY);
        const uint8_t pz = next(group.patternZ);
        const auto phase = static_cast<uint8_t>(rest);
        switch (kind) {
            case ArtKind::Figure:
                sprite.variant = type.id;
                sprite.layer = std::min<uint8_t>(layer, 1);
                sprite.direction = px % 4;
                sprite.phase = phase;
                sprite.phases = group.phases;
                break;
            case ArtKind::Effect:
                sprite.variant = type.id;
                sprite.phase = phase;
                sprite.phases = group.phases;
                break;
            case ArtKind::Missile:
                sprite.variant = type.id % 6;
                // A 3 x 3 pattern gives directions 0 to 8 as px + 3 * py, e.g. px 2 and py 1 give
                // 5; any other pattern shape uses direction 4.
                sprite.direction = group.patternX == 3 && group.patternY == 3 ? static_cast<uint8_t>(px + 3 * py) : 4;
                break;
            case ArtKind::Water:
                sprite.phase = phase;
                sprite.phases = group.phases;
                [[fallthrough]];
            case ArtKind::Grass:
            case ArtKind::Sand:
            case ArtKind::Stone:
            case ArtKind::Roof:
                // The flattened pattern index modulo 4: with a 2 x 2 x 1 pattern, px 1 and py 1
                // give 1 + 2 * 1 = 3.
                sprite.variant = (px + group.patternX * (py + group.patternY * pz)) % 4u;
                break;
            default:
                break;
        }
        return sprite;
    }

    uint32_t idOf(const ArtSprite& sprite)
    {
        const auto [it, added] = m_ids.try_emplace(sprite, 0);
        if (added) {
            // Ids are 1-based, one past the index. With n entries the next id is n + 1; if that is
            // a multiple of EmptySpriteEvery, an empty entry takes it and the sprite gets n + 2.
            if ((m_sprites.size() + 1) % EmptySpriteEvery == 0)
                m_sprites.emplace_back();
            m_sprites.emplace_back(sprite);
            it->second = static_cast<uint32_t>(m_sprites.size());
        }
        return it->second;
    }

    const VersionProfile& m_profile;
    // Turn of the ground cycle for one-square grounds; the next field counts turns for all other
    // grounds.
    size_t m_squareGrounds = 0;
    size_t m_otherGrounds = 0;
    std::map<ArtSprite, uint32_t> m_ids;
    std::vector<std::optional<ArtSprite>> m_sprites;
};

} // namespace

ArtPlan applyArt(Catalog& catalog, const VersionProfile& profile)
{
    Planner planner(profile);
    std::map<std::pair<int, uint32_t>, ArtKind> kinds;
    for (TypeSpec& type : catalog.types) {
        const ArtKind kind = planner.kindOf(type);
        kinds[{type.category, type.id}] = kind;
        planner.dress(type, kind);
    }
    return planner.finish(std::move(kinds));
}
