/*
 * Turns the style words of flex and flow keys into the enums of flex_values.h, and also reads
 * flex-basis and gap texts and classifies displays. Each keyword parser lower-cases a copy through
 * lowered and compares whole words, testing aliases through isAnyOf. A word it does not know falls
 * through to its final return. parseFlexBasis reads its numbers through readLeadingFloat. Nothing
 * is kept between calls; each call works on its own copy.
 */
#include "ui/flex_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>
#include <string>

#include "core/string_utils.h"

namespace {

std::string lowered(std::string_view text)
{
    std::string word(text);
    stdext::tolower(word);
    return word;
}

// Compares exactly against each candidate in order; an empty list gives false.
bool isAnyOf(const std::string& word, std::initializer_list<std::string_view> words)
{
    for (std::string_view candidate : words) {
        if (word == candidate)
            return true;
    }
    return false;
}

} // namespace

float readLeadingFloat(std::string_view text, bool* whole)
{
    float value = 0.0f;
    const char* end = text.data() + text.size();
    // std::from_chars ignores the locale and skips no leading spaces; result.ptr marks where the
    // number ended, so "12.5px" reads 12.5 and stops at 'p'.
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    // "inf" and "nan" are words here, not numbers: they would poison every share of free space.
    const bool read = result.ec == std::errc() && result.ptr != text.data() && std::isfinite(value);
    // `whole` is optional; it is true only when a finite number used every character, so "12" sets
    // it and "12a" or "" do not.
    if (whole)
        *whole = read && result.ptr == end;
    return read ? value : 0.0f;
}

FlexDirection parseFlexDirection(std::string_view text)
{
    const std::string word = lowered(text);
    if (word == "row-reverse")
        return FlexDirection::RowReverse;
    if (word == "column")
        return FlexDirection::Column;
    if (word == "column-reverse")
        return FlexDirection::ColumnReverse;
    return FlexDirection::Row;
}

FlexWrap parseFlexWrap(std::string_view text)
{
    const std::string word = lowered(text);
    if (word == "wrap")
        return FlexWrap::Wrap;
    if (word == "wrap-reverse")
        return FlexWrap::WrapReverse;
    return FlexWrap::NoWrap;
}

JustifyContent parseJustifyContent(std::string_view text)
{
    const std::string word = lowered(text);
    // Aliases from other alignment vocabularies map to the same value; words not listed, "start"
    // included, fall to FlexStart.
    if (isAnyOf(word, {"flex-end", "end", "right"}))
        return JustifyContent::FlexEnd;
    if (word == "center")
        return JustifyContent::Center;
    if (word == "space-between")
        return JustifyContent::SpaceBetween;
    if (word == "space-around")
        return JustifyContent::SpaceAround;
    if (word == "space-evenly")
        return JustifyContent::SpaceEvenly;
    return JustifyContent::FlexStart;
}

AlignItems parseAlignItems(std::string_view text)
{
    const std::string word = lowered(text);
    if (isAnyOf(word, {"flex-start", "start", "top"}))
        return AlignItems::FlexStart;
    if (isAnyOf(word, {"flex-end", "end", "bottom"}))
        return AlignItems::FlexEnd;
    if (word == "center")
        return AlignItems::Center;
    if (word == "baseline")
        return AlignItems::Baseline;
    // Stretch is the fallback, so "stretch" itself and every unknown word end here.
    return AlignItems::Stretch;
}

AlignContent parseAlignContent(std::string_view text)
{
    const std::string word = lowered(text);
    if (isAnyOf(word, {"flex-start", "start", "top"}))
        return AlignContent::FlexStart;
    if (isAnyOf(word, {"flex-end", "end", "bottom"}))
        return AlignContent::FlexEnd;
    if (word == "center")
        return AlignContent::Center;
    if (word == "space-between")
        return AlignContent::SpaceBetween;
    if (word == "space-around")
        return AlignContent::SpaceAround;
    if (word == "space-evenly")
        return AlignContent::SpaceEvenly;
    return AlignContent::Stretch;
}

AlignSelf parseAlignSelf(std::string_view text)
{
    const std::string word = lowered(text);
    // "auto" is tested first because it differs from Stretch, which is the fallback.
    if (word == "auto")
        return AlignSelf::Auto;
    if (isAnyOf(word, {"flex-start", "start", "top"}))
        return AlignSelf::FlexStart;
    if (isAnyOf(word, {"flex-end", "end", "bottom"}))
        return AlignSelf::FlexEnd;
    if (word == "center")
        return AlignSelf::Center;
    if (word == "baseline")
        return AlignSelf::Baseline;
    return AlignSelf::Stretch;
}

FlexBasis parseFlexBasis(std::string_view text)
{
    std::string word(text);
    stdext::trim(word);
    stdext::tolower(word);
    // "auto" returns a default FlexBasis: kind Auto, value 0.
    if (word == "auto")
        return {};
    if (word == "content")
        return {FlexBasis::Content, 0.0f};
    const std::string_view view = word;
    // The suffix is cut before reading, so "50%" gives Percent 50, and "abc%" reads no number and
    // gives Percent 0.
    if (view.ends_with('%'))
        return {FlexBasis::Percent, readLeadingFloat(view.substr(0, view.size() - 1))};
    if (view.ends_with("px"))
        return {FlexBasis::Pixels, readLeadingFloat(view.substr(0, view.size() - 2))};
    // A bare number counts as pixels only when it fills the whole text: "30" gives Pixels 30,
    // while "30em" or "wide" fall back to auto.
    bool whole = false;
    const float value = readLeadingFloat(view, &whole);
    if (whole)
        return {FlexBasis::Pixels, value};
    return {};
}

int32_t parseGapLength(std::string_view text)
{
    std::string word(text);
    stdext::trim(word);
    // Only "normal" is matched ignoring case; the text is trimmed but not lower-cased, so "12PX"
    // keeps its suffix.
    if (word.empty() || stdext::equalsIgnoringCase(word, "normal"))
        return 0;
    std::string_view number = word;
    // The suffix is cut only when something precedes it: "12px" becomes "12", and a bare "px" is
    // passed on as it is.
    if (number.size() > 2 && number.ends_with("px"))
        number.remove_suffix(2);
    const int64_t value = stdext::parseRoundedInt(number);
    // Gaps clamp to int's full range, not to MaxCssPixels: 5000000000 gives INT_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

bool isBlockLevel(DisplayType display)
{
    // Table cells, columns and column groups, the inline kinds, none, run-in, contents, initial
    // and inherit all give false.
    switch (display) {
    case DisplayType::Block:
    case DisplayType::Flex:
    case DisplayType::Grid:
    case DisplayType::Table:
    case DisplayType::TableRowGroup:
    case DisplayType::TableHeaderGroup:
    case DisplayType::TableFooterGroup:
    case DisplayType::TableRow:
    case DisplayType::TableCaption:
    case DisplayType::ListItem: return true;
    default: return false;
    }
}

bool isFullWidthDisplay(DisplayType display)
{
    // A subset of isBlockLevel: tables, table parts and captions start a line but are not counted
    // here.
    return display == DisplayType::Block || display == DisplayType::Flex || display == DisplayType::Grid ||
           display == DisplayType::ListItem;
}
