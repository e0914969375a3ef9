// The table layout of widgets built from HTML: cells are placed in rows and columns with their spans,
// columns and rows take the sizes the cells ask for, and the table, its rows, groups and captions are sized to
// them. A second pass fits the columns to fixed, percentage and content widths. Sizes only: the flow layout
// anchors the parts. Nothing is kept between runs.
//
// Threads: the logic thread only; the size update of the relayout queue calls both passes.
#pragma once

#include "ui/ui_declarations.h"

// Does nothing for a widget whose display is not "table".
void layoutHtmlTable(const UIWidgetPtr& table);
void computeAndApplyTableColumns(const UIWidgetPtr& table);
// The most "table-cell" children of one row of the table (rows directly in it or in its row groups).
int countTableColumns(const UIWidgetPtr& table);
// The width the widget's content needs: px widths, or the widest child plus paddings, with margins.
int computeIntrinsicWidth(const UIWidgetPtr& widget, int depth);

// computeIntrinsicWidth looks no deeper.
inline constexpr int MaxIntrinsicWidthDepth = 32;
