// A CSS length as a widget stores its width and height: the unit and number written, and the pixel size
// it resolved to. Plain value; belongs to its widget's thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/point.h"
#include "core/rect.h"
#include "core/size.h"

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
    // The number written; for a fixed width or height (px, em) of an HTML widget, plus its paddings on that
    // axis: the size its rectangle gets.
    int32_t number = 0;
    // Resolved size in pixels; -1 while there is none. A fixed width or height keeps the number written.
    int32_t computed = -1;
    // Relayout generation of the last resolution; 0 forces a new one.
    uint32_t stamp = 0;
    bool needsResolve = false;
};

// The largest pixel length a style may set, either way: sizes, size limits, margins, paddings, borders and
// the numbers of CSS lengths. About a thousand screens, and small enough that a layout's sums of a few of
// them stay inside int. Larger values are clamped to it.
inline constexpr int32_t MaxCssPixels = 1 << 20;

int32_t clampCssPixels(int64_t value);
Size clampCssPixels(const Size& size);
Point clampCssPixels(const Point& point);
// Its position and size, each clamped.
Rect clampCssPixels(const Rect& rect);
// A widget's placed rectangle: its corner is a position, which a layout may put anywhere in int's range, so only
// its size is clamped.
Rect clampCssSize(const Rect& rect);
// The rounded number of a length text (any unit suffix ignored), clamped.
int32_t parseCssPixels(std::string_view text);

// The unit of a trimmed, lower-cased CSS length text, and its number with the unit cut off (rounded,
// clamped).
struct ParsedCssLength
{
    CssUnit unit = CssUnit::Px;
    int32_t number = 0;
};
ParsedCssLength parseCssDimension(std::string_view text);

// The unit of a CSS length text compared exactly (no trimming, no case folding): "auto", "fit-content",
// a "px", "em" or '%' suffix; anything else, a bare number included, is px.
CssUnit parseCssLengthUnit(std::string_view text);
// The rounded number of a CSS length text with a trailing "px", "em" or '%' cut off ("auto" gives 0),
// clamped.
int32_t parseCssLengthNumber(std::string_view text);
