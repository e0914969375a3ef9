// Writes LZMA sprite sheets: a 384 x 384 BMP of equal cells, one per sprite id from the sprite rule,
// compressed as raw LZMA1 behind the sheet header, with or without the end-of-stream marker.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

struct SheetSpec
{
    std::string file;
    int firstId;
    int lastId;
    // The cell size; a layout outside 0 to 35 cuts 32 x 32 cells.
    int layout;
    bool endMarker;
    // Zero bytes before the header.
    int padding;
};

// The cell size of a layout: (width, height).
std::pair<int, int> sheetCellSize(int layout);

std::string writeSheet(const SheetSpec& sheet);

// The sheets every generated folder holds, in catalog order.
std::vector<SheetSpec> sheetSpecs();
