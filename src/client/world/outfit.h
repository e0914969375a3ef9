// How a creature looks: the thing type that draws it, its four palette colours with their resolved
// colours, its addons and the extra looks of newer servers. A plain value copied by creatures, widgets
// and the protocol; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "client/things/thing_type_values.h"
#include "core/color.h"

class Outfit
{
public:
    // Nothing when the index is the stored one; else the index and its palette colour.
    void setHead(uint8_t head);
    void setBody(uint8_t body);
    void setLegs(uint8_t legs);
    void setFeet(uint8_t feet);

    uint8_t getHead() const { return head; }
    uint8_t getBody() const { return body; }
    uint8_t getLegs() const { return legs; }
    uint8_t getFeet() const { return feet; }

    // Same look: every field but `temp` and the resolved colours.
    bool isSameLook(const Outfit& other) const;

    ThingCategory category{ThingInvalidCategory};
    bool temp{false};
    uint16_t type{0};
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
    uint8_t addons{0};
    Color headColor{Color::white};
    Color bodyColor{Color::white};
    Color legsColor{Color::white};
    Color feetColor{Color::white};
};

// The 133-colour outfit palette; indices of 133 and more count as 0 (white).
Color getOutfitColor(int index);
