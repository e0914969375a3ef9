// The outfit palette, the 216-colour cube and the outfit's colour setters.
#include <gtest/gtest.h>

#include "client/world/outfit.h"

namespace {

// Checks all four channels with alpha fixed at 255, so every palette or cube colour passed through
// it must come out fully opaque.
void expectRgb(const Color& color, int red, int green, int blue)
{
    EXPECT_EQ(color.r(), red);
    EXPECT_EQ(color.g(), green);
    EXPECT_EQ(color.b(), blue);
    EXPECT_EQ(color.a(), 255);
}

} // namespace

TEST(OutfitColor, PaletteHasGreysAndHueRows)
{
    // Indices 0, 19 and 114 are expected to be greys running from white down to 36, and index 1 is
    // the first hued entry.
    expectRgb(getOutfitColor(0), 255, 255, 255);
    expectRgb(getOutfitColor(19), 218, 218, 218);
    expectRgb(getOutfitColor(114), 36, 36, 36);
    expectRgb(getOutfitColor(1), 255, 212, 191);
    // Row 4 (full saturation and value), hue 9 of 18: cyan.
    expectRgb(getOutfitColor(4 * 19 + 9), 0, 255, 255);
    // Indices outside the table (here 133, 255 and -1) give the same colour as index 0.
    EXPECT_EQ(getOutfitColor(133), getOutfitColor(0));
    EXPECT_EQ(getOutfitColor(255), getOutfitColor(0));
    EXPECT_EQ(getOutfitColor(-1), getOutfitColor(0));
    // The packed form has red in the low byte: r 255, g 212, b 191 and a 255 pack to 0xFFBFD4FF.
    EXPECT_EQ(getOutfitColor(1).rgba(), 0xFFBFD4FFu);
}

TEST(OutfitColor, CubeOf216)
{
    expectRgb(Color::fromCube216(215), 255, 255, 255);
    // Index 215 is the white corner of the cube, while index 0 and 216, one past the cube, both
    // give fully transparent black.
    EXPECT_EQ(Color::fromCube216(0), Color(0, 0, 0, 0));
    EXPECT_EQ(Color::fromCube216(216), Color(0, 0, 0, 0));
    // 36 + 6 + 1 is one step on each axis, and one of five steps across 0..255 is 51.
    expectRgb(Color::fromCube216(36 + 6 + 1), 51, 51, 51);
    // The second argument scales the channels: 255 * 0.5 is truncated to 127.
    expectRgb(Color::fromCube216(215, 0.5f), 127, 127, 127);
}

TEST(Outfit, SettersResolveColoursOnlyOnChange)
{
    Outfit outfit;
    outfit.setHead(1);
    EXPECT_EQ(outfit.headColor, getOutfitColor(1));
    outfit.headColor = Color(1, 2, 3);
    // Calling the setter again with the index already stored does not overwrite a colour set by
    // hand.
    outfit.setHead(1);
    EXPECT_EQ(outfit.headColor, Color(1, 2, 3)) << "the same index leaves the colour alone";
    outfit.setFeet(114);
    EXPECT_EQ(outfit.feetColor, getOutfitColor(114));
    // The colour setters leave category at its invalid default.
    EXPECT_EQ(outfit.category, ThingInvalidCategory);
}

TEST(Outfit, SameLookIgnoresTempAndResolvedColours)
{
    Outfit a;
    a.type = 128;
    a.setBody(5);
    Outfit b = a;
    b.temp = true;
    b.bodyColor = Color(9, 9, 9);
    // temp and the resolved colour fields are left out of the comparison, but shaders and addons
    // are part of it.
    EXPECT_TRUE(a.isSameLook(b));
    b.shaders = "outfit_rainbow";
    EXPECT_FALSE(a.isSameLook(b));
    b = a;
    b.addons = 1;
    EXPECT_FALSE(a.isSameLook(b));
}
