/*
 * Resolves outfit palette indices to colours and compares outfits. Each setter stores an index and
 * its colour together through setColor. getOutfitColor works the colour out of the index on a grid
 * of 19 hues by 7 rows: column 0 is a grey ramp, and the other columns use an HSV-to-RGB
 * conversion with a saturation and value set for each row.
 */
#include "client/world/outfit.h"

#include <array>

namespace {

constexpr int PaletteHues = 19;
constexpr int PaletteRows = 7;
constexpr int PaletteSize = PaletteHues * PaletteRows;

// Truncates rather than rounds, so 0.8333 becomes 212.
uint8_t channel(float value) { return static_cast<uint8_t>(value * 255.0f); }

void setColor(uint8_t index, uint8_t& stored, Color& color)
{
    if (index == stored)
        return;
    stored = index;
    color = getOutfitColor(index);
}

} // namespace

void Outfit::setHead(uint8_t index) { setColor(index, head, headColor); }
void Outfit::setBody(uint8_t index) { setColor(index, body, bodyColor); }
void Outfit::setLegs(uint8_t index) { setColor(index, legs, legsColor); }
void Outfit::setFeet(uint8_t index) { setColor(index, feet, feetColor); }

bool Outfit::isSameLook(const Outfit& other) const
{
    return category == other.category && type == other.type && auxType == other.auxType && head == other.head &&
        body == other.body && legs == other.legs && feet == other.feet && addons == other.addons &&
        mount == other.mount && familiar == other.familiar && wings == other.wings && auras == other.auras &&
        effects == other.effects && shaders == other.shaders;
}

Color getOutfitColor(int index)
{
    if (index < 0 || index >= PaletteSize)
        index = 0;
    const int column = index % PaletteHues;
    const int row = index / PaletteHues;
    if (column == 0) {
        // The grey falls as the index grows: index 0 gives 1.0 (255), 19 gives 1 - 19/133 = 0.857
        // (218), and 114 gives 0.143 (36).
        const float grey = 1.0f - static_cast<float>(index) / PaletteHues / PaletteRows;
        return Color(channel(grey), channel(grey), channel(grey));
    }
    constexpr std::array<float, PaletteRows> saturation{0.25f, 0.25f, 0.5f, 0.667f, 1.0f, 1.0f, 1.0f};
    constexpr std::array<float, PaletteRows> value{1.0f, 0.75f, 0.75f, 0.75f, 1.0f, 0.75f, 0.5f};
    // Columns 1 to 18 give hues 1/18 to 1. Index 1 is row 0, with s 0.25, v 1 and low 0.75; its
    // hue falls in the first sixth and gives 255, 212, 191.
    const float h = static_cast<float>(column) / 18.0f;
    const float s = saturation[row];
    const float v = value[row];
    const float low = v * (1.0f - s);
    const float span = v - low;
    float red = 0, green = 0, blue = 0;
    if (h < 1.0f / 6.0f) {
        red = v, green = low + span * 6 * h, blue = low;
    } else if (h < 2.0f / 6.0f) {
        red = v - span * (6 * h - 1), green = v, blue = low;
    } else if (h < 3.0f / 6.0f) {
        red = low, green = v, blue = low + span * (6 * h - 2);
    } else if (h < 4.0f / 6.0f) {
        red = low, green = v - span * (6 * h - 3), blue = v;
    } else if (h < 5.0f / 6.0f) {
        red = low + span * (6 * h - 4), green = low, blue = v;
    } else {
        red = v, green = low, blue = v - span * (6 * h - 5);
    }
    return Color(channel(red), channel(green), channel(blue));
}
