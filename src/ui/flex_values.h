// The values a widget keeps for the flex layout and the document flow, and the parsers that turn the words
// of their style keys into them. Plain values; stateless functions that any thread may call.
#pragma once

#include <cstdint>
#include <string_view>

// The CSS display of a widget. Flex and inline-flex make it a flex container.
enum class DisplayType : uint8_t
{
    None = 0,
    Block = 1,
    Inline = 2,
    InlineBlock = 3,
    Flex = 4,
    InlineFlex = 5,
    Grid = 6,
    InlineGrid = 7,
    Table = 8,
    TableRowGroup = 9,
    TableHeaderGroup = 10,
    TableFooterGroup = 11,
    TableRow = 12,
    TableCell = 13,
    TableColumnGroup = 14,
    TableColumn = 15,
    TableCaption = 16,
    ListItem = 17,
    RunIn = 18,
    Contents = 19,
    Initial = 20,
    Inherit = 21
};

inline bool isFlexDisplay(DisplayType display)
{
    return display == DisplayType::Flex || display == DisplayType::InlineFlex;
}

// The parts inside a table: row groups, rows, cells, columns and the caption.
inline bool isTableInnerDisplay(DisplayType display)
{
    return display >= DisplayType::TableRowGroup && display <= DisplayType::TableCaption;
}

// Displays that start a line of their own in the flow.
bool isBlockLevel(DisplayType display);
// Block-level displays whose automatic width fills the container: block, flex, grid and list-item.
bool isFullWidthDisplay(DisplayType display);

enum class PositionKind : uint8_t
{
    Static = 0,
    Absolute = 1,
    Relative = 2
};

enum class FlexDirection : uint8_t
{
    Row = 0,
    RowReverse = 1,
    Column = 2,
    ColumnReverse = 3
};

inline bool isColumnDirection(FlexDirection direction)
{
    return direction == FlexDirection::Column || direction == FlexDirection::ColumnReverse;
}

enum class FlexWrap : uint8_t
{
    NoWrap = 0,
    Wrap = 1,
    WrapReverse = 2
};

enum class JustifyContent : uint8_t
{
    FlexStart = 0,
    FlexEnd = 1,
    Center = 2,
    SpaceBetween = 3,
    SpaceAround = 4,
    SpaceEvenly = 5
};

enum class AlignItems : uint8_t
{
    Stretch = 0,
    FlexStart = 1,
    FlexEnd = 2,
    Center = 3,
    Baseline = 4
};

enum class AlignContent : uint8_t
{
    Stretch = 0,
    FlexStart = 1,
    FlexEnd = 2,
    Center = 3,
    SpaceBetween = 4,
    SpaceAround = 5,
    SpaceEvenly = 6
};

enum class AlignSelf : uint8_t
{
    Auto = 0,
    Stretch = 1,
    FlexStart = 2,
    FlexEnd = 3,
    Center = 4,
    Baseline = 5
};

struct FlexBasis
{
    enum Kind : uint8_t
    {
        Auto = 0,
        Pixels = 1,
        Percent = 2,
        Content = 3
    };
    Kind kind = Auto;
    float value = 0.0f;

    bool operator==(const FlexBasis&) const = default;
};

// Each lower-cases a copy and compares whole words; an unknown word gives the table's fallback. Only
// parseFlexBasis and parseGapLength trim.
FlexDirection parseFlexDirection(std::string_view text);
FlexWrap parseFlexWrap(std::string_view text);
JustifyContent parseJustifyContent(std::string_view text);
AlignItems parseAlignItems(std::string_view text);
AlignContent parseAlignContent(std::string_view text);
AlignSelf parseAlignSelf(std::string_view text);
FlexBasis parseFlexBasis(std::string_view text);
// Pixels of a gap: "normal" and the empty text give 0, "12px" 12, anything else its rounded number.
int32_t parseGapLength(std::string_view text);

// The number a text begins with (0 when it begins with none); `whole` tells whether it used the whole text.
float readLeadingFloat(std::string_view text, bool* whole = nullptr);
