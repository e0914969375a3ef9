#include "client/world/outfit.h"

#include <cmath>

namespace {

constexpr int PaletteHues = 19;
constexpr int PaletteRows = 7;
constexpr int PaletteSize = PaletteHues * PaletteRows;

// Saturation and value of each palette row.
constexpr float RowSaturation[PaletteRows] = {0.25f, 0.25f, 0.5f, 0.667f, 1.0f, 1.0f, 1.0f};
constexpr float RowValue[PaletteRows] = {1.0f, 0.75f, 0.75f, 0.75f, 1.0f, 0.75f, 0.5f};

uint8_t toByte(float channel)
{
    return static_cast<uint8_t>(channel * 255);
}

void setColor(uint8_t& stored, Color& color, uint8_t index)
{
    if (stored == index)
        return;
    stored = index;
    color = getOutfitColor(index);
}

} // namespace

Color getOutfitColor(int index)
{
    if (index >= PaletteSize || index < 0)
        index = 0;
    const int column = index % PaletteHues;
    const int row = index / PaletteHues;
    if (column == 0) {
        const uint8_t grey = toByte(1.0f - static_cast<float>(index) / PaletteHues / PaletteRows);
        return Color(grey, grey, grey);
    }

    const float h = static_cast<float>(column) / 18.0f;
    const float s = RowSaturation[row];
    const float v = RowValue[row];
    const float low = v * (1 - s);
    const float span = v - low;
    float red = 0;
    float green = 0;
    float blue = 0;
    if (h < 1.0f / 6) {
        red = v, green = low + span * 6 * h, blue = low;
    } else if (h < 2.0f / 6) {
        red = v - span * (6 * h - 1), green = v, blue = low;
    } else if (h < 3.0f / 6) {
        red = low, green = v, blue = low + span * (6 * h - 2);
    } else if (h < 4.0f / 6) {
        red = low, green = v - span * (6 * h - 3), blue = v;
    } else if (h < 5.0f / 6) {
        red = low + span * (6 * h - 4), green = low, blue = v;
    } else {
        red = v, green = low, blue = v - span * (6 * h - 5);
    }
    return Color(toByte(red), toByte(green), toByte(blue));
}

void Outfit::setHead(uint8_t index)
{
    setColor(head, headColor, index);
}

void Outfit::setBody(uint8_t index)
{
    setColor(body, bodyColor, index);
}

void Outfit::setLegs(uint8_t index)
{
    setColor(legs, legsColor, index);
}

void Outfit::setFeet(uint8_t index)
{
    setColor(feet, feetColor, index);
}

bool Outfit::isSameLook(const Outfit& other) const
{
    return category == other.category && type == other.type && auxType == other.auxType && head == other.head &&
           body == other.body && legs == other.legs && feet == other.feet && addons == other.addons &&
           mount == other.mount && familiar == other.familiar && wings == other.wings && auras == other.auras &&
           effects == other.effects && shaders == other.shaders;
}
