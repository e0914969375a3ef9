/*
 * Tests a default ThingType, the mapping from dat attributes to flag bits, and the pathable
 * toggle. AttrOfBit lists the attribute that owns each flag bit; the mapping test inverts it and
 * checks all 256 attribute values, expecting no bit for any value absent from the table.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "client/things/thing_type.h"

namespace {

// The dat attribute of each flag bit that has one.
const std::map<int, int> AttrOfBit = {
    {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},   {8, 8},   {9, 254},
    {10, 9},  {11, 10}, {12, 11}, {13, 12}, {14, 13}, {15, 14}, {16, 15}, {17, 16}, {18, 17}, {19, 18},
    {20, 19}, {21, 20}, {22, 21}, {23, 22}, {24, 23}, {25, 24}, {26, 25}, {27, 26}, {28, 27}, {29, 28},
    {30, 29}, {31, 30}, {32, 31}, {33, 32}, {34, 33}, {35, 34}, {36, 35}, {37, 36}, {38, 39}, {39, 40},
    {40, 41}, {41, 42}, {42, 43}, {43, 37}, {44, 251}, {45, 44}, {48, 252},
};

} // namespace

TEST(ThingType, AFreshTypeIsTheNullType)
{
    const ThingType type;
    EXPECT_TRUE(type.isNull());
    EXPECT_EQ(type.getCategory(), ThingInvalidCategory);
    EXPECT_EQ(type.getId(), 0);
    EXPECT_EQ(type.getSize(), Size(-1, -1));
    EXPECT_EQ(type.getLight(), (Light{0, 215}));
    EXPECT_EQ(type.getOpacity(), 1.0f);
    EXPECT_EQ(type.getOpaque(), -1);
    EXPECT_EQ(type.getFlags(), 0u);
    EXPECT_TRUE(type.getSprites().empty());
    EXPECT_EQ(type.getAnimatorPhaseCount(), 0);
    EXPECT_EQ(type.getAnimationPhases(), 0);
    EXPECT_EQ(type.getMeanPrice(), 0);
}

TEST(ThingType, EachAttributeMapsToItsFlagBit)
{
    // Inverted so each attribute finds its bit; an attribute listed nowhere must map to 0.
    std::map<int, int> bitOfAttr;
    for (const auto& [bit, attr] : AttrOfBit)
        bitOfAttr[attr] = bit;
    for (int attr = 0; attr < 256; ++attr) {
        const auto found = bitOfAttr.find(attr);
        // For example, attribute 254 belongs to bit 9, so the expected flag is 1 << 9 = 512.
        const uint64_t expected = found == bitOfAttr.end() ? 0 : uint64_t{1} << found->second;
        EXPECT_EQ(ThingType::attrToFlag(static_cast<ThingAttr>(attr)), expected) << "attribute " << attr;
    }
    const ThingType type;
    // Attribute 38 owns no bit in the table, so no type can report it.
    EXPECT_FALSE(type.hasAttribute(static_cast<ThingAttr>(38)));
    EXPECT_FALSE(type.hasAttribute(ThingAttrNoMoveAnimation));
}

TEST(ThingType, SetPathableTogglesTheNotPathableBitOnly)
{
    ThingType type;
    type.setPathable(false);
    EXPECT_TRUE(type.isNotPathable());
    EXPECT_TRUE(type.hasAttribute(ThingAttrNotPathable));
    // Exactly one bit, 16, is set by the toggle.
    EXPECT_EQ(type.getFlags(), uint64_t{1} << 16);
    type.setPathable(true);
    EXPECT_FALSE(type.isNotPathable());
    // Back to 0: turning the flag off touches no other bit.
    EXPECT_EQ(type.getFlags(), 0u);
}
