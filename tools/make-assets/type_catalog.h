// What one generated dat holds: the version's layout and, per thing type, its attributes and frame groups
// as they are written. The expected values of a type follow from this description (dat_writer.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Game features that change the legacy files.
constexpr int FeatureSpritesU32 = 18;
constexpr int FeatureAlphaPixels = 56;
constexpr int FeatureAnimations = 59;
constexpr int FeatureFrameGroups = 71;
constexpr int FeatureSignedDisplacement = 116;

struct VersionProfile
{
    uint16_t version;
    std::vector<int> features;

    bool has(int feature) const;
    bool patternZ() const { return version >= 755; }
    bool displacementValues() const { return version >= 755; }
};

// The five generated client versions, each with the features its files are written for.
std::vector<VersionProfile> versionProfiles();

struct AnimationSpec
{
    bool async;
    int32_t loopCount;
    uint8_t startByte;
    // (minimum, maximum) as written, 32-bit.
    std::vector<std::pair<uint32_t, uint32_t>> durations;
};

struct GroupSpec
{
    // Written only when the type has frame groups: 0 idle, 1 moving, anything else kept without animation.
    uint8_t type = 0;
    uint8_t width = 1;
    uint8_t height = 1;
    // Written only when width or height is above 1.
    uint8_t exactSize = 32;
    uint8_t layers = 1;
    uint8_t patternX = 1;
    uint8_t patternY = 1;
    uint8_t patternZ = 1;
    uint8_t phases = 1;
    // Present exactly when the file carries one (more than one phase and the animations feature).
    std::optional<AnimationSpec> animation;
    std::vector<uint32_t> sprites;

    size_t spriteCount() const
    {
        return size_t{width} * height * layers * patternX * patternY * patternZ * phases;
    }
};

struct AttributeSpec
{
    // The attribute number after remapping; the writer finds the version's byte for it.
    int attr;
    // 16-bit payload values in file order (signed displacements as their 16-bit patterns).
    std::vector<uint32_t> values;
    // The market name.
    std::string text;
};

struct TypeSpec
{
    int category;
    uint32_t id;
    std::vector<AttributeSpec> attributes;
    std::vector<GroupSpec> groups;
};

struct CatalogOptions
{
    uint32_t itemTypes = 300;
    // Sprite ids the types refer to run from 1 to this.
    uint32_t spriteCount = 600;
};

struct Catalog
{
    uint32_t signature = 0;
    // Highest id of items, creatures, effects and missiles.
    std::array<uint32_t, 4> counts{};
    // Every type in file order.
    std::vector<TypeSpec> types;
};

Catalog makeCatalog(const VersionProfile& profile, const CatalogOptions& options, std::mt19937& rng);
