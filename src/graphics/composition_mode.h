// How a draw's colours combine with what is already there; each mode is one GL blend function (the painter
// applies it). Particle files name the first three "normal", "multiply" and "addition".
#pragma once

#include <cstdint>

enum class CompositionMode : uint8_t
{
    Normal = 0,       // source over, alpha added up
    Multiply = 1,
    Addition = 2,
    Replace = 3,      // the source as it is
    DestBlending = 4, // drawn behind what is there
    Light = 5,        // the destination scaled by the source colour
};
