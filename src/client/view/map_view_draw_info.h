// What a map view tells the things it draws about the frame being prepared: its rectangle on the screen,
// how its content is offset, stretched and scaled onto it, and which squares around the camera it shows.
// A value filled by the map view for each frame and read during its draw preparation.
#pragma once

#include <cstdint>

#include "client/world/position.h"
#include "core/point.h"
#include "core/rect.h"

struct MapViewDrawInfo
{
    // Squares shown around the camera on each side.
    struct AwareRange
    {
        uint8_t left{0};
        uint8_t top{0};
        uint8_t right{0};
        uint8_t bottom{0};
    };

    Rect rect;
    // Subtracted from scaled content positions.
    Point drawOffset;
    float horizontalStretchFactor{1.0f};
    float verticalStretchFactor{1.0f};
    float scaleFactor{1.0f};
    Position cameraPosition;
    AwareRange awareRange;
};
