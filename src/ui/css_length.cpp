/*
 * Clamps pixel lengths to ±MaxCssPixels, either as one value or as each part of a size, point or
 * rect. It also reads CSS length texts into a unit and a rounded number. Every parser rounds
 * through stdext::parseRoundedInt in 64 bits and clamps afterwards, so an overlong number in a
 * style lands on the limit instead of wrapping.
 */
#include "ui/css_length.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/string_utils.h"

int32_t clampCssPixels(int64_t value)
{
    // Clamping in 64 bits before narrowing keeps the cast exact: 3000000 gives 1048576 and
    // -3000000 gives -1048576.
    return static_cast<int32_t>(std::clamp<int64_t>(value, -MaxCssPixels, MaxCssPixels));
}

Size clampCssPixels(const Size& size) { return {clampCssPixels(size.width()), clampCssPixels(size.height())}; }

Point clampCssPixels(const Point& point) { return {clampCssPixels(point.x), clampCssPixels(point.y)}; }

// A rect's size saturates at int's ends, inside which the clamp falls: a rect spanning more than int holds
// clamps as its exact size would.
Rect clampCssPixels(const Rect& rect) { return {clampCssPixels(rect.topLeft()), clampCssPixels(rect.size())}; }

// The corner passes through untouched, so a rect at x 5000000 keeps that x while a width of
// 5000000 becomes 1048576.
Rect clampCssSize(const Rect& rect) { return {rect.topLeft(), clampCssPixels(rect.size())}; }

int32_t parseCssPixels(std::string_view text) { return clampCssPixels(stdext::parseRoundedInt(text)); }

ParsedCssLength parseCssDimension(std::string_view text)
{
    // Works on a trimmed, lower-cased copy so that " 50% " and "2EM" match the suffixes; `number`
    // views this copy, which outlives it.
    std::string value(text);
    stdext::trim(value);
    stdext::tolower(value);
    ParsedCssLength result;
    std::string_view number = value;
    if (value == "auto") {
        result.unit = CssUnit::Auto;
    } else if (value == "fit-content") {
        result.unit = CssUnit::FitContent;
    } else if (value.ends_with("em")) {
        result.unit = CssUnit::Em;
        number.remove_suffix(2);
    } else if (value.ends_with('%')) {
        result.unit = CssUnit::Percent;
        number.remove_suffix(1);
    } else if (value.ends_with("px")) {
        number.remove_suffix(2);
    }
    // Keyword units carry no number, so "auto" and "fit-content" keep number 0.
    if (result.unit != CssUnit::Auto && result.unit != CssUnit::FitContent)
        result.number = clampCssPixels(stdext::parseRoundedInt(number));
    return result;
}

CssUnit parseCssLengthUnit(std::string_view text)
{
    if (text == "auto")
        return CssUnit::Auto;
    if (text == "fit-content")
        return CssUnit::FitContent;
    if (text.size() >= 2 && text.ends_with("px"))
        return CssUnit::Px;
    if (text.size() >= 2 && text.ends_with("em"))
        return CssUnit::Em;
    if (text.ends_with('%'))
        return CssUnit::Percent;
    return CssUnit::Px;
}

int32_t parseCssLengthNumber(std::string_view text)
{
    if (text.ends_with("px") || text.ends_with("em"))
        text.remove_suffix(2);
    else if (text.ends_with('%'))
        text.remove_suffix(1);
    return clampCssPixels(stdext::parseRoundedInt(text));
}
