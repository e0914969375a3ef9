/*
 * Tests how ThingType::unserialize reads dat entries built with Bytes, plainEntry, groupHeader and
 * groupSprites. The entries cover per-version attribute bytes, their payloads, sprite id width,
 * frame groups with animations, and the limits that make a damaged or oversized entry throw. Each
 * test chooses a client version and features through useVersion before reading, because the parse
 * depends on both. read also requires the stream to be used up exactly, so a passing read proves
 * that no byte was skipped or left over. TearDown restores the global game and config versions so
 * they do not leak into later tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>

#include "client/things/dat_bytes.h"
#include "client/things/thing_type.h"
#include "client/things/vfs_files.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/exception.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::ThrowsMessage;

namespace {

constexpr uint8_t FeatureSpritesU32 = 18;
constexpr uint8_t FeatureAnimations = 59;
constexpr uint8_t FeatureFrameGroups = 71;
constexpr uint8_t FeatureSignedDisplacement = 116;

uint64_t bit(int n) { return uint64_t{1} << n; }

class ThingTypeDatTest : public VfsFilesTest
{
protected:
    void TearDown() override
    {
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        VfsFilesTest::TearDown();
    }

    static void useVersion(uint16_t version, std::initializer_list<uint8_t> features = {})
    {
        g_gameConfig.setLastSupportedVersion(1098);
        // Changing the version clears the features; setting the same version again would keep them.
        g_game.setClientVersion(0);
        g_game.setClientVersion(version);
        for (const uint8_t feature : features)
            g_game.enableFeature(feature);
    }

    // Reads one entry as the given category and id, then checks that the stream ended exactly
    // where the entry did; a parse that stops early fails here.
    ThingTypePtr read(const Bytes& entry, ThingCategory category = ThingCategoryItem, uint16_t id = 100) const
    {
        auto type = std::make_shared<ThingType>();
        const FileStreamPtr stream = streamOf(entry.data());
        type->unserialize(id, category, *stream);
        EXPECT_EQ(stream->tell(), stream->size()) << "the entry is read to its end";
        return type;
    }

    // Builds attributes followed by plainEntry's default frame group, with layout options such as
    // the patternZ byte or 32-bit sprite ids.
    ThingTypePtr readPlain(const Bytes& attributes, const DatLayout& layout = {}) const
    {
        Bytes entry;
        return read(plainEntry(entry, attributes, {}, layout));
    }
};

} // namespace

TEST_F(ThingTypeDatTest, AnEntryWithoutAttributesReadsItsFrameGroupAtOnce)
{
    useVersion(860);
    // 2 x 1 tiles, 2 layers, 4 x 1 x 1 patterns and 3 phases give 2*1*2*4*1*1*3 = 48 sprites; the
    // last id being 48 shows that default ids run from 1.
    GroupSpec group{.width = 2, .height = 1, .layers = 2, .patternX = 4, .patternY = 1, .patternZ = 1, .phases = 3};
    Bytes entry;
    const ThingTypePtr type = read(plainEntry(entry, Bytes(), group));
    EXPECT_FALSE(type->isNull());
    EXPECT_EQ(type->getId(), 100);
    EXPECT_EQ(type->getCategory(), ThingCategoryItem);
    EXPECT_EQ(type->getFlags(), 0u);
    EXPECT_EQ(type->getSize(), Size(2, 1));
    EXPECT_EQ(type->getRealSize(), 32);
    EXPECT_EQ(type->getLayers(), 2);
    EXPECT_EQ(type->getNumPatternX(), 4);
    EXPECT_EQ(type->getNumPatternZ(), 1);
    EXPECT_EQ(type->getAnimationPhases(), 3);
    EXPECT_EQ(type->getSprites().size(), 48u);
    EXPECT_EQ(type->getSprites().back(), 48u);
    EXPECT_EQ(type->getAnimator(), nullptr) << "no animation descriptions without the feature";
}

TEST_F(ThingTypeDatTest, EachVersionRemapsItsAttributeBytes)
{
    struct Case
    {
        uint16_t version;
        Bytes attributes;
        uint64_t flags;
    };
    // Each case maps one version's attribute bytes to flag bits, and the same byte can mean
    // different bits; for example 23 is bit 48 at 760, bit 23 at 800 and bit 24 at 860.
    const std::vector<Case> cases = {
        // Floor change, no payload.
        {760, Bytes().u8(23), bit(48)},
        // No payload and no flag.
        {1098, Bytes().u8(16), 0},
        {1098, Bytes().u8(254), bit(35)},
        // Above 16 one lower: 17 is the pickupable flag's attribute 16.
        {1098, Bytes().u8(17), bit(17)},
        {800, Bytes().u8(8), bit(9)},
        {800, Bytes().u8(9).u16(80), bit(10)},
        {800, Bytes().u8(23), bit(23)},
        {860, Bytes().u8(8).u16(10).u8(23), bit(8) | bit(24)},
        {750, Bytes().u8(5).u8(6), bit(7) | bit(6)},
        {740, Bytes().u8(17).u8(25), bit(48) | bit(18)},
    };
    for (const Case& c : cases) {
        useVersion(c.version);
        // Entries from version 755 on carry a patternZ byte, so the layout follows the version.
        EXPECT_EQ(readPlain(c.attributes, {.patternZ = c.version >= 755})->getFlags(), c.flags)
            << "version " << c.version << ", bytes of " << c.attributes.size();
    }
}

TEST_F(ThingTypeDatTest, AttributePayloadsFillTheirFields)
{
    useVersion(1098, {FeatureSignedDisplacement});
    const Bytes attributes = Bytes()
                                 .u8(0).u16(150)                             // ground speed
                                 .u8(9).u16(512)                             // writable once: text length
                                 .u8(22).u16(7).u16(300)                     // light: colour kept in 8 bits
                                 .u8(25).i32(0xFFF8FFF0)                     // displacement -16, -8
                                 .u8(26).u16(300)                            // elevation 300 is 44 in a byte
                                 .u8(29).u16(12)                             // minimap colour
                                 .u8(30).u16(1100)                           // lens help
                                 .u8(33).u16(4)                              // cloth slot
                                 .u8(34).u16(3).u16(2000).u16(2001).str("a sword").u16(5).u16(20) // market
                                 .u8(35).u16(2);                             // default action: use
    const ThingTypePtr type = readPlain(attributes);
    EXPECT_EQ(type->getGroundSpeed(), 150);
    EXPECT_EQ(type->getMaxTextLength(), 512);
    EXPECT_EQ(type->getLight(), (Light{7, 44}));
    EXPECT_EQ(type->getDisplacement(), Point(-16, -8));
    EXPECT_EQ(type->getElevation(), 44);
    EXPECT_EQ(type->getMinimapColor(), 12);
    // Only the low byte of lens help is kept: 1100 & 0xFF is 76.
    EXPECT_EQ(type->getLensHelp(), 1100 & 0xFF);
    EXPECT_EQ(type->getClothSlot(), 4);
    // The market payload is read as category 3, tradeAs 2000, showAs 2001, the name, vocation 5
    // and level 20, in that byte order.
    EXPECT_EQ(type->getMarketData(),
              (MarketData{.name = "a sword", .category = 3, .requiredLevel = 20, .restrictVocation = 5,
                          .showAs = 2001, .tradeAs = 2000}));
    EXPECT_EQ(type->getDefaultAction(), PLAYER_ACTION_USE);
    EXPECT_TRUE(type->isGround() && type->isWritableOnce() && type->hasLight() && type->hasDisplacement() &&
                type->hasElevation() && type->hasMiniMapColor() && type->hasLensHelp() && type->isCloth() &&
                type->isMarketable() && type->hasAttribute(ThingAttrDefaultAction));

    useVersion(1098);
    // The i32 carries x in its low 16 bits (0xFFF0) and y in its high 16 bits (0xFFF8); with the
    // feature they read as -16 and -8.
    EXPECT_EQ(readPlain(Bytes().u8(25).i32(0xFFF8FFF0))->getDisplacement(), Point(0xFFF0, 0xFFF8))
        << "unsigned without the feature";

    useVersion(740);
    // At 740, attribute 20 has no payload and there is no patternZ byte, which read's
    // end-of-stream check confirms.
    const ThingTypePtr old = readPlain(Bytes().u8(20), {.patternZ = false});
    EXPECT_EQ(old->getDisplacement(), Point(8, 8)) << "old dats have a fixed displacement and no bytes for it";
    EXPECT_TRUE(old->hasDisplacement());
    EXPECT_EQ(old->getNumPatternZ(), 1);
}

TEST_F(ThingTypeDatTest, SpriteIdsAreWideOnlyWithTheFeature)
{
    useVersion(1098, {FeatureSpritesU32});
    // Wide ids need both the feature and a 32-bit layout when the entry is written.
    GroupSpec group{.phases = 2, .firstSprite = 70000};
    Bytes entry;
    EXPECT_THAT(read(plainEntry(entry, Bytes(), group, {.spritesU32 = true}))->getSprites(), ElementsAre(70000, 70001));

    useVersion(1098);
    group.firstSprite = 65535;
    Bytes narrow;
    EXPECT_THAT(read(plainEntry(narrow, Bytes(), group))->getSprites(), ElementsAre(65535, 0))
        << "16-bit ids: 65536 cannot be written, it wraps";
}

TEST_F(ThingTypeDatTest, FrameGroupsOfDifferentSizesShareTheLargestSize)
{
    useVersion(1098, {FeatureFrameGroups});
    // Idle is 1 tile with 4 patterns and moving is 2 x 2 with 4 patterns and 3 phases; at the
    // common 2 x 2 size that is 16 idle slots plus 48 moving, 64 in all, with 1 + 3 = 4 phases.
    const GroupSpec idle{.patternX = 4, .firstSprite = 1};
    const GroupSpec moving{.width = 2, .height = 2, .patternX = 4, .phases = 3, .firstSprite = 100};
    Bytes entry;
    // 0xFF ends the empty attribute list, and then 2 frame groups follow, each led by its group
    // type byte.
    entry.u8(0xFF).u8(2);
    groupSprites(groupHeader(entry.u8(0), idle), idle);
    groupSprites(groupHeader(entry.u8(1), moving), moving);

    const ThingTypePtr type = read(entry, ThingCategoryCreature, 1);
    EXPECT_EQ(type->getSize(), Size(2, 2));
    EXPECT_EQ(type->getAnimationPhases(), 4);
    const auto& sprites = type->getSprites();
    ASSERT_EQ(sprites.size(), 64u);
    // Each idle frame keeps its sprite at tile (0, 0); the other three tiles are empty.
    EXPECT_THAT(std::vector<uint32_t>(sprites.begin(), sprites.begin() + 16),
                ElementsAre(1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0));
    EXPECT_EQ(sprites[16], 100u);
    EXPECT_EQ(sprites.back(), 147u);
}

TEST_F(ThingTypeDatTest, AnimatedGroupsGetTheirAnimatorByGroupType)
{
    useVersion(1098, {FeatureFrameGroups, FeatureAnimations});
    const GroupSpec idle{.phases = 5, .firstSprite = 1};
    const GroupSpec moving{.phases = 3, .firstSprite = 10};
    // Each animation description is a byte, an i32 and a byte, then two u32 durations per phase.
    const auto animation = [](Bytes& bytes, int phases) -> Bytes& {
        bytes.u8(0).i32(0).u8(0);
        for (int i = 0; i < phases; ++i)
            bytes.u32(100).u32(100);
        return bytes;
    };
    // A group of type 2 keeps its sprites; its animation is read and dropped.
    Bytes entry;
    entry.u8(0xFF).u8(2);
    groupSprites(animation(groupHeader(entry.u8(2), idle), 5), idle);
    groupSprites(animation(groupHeader(entry.u8(1), moving), 3), moving);
    const ThingTypePtr creature = read(entry, ThingCategoryCreature, 1);
    ASSERT_NE(creature->getAnimator(), nullptr);
    EXPECT_EQ(creature->getIdleAnimator(), nullptr);
    EXPECT_EQ(creature->getAnimator()->getAnimationPhases(), 3);
    EXPECT_EQ(creature->getAnimationPhases(), 3) << "the walking animator's phases";
    EXPECT_EQ(creature->getAnimatorPhaseCount(), 5) << "8 phases in all less the walking animator's 3";
    // 5 + 3 phases of one tile each make 8 sprites.
    EXPECT_EQ(creature->getSprites().size(), 8u);

    // An item entry has no group count or group type byte; its single group's animation becomes
    // the idle animator.
    Bytes item;
    item.u8(0xFF);
    groupSprites(animation(groupHeader(item, idle), 5), idle);
    const ThingTypePtr animated = read(item);
    ASSERT_NE(animated->getIdleAnimator(), nullptr);
    EXPECT_EQ(animated->getAnimatorPhaseCount(), 5);
    EXPECT_EQ(animated->getAnimationPhases(), 5);
}

TEST_F(ThingTypeDatTest, AnEntryHoldsAtMost4096Sprites)
{
    useVersion(1098);
    const auto entryOf = [](uint8_t phases) {
        // 8*8 tiles, 4 layers and 4 patterns make 1024 sprites per phase, so 4 phases reach
        // exactly 4096 and 5 phases give 5120.
        const GroupSpec group{.width = 8, .height = 8, .layers = 4, .patternX = 4, .phases = phases};
        Bytes entry;
        return plainEntry(entry, Bytes(), group);
    };
    EXPECT_EQ(read(entryOf(4))->getSprites().size(), 4096u);

    const Bytes tooMany = entryOf(5);
    EXPECT_THAT([&] { read(tooMany); },
                ThrowsMessage<stdext::exception>("a thing type has more than 4096 sprites"));
}

TEST_F(ThingTypeDatTest, GroupsOfDifferentSizesCountTheirSpritesAtTheCommonSize)
{
    useVersion(1098, {FeatureFrameGroups});
    const auto creature = [](const GroupSpec& idle, const GroupSpec& moving) {
        Bytes entry;
        entry.u8(0xFF).u8(2);
        groupSprites(groupHeader(entry.u8(0), idle), idle);
        groupSprites(groupHeader(entry.u8(1), moving), moving);
        return entry;
    };
    const GroupSpec moving{.width = 2, .height = 2};
    // 1023 idle frames of one tile take four tiles each: 4092 and the moving frame's 4 are the limit.
    const GroupSpec idle{.layers = 3, .patternX = 11, .patternY = 31};
    EXPECT_EQ(read(creature(idle, moving), ThingCategoryCreature, 1)->getSprites().size(), 4096u);

    // 1024 idle frames: 4100.
    const GroupSpec oneFrameMore{.layers = 4, .patternX = 4, .patternY = 4, .patternZ = 4, .phases = 4};
    const Bytes tooMany = creature(oneFrameMore, moving);
    ASSERT_THAT([&] { read(tooMany, ThingCategoryCreature, 1); },
                ThrowsMessage<stdext::exception>("a thing type has more than 4096 sprites"));

    // A group of 0 x 0 tiles reads no sprite, yet its 255^4 frames would each grow to the common size.
    const GroupSpec empty{.width = 0, .height = 0, .layers = 255, .patternX = 255, .patternY = 255, .patternZ = 255};
    // 255^4 is 4,228,250,625 frames, and even with no sprite id present in the bytes their count
    // at the common size exceeds the limit.
    const Bytes hollow = creature(empty, GroupSpec{});
    EXPECT_THAT([&] { read(hollow, ThingCategoryCreature, 1); },
                ThrowsMessage<stdext::exception>("a thing type has more than 4096 sprites"));
}

TEST_F(ThingTypeDatTest, TheEndByteMustComeWithin255Attributes)
{
    useVersion(860);
    Bytes many;
    // Attribute 2 is written 254 times; with the end byte that plainEntry adds, the entry still
    // reads.
    many.repeat(2, 254);
    EXPECT_TRUE(readPlain(many)->isOnBottom()) << "254 attributes and the end byte are fine";

    Bytes tooMany;
    // 255 attributes of 3 come before any end byte, so the reader stops at count 255 and reports
    // the last attribute, 3, and the category, 2.
    tooMany.repeat(3, 255).u8(0xFF);
    Bytes entry;
    plainEntry(entry, tooMany);
    EXPECT_THAT([&] { read(entry, ThingCategoryEffect, 7); },
                ThrowsMessage<stdext::exception>("corrupt data (id: 7, category: 2, count: 255, lastAttr: 3)"));
}

TEST_F(ThingTypeDatTest, AnEntryCutShortFailsToRead)
{
    useVersion(860);
    Bytes entry;
    plainEntry(entry, Bytes().u8(34).u16(1).u16(2).u16(3).str("name").u16(4).u16(5));
    // Every prefix from empty up to one byte short must throw, including cuts inside the
    // length-prefixed market name.
    for (size_t length = 0; length < entry.size(); ++length) {
        auto type = std::make_shared<ThingType>();
        const FileStreamPtr stream = streamOf(entry.data().substr(0, length));
        EXPECT_THROW(type->unserialize(100, ThingCategoryItem, *stream), stdext::exception) << "cut at " << length;
    }
}
