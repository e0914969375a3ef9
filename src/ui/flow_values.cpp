/*
 * Maps style words for position, float, clear, justify-items, display and placement to the enums
 * and small codes of flow_values.h. Most parsers lower-case a copy through lowerCased and compare
 * whole words, while parseJustifyItems compares the text exactly as given. parseDisplayType looks
 * the word up in DisplayWords, whose order follows DisplayType, so the index of a match casts
 * straight to the enum.
 */
#include "ui/flow_values.h"

#include <array>
#include <initializer_list>
#include <string>

#include "core/string_utils.h"

namespace {

std::string lowerCased(std::string_view text)
{
    std::string word(text);
    stdext::tolower(word);
    return word;
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words)
{
    for (std::string_view candidate : words) {
        if (word == candidate)
            return true;
    }
    return false;
}

// Index = DisplayType value.
constexpr std::array<std::string_view, 22> DisplayWords = {
    "none", "block", "inline", "inline-block",
    "flex", "inline-flex", "grid", "inline-grid",
    "table", "table-row-group", "table-header-group", "table-footer-group",
    "table-row", "table-cell", "table-column-group", "table-column",
    "table-caption", "list-item", "run-in", "contents",
    "initial", "inherit"};

} // namespace

PositionKind parsePositionKind(std::string_view text)
{
    const std::string word = lowerCased(text);
    if (word == "absolute")
        return PositionKind::Absolute;
    if (word == "relative")
        return PositionKind::Relative;
    return PositionKind::Static;
}

uint8_t parseFloatKind(std::string_view text)
{
    const std::string word = lowerCased(text);
    if (word == "left")
        return 1;
    if (word == "right")
        return 2;
    if (word == "inline-start")
        return 3;
    if (word == "inline-end")
        return 4;
    return 0;
}

uint8_t parseClearKind(std::string_view text)
{
    const std::string word = lowerCased(text);
    if (word == "left")
        return 1;
    if (word == "right")
        return 2;
    if (word == "both")
        return 3;
    if (word == "inline-start")
        return 4;
    if (word == "inline-end")
        return 5;
    return 0;
}

uint8_t parseJustifyItems(std::string_view word)
{
    // Compared as given: "CENTER" or " center" give 0, the normal value.
    if (word == "center")
        return 1;
    if (isOneOf(word, {"left", "flex-start", "start", "inline-start"}))
        return 2;
    if (isOneOf(word, {"right", "flex-end", "end", "inline-end"}))
        return 3;
    return 0;
}

std::optional<DisplayType> parseDisplayType(std::string_view text)
{
    const std::string word = lowerCased(text);
    // Linear scan over the 22 words; the index of the match is the DisplayType value, so "flex" at
    // index 4 gives DisplayType::Flex. A new display must be added to both in the same order.
    for (size_t i = 0; i < DisplayWords.size(); ++i) {
        if (word == DisplayWords[i])
            return static_cast<DisplayType>(i);
    }
    // nullopt, unlike the other parsers' fallbacks, lets a caller tell an unknown display from
    // "none".
    return std::nullopt;
}

int translatePlacement(std::string_view text)
{
    const std::string word = lowerCased(text);
    // An empty or "auto" placement gives 0, no flags, which differs from the fallback for unknown
    // names.
    if (word.empty() || word == "auto")
        return 0;
    if (word == "top-left")
        return 5;
    if (word == "top-right")
        return 6;
    if (word == "bottom-left")
        return 9;
    if (word == "bottom-right")
        return 10;
    // Both word orders are accepted for each edge centre.
    if (isOneOf(word, {"left-center", "center-left"}))
        return 33;
    if (isOneOf(word, {"right-center", "center-right"}))
        return 34;
    if (isOneOf(word, {"top-center", "center-top"}))
        return 20;
    if (isOneOf(word, {"bottom-center", "center-bottom"}))
        return 24;
    if (isOneOf(word, {"center", "middle"}))
        return 48;
    // Any other name, misspellings included, gives the same bits as "top-left".
    return 5;
}
