// The dat entry of one thing type: attributes with their payloads, then the frame groups with their sprite
// ids. The layout follows the game's client version and a few game features.
#include <algorithm>
#include <array>
#include <bit>

#include "client/things/thing_type.h"
#include "client/things/thing_type_frame_group.h"
#include "client/world/game.h"
#include "core/exception.h"
#include "core/file_stream.h"

namespace {

// Sprite ids (and the spr sprite count) are 32-bit instead of 16-bit.
constexpr Vtr::GameFeature DatFeatureSpritesU32 = 18;
// Animated frame groups carry an animation description.
constexpr Vtr::GameFeature FeatureAnimationDescriptions = 59;
// Creatures carry a frame group count and a type per group.
constexpr Vtr::GameFeature FeatureFrameGroups = 71;
// Displacements are signed.
constexpr Vtr::GameFeature FeatureSignedDisplacement = 116;

// From this version the dat carries pattern z and displacement values.
constexpr uint16_t PatternZVersion = 755;
// Reading the 255th attribute without meeting the end byte means the entry is corrupt.
constexpr int MaxAttributes = 255;
constexpr size_t MaxDatSpritesPerType = 4096;
// The displacement of types from dats that have no displacement values.
constexpr int OldDisplacement = 8;

// Attribute numbers of versions 740 to 754, by the byte read (bytes from 29 on are kept).
constexpr std::array<uint8_t, 29> Remap740 = {0,  2,  3,  4,  5,  7,  6,  8,  9,  10, 11, 12, 13, 14, 15,
                                              16, 21, 252, 30, 25, 24, 21, 28, 20, 26, 17, 18, 19, 27};

void readExactly(FileStream& fin, void* buffer, size_t bytes)
{
    if (bytes > 0 && fin.read(buffer, static_cast<uint32_t>(bytes)) != 1)
        throw stdext::exception("in file '{}': read failed", fin.name());
}

ThingAttr remapAttribute(uint8_t attr, uint16_t version)
{
    if (version >= 1000) {
        if (attr == 16)
            return ThingAttrNoMoveAnimation;
        if (attr == 254)
            return ThingAttrUsable;
        if (attr == 35)
            return ThingAttrDefaultAction;
        if (attr > 16)
            --attr;
    } else if (version >= 860) {
        // This version's numbering is the reference.
    } else if (version >= 780) {
        if (attr == 8)
            return ThingAttrChargeable;
        if (attr > 16)
            --attr;
    } else if (version >= 755) {
        if (attr == 23)
            return ThingAttrFloorChange;
    } else if (version >= 740) {
        if (attr < Remap740.size())
            attr = Remap740[attr];
    }
    return static_cast<ThingAttr>(attr);
}

} // namespace

ThingType::DatFormat ThingType::DatFormat::current()
{
    return {g_game.getClientVersion(), g_game.getFeature(DatFeatureSpritesU32),
            g_game.getFeature(FeatureAnimationDescriptions), g_game.getFeature(FeatureFrameGroups),
            g_game.getFeature(FeatureSignedDisplacement)};
}

void ThingType::unserialize(uint16_t id, ThingCategory category, FileStream& fin)
{
    unserialize(id, category, fin, DatFormat::current());
}

void ThingType::unserialize(uint16_t id, ThingCategory category, FileStream& fin, const DatFormat& format)
{
    m_null = false;
    m_id = id;
    m_category = category;
    readAttributes(fin, format);
    readFrameGroups(fin, format);
}

void ThingType::readAttributes(FileStream& fin, const DatFormat& format)
{
    for (int count = 1;; ++count) {
        const uint8_t byte = fin.getU8();
        if (byte == ThingLastAttr)
            return;
        const ThingAttr attr = remapAttribute(byte, format.clientVersion);
        m_flags |= attrToFlag(attr);
        readAttributePayload(attr, fin, format);
        if (count == MaxAttributes)
            throw stdext::exception("corrupt data (id: {}, category: {}, count: {}, lastAttr: {})", m_id,
                                    static_cast<int>(m_category), count, static_cast<int>(attr));
    }
}

void ThingType::readAttributePayload(ThingAttr attr, FileStream& fin, const DatFormat& format)
{
    switch (attr) {
        case ThingAttrGround:
            m_groundSpeed = fin.getU16();
            break;
        case ThingAttrWritable:
        case ThingAttrWritableOnce:
            m_maxTextLength = fin.getU16();
            break;
        case ThingAttrLight:
            m_light.intensity = static_cast<uint8_t>(fin.getU16());
            m_light.color = static_cast<uint8_t>(fin.getU16());
            break;
        case ThingAttrDisplacement:
            if (format.clientVersion < PatternZVersion) {
                m_displacement = Point(OldDisplacement, OldDisplacement);
            } else if (format.signedDisplacement) {
                m_displacement.x = fin.get16();
                m_displacement.y = fin.get16();
            } else {
                m_displacement.x = fin.getU16();
                m_displacement.y = fin.getU16();
            }
            break;
        case ThingAttrElevation:
            m_elevation = static_cast<uint8_t>(fin.getU16());
            break;
        case ThingAttrMinimapColor:
            m_minimapColor = static_cast<uint8_t>(fin.getU16());
            break;
        case ThingAttrLensHelp:
            m_lensHelp = static_cast<uint8_t>(fin.getU16());
            break;
        case ThingAttrCloth:
            m_clothSlot = static_cast<uint8_t>(fin.getU16());
            break;
        case ThingAttrMarket: {
            MarketData& market = editDetails().marketData;
            market.category = static_cast<uint8_t>(fin.getU16());
            market.tradeAs = fin.getU16();
            market.showAs = fin.getU16();
            market.name = fin.getString();
            market.restrictVocation = fin.getU16();
            market.requiredLevel = fin.getU16();
            break;
        }
        case ThingAttrDefaultAction:
            m_defaultAction = static_cast<PLAYER_ACTION>(fin.getU16());
            break;
        default:
            break;
    }
}

void ThingType::readFrameGroups(FileStream& fin, const DatFormat& format)
{
    const bool hasFrameGroups = m_category == ThingCategoryCreature && format.frameGroups;
    const bool hasPatternZ = format.clientVersion >= PatternZVersion;
    const bool hasAnimations = format.animationDescriptions;
    const bool spritesU32 = format.spritesU32;

    const int groupCount = hasFrameGroups ? fin.getU8() : 1;
    std::vector<FrameGroup> groups;
    groups.reserve(static_cast<size_t>(groupCount));
    m_animationPhases = 0;
    for (int i = 0; i < groupCount; ++i) {
        const uint8_t groupType = hasFrameGroups ? fin.getU8() : 0;
        FrameGroup group{};
        group.width = fin.getU8();
        group.height = fin.getU8();
        m_size = Size(group.width, group.height);
        if (group.width > 1 || group.height > 1)
            m_realSize = std::max(m_realSize, fin.getU8());
        group.layers = fin.getU8();
        group.patternX = fin.getU8();
        group.patternY = fin.getU8();
        group.patternZ = hasPatternZ ? fin.getU8() : 1;
        group.phases = fin.getU8();
        m_layers = group.layers;
        m_numPatternX = group.patternX;
        m_numPatternY = group.patternY;
        m_numPatternZ = group.patternZ;
        m_animationPhases = static_cast<uint8_t>(m_animationPhases + group.phases);

        if (group.phases > 1 && hasAnimations) {
            auto animator = std::make_unique<Animator>();
            animator->unserialize(group.phases, fin);
            // Other group types keep their sprites but no animation.
            if (groupType == 1)
                m_animator = std::move(animator);
            else if (groupType == 0)
                m_idleAnimator = std::move(animator);
        }

        group.firstSprite = m_spritesIndex.size();
        const uint64_t total = group.firstSprite + group.sprites();
        if (total > MaxDatSpritesPerType)
            throw stdext::exception("a thing type has more than 4096 sprites");
        readSpriteIds(fin, group.firstSprite, static_cast<size_t>(total), spritesU32);
        groups.push_back(group);
    }

    const bool sizesDiffer = std::any_of(groups.begin(), groups.end(), [&](const FrameGroup& group) {
        return group.width != groups.front().width || group.height != groups.front().height;
    });
    if (groups.size() >= 2 && sizesDiffer)
        normalizeFrameGroups(groups);
    resetTextures();
}

void ThingType::readSpriteIds(FileStream& fin, size_t first, size_t end, bool spritesU32)
{
    // One read per group: the ids are little-endian, as is every host the client runs on.
    static_assert(std::endian::native == std::endian::little);
    m_spritesIndex.resize(end);
    const size_t count = end - first;
    if (spritesU32) {
        readExactly(fin, m_spritesIndex.data() + first, count * 4);
        return;
    }
    uint16_t narrow[MaxDatSpritesPerType];
    readExactly(fin, narrow, count * 2);
    std::copy(narrow, narrow + count, m_spritesIndex.begin() + static_cast<std::ptrdiff_t>(first));
}

void ThingType::normalizeFrameGroups(const std::vector<FrameGroup>& groups)
{
    uint8_t width = 0;
    uint8_t height = 0;
    for (const FrameGroup& group : groups) {
        width = std::max(width, group.width);
        height = std::max(height, group.height);
    }
    m_size = Size(width, height);

    const uint64_t expected = uint64_t{m_layers} * m_numPatternX * m_numPatternY * m_numPatternZ *
                              m_animationPhases * width * height;
    if (expected == m_spritesIndex.size())
        return;

    // Every frame of a smaller group grows to the common size: a group of 0 x 0 tiles has no sprite to count
    // against the limit when read, yet billions of frames to pad.
    uint64_t padded = 0;
    for (const FrameGroup& group : groups) {
        padded += group.frames() * width * height;
        if (padded > MaxDatSpritesPerType)
            throw stdext::exception("a thing type has more than 4096 sprites");
    }

    SpriteIdList sprites(m_spritesIndex.get_allocator());
    sprites.reserve(static_cast<size_t>(padded));
    for (const FrameGroup& group : groups) {
        const auto first = m_spritesIndex.begin() + static_cast<std::ptrdiff_t>(group.firstSprite);
        if (group.width == width && group.height == height) {
            sprites.insert(sprites.end(), first, first + static_cast<std::ptrdiff_t>(group.sprites()));
            continue;
        }
        // Each tile keeps its place in the larger frame; the tiles the group does not have are empty.
        for (uint64_t frame = 0; frame < group.frames(); ++frame) {
            const size_t frameStart = group.firstSprite + frame * group.tiles();
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const bool inside = x < group.width && y < group.height;
                    sprites.push_back(inside ? m_spritesIndex[frameStart + y * group.width + x] : 0);
                }
            }
        }
    }
    m_spritesIndex = std::move(sprites);
}
