// How a creature looks: the thing type that draws it, four colour indices of the outfit palette with their
// resolved colours, its addons and the extra looks of newer servers. A plain value copied freely; any thread
// may use its own copies.
#pragma once

#include <cstdint>
#include <string>

#include "core/color.h"

// The outfit palette: 19 hues in 7 rows of saturation and value (133 colours); indices from 133 read as 0.
Color getOutfitColor(int index);

class Outfit
{
public:
    // Each setter stores the index and resolves its colour, unless the index is already the stored one.
    void setHead(uint8_t index);
    void setBody(uint8_t index);
    void setLegs(uint8_t index);
    void setFeet(uint8_t index);

    uint8_t getHead() const { return head; }
    uint8_t getBody() const { return body; }
    uint8_t getLegs() const { return legs; }
    uint8_t getFeet() const { return feet; }

    // The same look: everything but `temp` and the resolved colours.
    bool isSameLook(const Outfit& other) const;

    // A ThingCategory; 4 when the outfit names no category.
    uint8_t category{4};
    // Set by an attached effect that transforms its owner.
    bool temp{false};
    // The creature thing type.
    uint16_t type{0};
    // The thing type for the other categories (an item, an effect).
    uint16_t auxType{0};
    uint16_t mount{0};
    uint16_t familiar{0};
    uint16_t wings{0};
    uint16_t auras{0};
    uint16_t effects{0};
    std::string shaders;
    uint8_t head{0};
    uint8_t body{0};
    uint8_t legs{0};
    uint8_t feet{0};
    // Bit n set: addon n + 1 worn.
    uint8_t addons{0};
    Color headColor;
    Color bodyColor;
    Color legsColor;
    Color feetColor;
};
