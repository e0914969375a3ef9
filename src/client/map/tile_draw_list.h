// The draws of a tile's plain items (still sprites without overlay, shader, colour alpha or attachments), as
// the map pass adds them, kept to be added again while nothing they were made from changes: the tile's
// stack (the tile drops the list), how any item shows (the map's item look generation), the thing types
// (the catalogue's generation), the sprite size and the highest elevation. Each draw also checks that its
// type still shows the texture it names. Owned by the tile; made and read by the thread preparing the map.
#pragma once

#include <array>
#include <cstdint>

#include "client/things/thing_type.h"
#include "core/color.h"

struct TileDrawList
{
    // A stack of more plain items is drawn thing by thing.
    static constexpr size_t MaxEntries = 6;

    struct Entry
    {
        ThingType* type;
        ThingType::PlainDraw draw;
        Color color;
        uint8_t order;
    };

    // What the list was made under; it holds while all of them are as they are now.
    struct Key
    {
        uint32_t itemLookGeneration{0};
        uint32_t thingsGeneration{0};
        int spriteSize{0};
        int maxElevation{0};

        bool operator==(const Key&) const = default;
    };

    Key key;
    // Made from the tile's stack as it is (false: made again before use).
    bool current{false};
    // Every thing the item walks draw is a plain item: the entries are the walks' draws. Otherwise the tile is
    // drawn thing by thing until something changes.
    bool plain{false};
    uint8_t count{0};
    std::array<Entry, MaxEntries> entries;
};
