// A CSS length as a widget stores its width and height: the unit and number written, and the pixel size
// it resolved to. Plain value; belongs to its widget's thread.
#pragma once

#include <cstdint>
#include <string_view>

enum class CssUnit : uint8_t
{
    Auto = 0,
    FitContent = 1,
    Px = 2,
    Em = 3,
    Percent = 4
};

struct CssLength
{
    CssUnit unit = CssUnit::Px;
    int32_t number = 0;
    // Resolved size in pixels; -1 while there is none.
    int32_t computed = -1;
    // Relayout generation of the last resolution; 0 forces a new one.
    uint32_t stamp = 0;
    bool needsResolve = false;
};

// The unit of a trimmed, lower-cased CSS length text, and its number with the unit cut off (rounded).
struct ParsedCssLength
{
    CssUnit unit = CssUnit::Px;
    int32_t number = 0;
};
ParsedCssLength parseCssDimension(std::string_view text);

// The unit of a CSS length text compared exactly (no trimming, no case folding): "auto", "fit-content",
// a "px", "em" or '%' suffix; anything else, a bare number included, is px.
CssUnit parseCssLengthUnit(std::string_view text);
// The rounded number of a CSS length text with a trailing "px", "em" or '%' cut off ("auto" gives 0).
int32_t parseCssLengthNumber(std::string_view text);
