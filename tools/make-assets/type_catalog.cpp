/*
 * Builds a catalog of thing types for one version profile. Every random choice comes from the
 * caller's mt19937, in a fixed order, so one seed gives one catalog. Builder holds the profile,
 * options and generator plus the attribute numbers this version can store; item ids start at 100
 * with four showcase items, then random ones, followed by creatures, effects and missiles. The set
 * of FullCategoryVersion fills missiles to FullCategoryCount, all past MissileCount having one
 * sprite.
 */
#include "type_catalog.h"

#include <algorithm>

#include "dat_writer.h"

namespace {

constexpr uint32_t CreatureCount = 12;
constexpr uint32_t EffectCount = 10;
constexpr uint32_t MissileCount = 8;
// One set fills its missile category to the largest count a dat can state.
constexpr uint32_t FullCategoryCount = 65535;
constexpr uint16_t FullCategoryVersion = 1098;

// Inclusive range: between(rng, 1, 4) is low + rng() % 4, so 1 to 4.
uint32_t between(std::mt19937& rng, uint32_t low, uint32_t high) { return low + rng() % (high - low + 1); }
bool chance(std::mt19937& rng, uint32_t percent) { return rng() % 100 < percent; }

class Builder
{
public:
    Builder(const VersionProfile& profile, const CatalogOptions& options, std::mt19937& rng)
        : m_profile(profile), m_options(options), m_rng(rng)
    {
        // Only attributes with a file byte in this version (fileByteOf not below 0) can be picked
        // at random.
        for (int attr = 0; attr <= 44; ++attr)
            addCandidate(attr);
        for (int attr : {251, 252, 253, 254})
            addCandidate(attr);
    }

    void fillSprites(GroupSpec& group)
    {
        // About 5% of sprite ids are 0; the rest fall from 1 to the options' sprite count.
        group.sprites.resize(group.spriteCount());
        for (uint32_t& sprite : group.sprites)
            sprite = chance(m_rng, 5) ? 0 : between(m_rng, 1, m_options.spriteCount);
    }

    std::optional<AnimationSpec> animationFor(uint8_t phases)
    {
        // No animation for a single phase or in versions without FeatureAnimations.
        if (phases <= 1 || !m_profile.has(FeatureAnimations))
            return std::nullopt;
        static constexpr int32_t LoopCounts[] = {-1, 0, 0, 1, 2, 3, 257};
        AnimationSpec animation;
        animation.async = chance(m_rng, 50);
        animation.loopCount = LoopCounts[m_rng() % std::size(LoopCounts)];
        // In 20% of animations the start byte is 255; otherwise it is a phase below the phase
        // count.
        animation.startByte = chance(m_rng, 20) ? 255 : static_cast<uint8_t>(m_rng() % phases);
        for (int phase = 0; phase < phases; ++phase) {
            uint32_t minimum = between(m_rng, 50, 500);
            uint32_t maximum = chance(m_rng, 50) ? minimum : minimum + between(m_rng, 1, 300);
            // Only phase 0 can get a minimum of 0.
            if (phase == 0 && chance(m_rng, 20))
                minimum = 0;
            // Durations are kept in 16 bits.
            if (chance(m_rng, 5))
                maximum += 65536;
            animation.durations.emplace_back(minimum, maximum);
        }
        return animation;
    }

    GroupSpec group(uint8_t type, uint8_t size, uint8_t layers, uint8_t patternX, uint8_t patternY, uint8_t patternZ,
                    uint8_t phases)
    {
        GroupSpec group;
        group.type = type;
        group.width = size;
        group.height = size;
        // Size 2 gives 64; the byte holds sizes up to 7.
        group.exactSize = static_cast<uint8_t>(32 * size);
        group.layers = layers;
        group.patternX = patternX;
        group.patternY = patternY;
        // Versions without a Z pattern always get 1.
        group.patternZ = m_profile.patternZ() ? patternZ : 1;
        group.phases = phases;
        // Animation is drawn before the sprites; reordering these calls changes every later value
        // for the same seed.
        group.animation = animationFor(phases);
        fillSprites(group);
        return group;
    }

    AttributeSpec attribute(int attr, uint32_t id)
    {
        // Attributes not handled below keep no values and no text.
        AttributeSpec spec{attr, {}, {}};
        switch (attr) {
            case 0:
                spec.values = {between(m_rng, 50, 500)};
                break;
            case 8:
            case 9:
            case 25:
            case 28:
            case 29:
            case 32:
                // Several of these are kept in 8 bits: values above 255 show it.
                spec.values = {between(m_rng, 0, 400)};
                break;
            case 21:
                spec.values = {between(m_rng, 1, 10), between(m_rng, 0, 300)};
                break;
            case 24:
                // Versions without displacement values leave this attribute bare.
                if (!m_profile.displacementValues())
                    break;
                if (m_profile.has(FeatureSignedDisplacement))
                    spec.values = {static_cast<uint16_t>(between(m_rng, 0, 80) - 40),
                                   static_cast<uint16_t>(between(m_rng, 0, 80) - 40)};
                else
                    spec.values = {between(m_rng, 0, 40), between(m_rng, 0, 40)};
                break;
            case 33:
                spec.values = {between(m_rng, 0, 300), between(m_rng, 100, 5000), between(m_rng, 100, 5000),
                               between(m_rng, 0, 0xFFFF), between(m_rng, 0, 1000)};
                spec.text = "item " + std::to_string(id);
                break;
            case 251:
                spec.values = {between(m_rng, 0, 4)};
                break;
            default:
                break;
        }
        return spec;
    }

    TypeSpec item(uint32_t id)
    {
        TypeSpec type{0, id, {}, {}};
        const uint32_t attributeCount = between(m_rng, 0, 5);
        std::vector<int> chosen;
        // Duplicates are drawn again until the count is reached, so an item never repeats an
        // attribute.
        while (chosen.size() < attributeCount) {
            const int attr = m_candidates[m_rng() % m_candidates.size()];
            if (std::find(chosen.begin(), chosen.end(), attr) == chosen.end())
                chosen.push_back(attr);
        }
        for (const int attr : chosen)
            type.attributes.push_back(attribute(attr, id));
        // 15% of items are 2 x 2 tiles.
        const uint8_t size = chance(m_rng, 15) ? 2 : 1;
        type.groups.push_back(group(0, size, 1, static_cast<uint8_t>(between(m_rng, 1, 4)),
                                    static_cast<uint8_t>(between(m_rng, 1, 2)), static_cast<uint8_t>(between(m_rng, 1, 2)),
                                    static_cast<uint8_t>(between(m_rng, 1, 3))));
        return type;
    }

    // Items that show each version's remapped bytes, every payload, and wide sprite ids.
    std::vector<TypeSpec> showcaseItems()
    {
        std::vector<TypeSpec> items;
        // The showcase takes ids 100 to 103 in this order.
        TypeSpec bare{0, 100, {}, {group(0, 1, 1, 1, 1, 1, 1)}};
        items.push_back(bare);

        TypeSpec remapped{0, 101, {}, {group(0, 1, 1, 1, 1, 1, 1)}};
        std::vector<int> attrs;
        // Each listed version gets its own attribute list; any other version takes the default
        // one.
        switch (m_profile.version) {
            case 740:
                attrs = {24, 5, 7};
                break;
            case 760:
                attrs = {252};
                break;
            case 800:
                attrs = {254, 9};
                break;
            case 860:
                attrs = {8, 23};
                break;
            default:
                attrs = {253, 251, 34};
                break;
        }
        for (const int attr : attrs)
            remapped.attributes.push_back(attribute(attr, 101));
        items.push_back(remapped);

        TypeSpec payloads{0, 102, {}, {group(0, 2, 1, 1, 1, 1, 1)}};
        for (const int attr : {0, 8, 9, 21, 24, 25, 28, 29, 32, 33, 251}) {
            // Only attributes this version stores are added.
            if (fileByteOf(attr, m_profile.version) >= 0)
                payloads.attributes.push_back(attribute(attr, 102));
        }
        items.push_back(payloads);

        TypeSpec wide{0, 103, {}, {group(0, 1, 1, 2, 1, 1, 1)}};
        // Ids above 16 bits only where sprite ids are 32 bits wide; the group's two X patterns
        // give two sprites.
        if (m_profile.has(FeatureSpritesU32))
            wide.groups[0].sprites = {70000, 0x12345678};
        items.push_back(wide);
        return items;
    }

    TypeSpec creature(uint32_t id)
    {
        TypeSpec type{1, id, {}, {}};
        // Without frame groups a creature has one group with 4 X patterns and 3 phases.
        if (!m_profile.has(FeatureFrameGroups)) {
            type.groups.push_back(group(0, chance(m_rng, 20) ? 2 : 1, static_cast<uint8_t>(between(m_rng, 1, 2)), 4,
                                        static_cast<uint8_t>(between(m_rng, 1, 3)), 1, 3));
            return type;
        }
        // Creature 1 has a fixed shape.
        if (id == 1) {
            // An idle group of one tile and a moving group of 2 x 2 tiles.
            type.groups.push_back(group(0, 1, 1, 4, 1, 1, 1));
            type.groups.push_back(group(1, 2, 1, 4, 1, 1, 3));
            return type;
        }
        // Group types other than 0 and 1 keep their sprites and drop their animation.
        const uint8_t firstType = id == 2 ? 2 : 0;
        const uint8_t size = chance(m_rng, 20) ? 2 : 1;
        const auto layers = static_cast<uint8_t>(between(m_rng, 1, 2));
        const auto addons = static_cast<uint8_t>(between(m_rng, 1, 3));
        const auto mounts = static_cast<uint8_t>(between(m_rng, 1, 2));
        const auto idlePhases = static_cast<uint8_t>(id == 2 ? 2 : between(m_rng, 1, 2));
        // Both groups share size, layers and patterns and differ in type and phases.
        type.groups.push_back(group(firstType, size, layers, 4, addons, mounts, idlePhases));
        type.groups.push_back(group(1, size, layers, 4, addons, mounts, 3));
        return type;
    }

    TypeSpec effect(uint32_t id)
    {
        // Effects have one group of 2 to 8 phases.
        return {2, id, {}, {group(0, 1, 1, 1, 1, 1, static_cast<uint8_t>(between(m_rng, 2, 8)))}};
    }

    // Small missiles have one sprite; the others have 3 x 3 patterns and 1 or 2 phases.
    TypeSpec missile(uint32_t id, bool small)
    {
        if (small)
            return {3, id, {}, {group(0, 1, 1, 1, 1, 1, 1)}};
        return {3, id, {}, {group(0, 1, 1, 3, 3, 1, static_cast<uint8_t>(between(m_rng, 1, 2)))}};
    }

private:
    void addCandidate(int attr)
    {
        if (fileByteOf(attr, m_profile.version) >= 0)
            m_candidates.push_back(attr);
    }

    const VersionProfile& m_profile;
    const CatalogOptions& m_options;
    std::mt19937& m_rng;
    std::vector<int> m_candidates;
};

} // namespace

bool VersionProfile::has(int feature) const
{
    // A linear search of the profile's feature list.
    return std::find(features.begin(), features.end(), feature) != features.end();
}

std::vector<VersionProfile> versionProfiles()
{
    // Only 1098 has the four listed features; 860 has alpha pixels alone.
    return {
        {740, {}},
        {760, {}},
        {800, {}},
        {860, {FeatureAlphaPixels}},
        {1098, {FeatureSpritesU32, FeatureAnimations, FeatureFrameGroups, FeatureSignedDisplacement}},
    };
}

Catalog makeCatalog(const VersionProfile& profile, const CatalogOptions& options, std::mt19937& rng)
{
    Builder builder(profile, options, rng);
    Catalog catalog;
    // The signature is the generator's first draw, since the Builder's constructor draws nothing.
    catalog.signature = static_cast<uint32_t>(rng());
    const bool fullMissiles = profile.version == FullCategoryVersion;
    // Items end at id 99 + itemTypes, e.g. 10 item types give ids 100 to 109.
    catalog.counts = {99 + options.itemTypes, CreatureCount, EffectCount, fullMissiles ? FullCategoryCount : MissileCount};

    // All four showcase items are built and draw from the generator even when fewer item ids
    // remain to hold them.
    std::vector<TypeSpec> showcase = builder.showcaseItems();
    for (uint32_t id = 100; id <= catalog.counts[0]; ++id) {
        if (id - 100 < showcase.size())
            catalog.types.push_back(std::move(showcase[id - 100]));
        else
            catalog.types.push_back(builder.item(id));
    }
    for (uint32_t id = 1; id <= catalog.counts[1]; ++id)
        catalog.types.push_back(builder.creature(id));
    for (uint32_t id = 1; id <= catalog.counts[2]; ++id)
        catalog.types.push_back(builder.effect(id));
    // With 65535 missiles, ids 9 to 65535 are the small, single-sprite ones.
    for (uint32_t id = 1; id <= catalog.counts[3]; ++id)
        catalog.types.push_back(builder.missile(id, id > MissileCount));
    return catalog;
}
