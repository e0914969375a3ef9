// The document-flow values a widget keeps besides its flex values (overflow, float, clear, justify items,
// placement) and the parsers that turn style words into them. Stateless functions that any thread may call.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/flex_values.h"

enum class OverflowType : uint8_t
{
    Visible = 0,
    Hidden = 1,
    Scroll = 2,
    Auto = 3,
    Clip = 4
};

// Each takes the text as written and lower-cases a copy; unknown words give 0.
PositionKind parsePositionKind(std::string_view text);
// 0 none, 1 left, 2 right, 3 inline-start, 4 inline-end.
uint8_t parseFloatKind(std::string_view text);
// 0 none, 1 left, 2 right, 3 both, 4 inline-start, 5 inline-end.
uint8_t parseClearKind(std::string_view text);
// Compared as written: 0 normal, 1 centre, 2 start, 3 end.
uint8_t parseJustifyItems(std::string_view text);
// The display of a lower-cased copy of the word (not trimmed); nothing for a word outside the table.
std::optional<DisplayType> parseDisplayType(std::string_view text);
// Fw::AlignmentFlag bits of a placement name (lower-cased, not trimmed); unknown names give top-left.
int translatePlacement(std::string_view text);

// Inline, inline-block, inline-flex and inline-grid.
inline bool isInlineLevelDisplay(DisplayType display)
{
    return display == DisplayType::Inline || display == DisplayType::InlineBlock ||
           display == DisplayType::InlineFlex || display == DisplayType::InlineGrid;
}
