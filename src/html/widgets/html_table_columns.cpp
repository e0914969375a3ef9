// The second table pass: one column per cell (spans not looked at), fitted to px widths, percentages of the
// table and the widest content, the rest shared evenly, everything scaled down when it exceeds the table.
#include <algorithm>
#include <numeric>
#include <vector>

#include "html/widgets/html_table_layout.h"
#include "html/widgets/html_table_sizes.h"
#include "ui/ui_widget.h"

namespace {

// The rows in measuring order: each child row of the table, and the rows of each child row group, in order.
std::vector<UIWidgetPtr> rowsInOrder(const UIWidgetPtr& table)
{
    // Rows directly in the table and rows inside a row group keep document order together, with a
    // group's rows taking the group's place. Groups inside groups are not looked into, and
    // captions and other children are skipped.
    std::vector<UIWidgetPtr> rows;
    for (const UIWidgetPtr& child : table->getChildren()) {
        if (isTableRowGroupDisplay(child->getDisplay())) {
            for (const UIWidgetPtr& row : child->getChildren()) {
                if (row->getDisplay() == DisplayType::TableRow)
                    rows.push_back(row);
            }
        } else if (child->getDisplay() == DisplayType::TableRow) {
            rows.push_back(child);
        }
    }
    return rows;
}

// Collects the row's "table-cell" children in order and stops once `count` are held, so a row with
// more cells than columns contributes only its first `count`. Children that are not cells neither
// count nor stop the walk.
std::vector<UIWidgetPtr> cellsOf(const UIWidgetPtr& row, size_t count)
{
    std::vector<UIWidgetPtr> cells;
    for (const UIWidgetPtr& child : row->getChildren()) {
        if (cells.size() == count)
            break;
        if (child->getDisplay() == DisplayType::TableCell)
            cells.push_back(child);
    }
    return cells;
}

} // namespace

// Example: rows holding 2, 4 and 3 cells give 4. A table without rows gives 0, which makes
// computeAndApplyTableColumns return before touching any cell.
int countTableColumns(const UIWidgetPtr& table)
{
    size_t count = 0;
    for (const UIWidgetPtr& row : rowsInOrder(table)) {
        const auto children = row->getChildren();
        count = std::max(count, static_cast<size_t>(std::count_if(children.begin(), children.end(), [](const UIWidgetPtr& c) {
                             return c->getDisplay() == DisplayType::TableCell;
                         })));
    }
    return static_cast<int>(count);
}

// Null widgets, widgets that are not explicitly visible, and anything deeper than
// MaxIntrinsicWidthDepth count 0. A px width ends the descent. Otherwise the widest child is
// taken, and if it is positive, the own paddings and margins are added to it. Example: a px 100
// child with margins 5 and 5 gives 110, and its parent with paddings 4 and 4 gives 118. A widget
// whose children all measure 0 gives 0, even with paddings.
int computeIntrinsicWidth(const UIWidgetPtr& widget, int depth)
{
    if (!widget || depth > MaxIntrinsicWidthDepth || !widget->isExplicitlyVisible())
        return 0;
    // Negative margins count as 0 so they never shrink the measure. The sum is taken in 64 bits so
    // clampTableSize sees it before any overflow.
    const int64_t margins = int64_t{std::max(0, widget->getMarginRight())} + std::max(0, widget->getMarginLeft());
    const CssLength& width = widget->getWidthDimension();
    if (width.unit == CssUnit::Px)
        return clampTableSize(margins + (width.number > 0 ? width.number : 0));
    if (!widget->hasChildren())
        return 0;
    int widest = 0;
    for (const UIWidgetPtr& child : widget->getChildren())
        widest = std::max(widest, computeIntrinsicWidth(child, depth + 1));
    if (widest <= 0)
        return 0;
    return clampTableSize(int64_t{widget->getPaddingLeft()} + widget->getPaddingRight() + widest + margins);
}

void computeAndApplyTableColumns(const UIWidgetPtr& table)
{
    if (!table)
        return;
    // A negative inner width, where paddings exceed the rectangle, leaves every cell as it is.
    const int inner = table->getWidth() - table->getPaddingLeft() - table->getPaddingRight();
    if (inner < 0)
        return;
    const auto count = static_cast<size_t>(countTableColumns(table));
    if (count == 0)
        return;
    const std::vector<UIWidgetPtr> rows = rowsInOrder(table);

    // Per column: fixed is the largest positive px width of its cells (-1 for none), percent is
    // the largest percentage, and minimum is the widest content plus paddings of cells with
    // neither. In final, 0 marks a column not yet given a width.
    std::vector<int> fixed(count, -1);
    std::vector<int> percent(count, 0);
    std::vector<int> minimum(count, 0);
    std::vector<int> final(count, 0);
    for (const UIWidgetPtr& row : rows) {
        const std::vector<UIWidgetPtr> cells = cellsOf(row, count);
        for (size_t k = 0; k < cells.size(); ++k) {
            const UIWidget& cell = *cells[k];
            const CssLength& width = cell.getWidthDimension();
            const int paddings = cell.getPaddingLeft() + cell.getPaddingRight();
            // Within one cell, px beats percent and percent beats content, but different rows may
            // put different kinds into one column.
            if (width.unit == CssUnit::Px && width.number > 0) {
                // A fixed width already counts the cell's paddings.
                fixed[k] = std::max(fixed[k], clampTableSize(width.number));
            } else if (width.unit == CssUnit::Percent && width.number > 0) {
                percent[k] = std::max(percent[k], width.number);
            } else if (cell.hasChildren()) {
                int widest = 0;
                for (const UIWidgetPtr& child : cell.getChildren())
                    widest = std::max(widest, computeIntrinsicWidth(child, 0));
                if (widest >= 1)
                    minimum[k] = std::max(minimum[k], clampTableSize(int64_t{widest} + paddings));
            }
        }
    }

    // left is the inner width not yet handed out. It goes negative when fixed and percentage
    // columns together exceed the table.
    int64_t left = inner;
    for (size_t k = 0; k < count; ++k) {
        if (fixed[k] >= 0) {
            final[k] = fixed[k];
            left -= final[k];
        }
    }
    // Percentages apply only to columns without a fixed width. Example: inner 400 and 25% give
    // 100.
    for (size_t k = 0; k < count; ++k) {
        if (percent[k] > 0 && final[k] == 0) {
            // 32-bit arithmetic with a truncating division, as the sizes of the first pass.
            final[k] = static_cast<int>(std::max<int64_t>(0, int64_t{inner} * percent[k] / 100));
            left -= final[k];
        }
    }
    // Each round divides left evenly among the open columns. Any open column whose content minimum
    // exceeds that share takes its minimum, which lowers left for the next round. Example: inner
    // 300 and three open columns with minimums 150, 0 and 0 give a share of 100, so column 0 takes
    // 150. The next share is 75, nothing changes, and the loop ends.
    while (true) {
        const auto open = static_cast<int64_t>(std::count(final.begin(), final.end(), 0));
        if (open == 0)
            break;
        const int64_t share = left / open;
        bool changed = false;
        for (size_t k = 0; k < count; ++k) {
            if (final[k] == 0 && minimum[k] > std::max<int64_t>(0, share)) {
                final[k] = minimum[k];
                left -= minimum[k];
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    // Columns still open split left evenly, and the first `rest` of them get one pixel more.
    // Example: left 10 over 3 columns gives 4, 3, 3. With left at zero or below they stay 0.
    if (const auto open = static_cast<int64_t>(std::count(final.begin(), final.end(), 0)); open > 0) {
        const int64_t each = std::max<int64_t>(0, left / open);
        int64_t rest = std::max<int64_t>(0, left - each * open);
        for (size_t k = 0; k < count; ++k) {
            if (final[k] != 0)
                continue;
            final[k] = clampTableSize(each + (rest > 0 ? 1 : 0));
            if (rest > 0)
                --rest;
        }
    }
    // When the columns exceed the table, each is scaled by inner/total and kept at least 1. Single
    // pixels are then added or taken from the front to reach inner, one per column at most. Taking
    // skips 1-pixel columns, so the sum can stay above inner. Example: inner 300 and widths 200,
    // 200 give 150, 150.
    const int64_t total = std::accumulate(final.begin(), final.end(), int64_t{0});
    if (total > inner && total > 0) {
        for (int& width : final)
            width = std::max(1, static_cast<int>(static_cast<double>(inner) / static_cast<double>(total) * width));
        int64_t rest = inner - std::accumulate(final.begin(), final.end(), int64_t{0});
        for (size_t k = 0; k < count && rest > 0; ++k, --rest)
            ++final[k];
        for (size_t k = 0; k < count && rest < 0; ++k) {
            if (final[k] > 1) {
                --final[k];
                ++rest;
            }
        }
    }

    // The widths are applied in the same row and cell order in which they were measured.
    for (const UIWidgetPtr& row : rows) {
        const std::vector<UIWidgetPtr> cells = cellsOf(row, count);
        for (size_t k = 0; k < cells.size(); ++k) {
            const UIWidgetPtr& cell = cells[k];
            // A fixed width's rectangle already holds the paddings; other cells get their content width.
            const bool fixedBox = cell->getWidthDimension().unit == CssUnit::Px;
            cell->setWidth(std::max(0, fixedBox ? final[k] : final[k] - cell->getPaddingLeft() - cell->getPaddingRight()));
        }
    }
}
