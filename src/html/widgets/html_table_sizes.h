// The size readings the two table passes share. Logic thread only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ui/css_length.h"
#include "ui/flex_values.h"
#include "ui/ui_declarations.h"

inline bool isAutomaticUnit(CssUnit unit) { return unit == CssUnit::Auto || unit == CssUnit::FitContent; }

inline bool isTableRowGroupDisplay(DisplayType display)
{
    return display == DisplayType::TableRowGroup || display == DisplayType::TableHeaderGroup ||
           display == DisplayType::TableFooterGroup;
}

// "table" and every part of a table from "table-row-group" to "table-caption".
inline bool isTablePartOrTable(DisplayType display)
{
    return display >= DisplayType::Table && display <= DisplayType::TableCaption;
}

// Sums of many columns stay inside the pixel range a style may set.
inline int clampTableSize(int64_t size) { return static_cast<int>(std::clamp<int64_t>(size, 0, MaxCssPixels)); }

// The widget's width or height, or its resolved one when the rectangle has none.
int sizeOrResolved(const UIWidget& widget, bool isWidth);
// The height of a cell's in-flow content laid out in lines; the cell's own height without any.
int cellContentHeight(const UIWidget& cell);
