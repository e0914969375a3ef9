#include <gtest/gtest.h>

#include "client/world/outfit.h"

TEST(Outfit, PaletteGreysAndHues)
{
    EXPECT_EQ(getOutfitColor(0), Color(255, 255, 255));
    EXPECT_EQ(getOutfitColor(19), Color(218, 218, 218));
    EXPECT_EQ(getOutfitColor(114), Color(36, 36, 36));
    EXPECT_EQ(getOutfitColor(1), Color(255, 212, 191));
    EXPECT_EQ(getOutfitColor(133), getOutfitColor(0));
    EXPECT_EQ(getOutfitColor(255), getOutfitColor(0));
    EXPECT_EQ(getOutfitColor(-1), getOutfitColor(0));
}

TEST(Outfit, Cube216)
{
    EXPECT_EQ(colorFromCube216(215), Color(255, 255, 255));
    EXPECT_EQ(colorFromCube216(1), Color(0, 0, 51));
    EXPECT_EQ(colorFromCube216(0).rgba(), 0u);
    EXPECT_EQ(colorFromCube216(216).rgba(), 0u);
}

TEST(Outfit, ColourSettersAndTheSameLook)
{
    Outfit outfit;
    outfit.setHead(19);
    EXPECT_EQ(outfit.headColor, Color(218, 218, 218));
    // The same index leaves a hand-changed colour alone.
    outfit.headColor = Color::red;
    outfit.setHead(19);
    EXPECT_EQ(outfit.headColor, Color::red);

    Outfit other = outfit;
    other.temp = true;
    other.bodyColor = Color::black;
    EXPECT_TRUE(outfit.isSameLook(other));
    other.shaders = "glow";
    EXPECT_FALSE(outfit.isSameLook(other));
}
