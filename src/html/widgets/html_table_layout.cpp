// The first table pass: cell placement with spans, column widths, widening and narrowing to the table, and
// the sizes of cells, rows, groups, captions and the table.
#include "html/widgets/html_table_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "html/widgets/html_table_sizes.h"
#include "ui/ui_widget.h"

namespace {

// One placed cell: its first column, its spans, its preferred outer width and height, and whether
// its width came from px or a percentage of the table. The row span is clipped to the rows left.
struct CellEntry
{
    UIWidgetPtr cell;
    int column = 0;
    int columnSpan = 1;
    int rowSpan = 1;
    int preferredWidth = 0;
    bool fixed = false;
    int preferredHeight = 0;
};

// All row groups at any depth, only the captions directly in the table, and for each grouped row
// the group it was found in.
struct TableStructure
{
    std::vector<UIWidgetPtr> rows;
    std::vector<UIWidgetPtr> groups;
    std::vector<UIWidgetPtr> captions;
    std::unordered_map<const UIWidget*, UIWidgetPtr> groupOf;
};

// An explicit stack replaces recursion. The table's own children are scanned first, so its direct
// rows come first, and then groups are popped last-in first-out. Each group's rows are collected
// when it is popped, the last group pushed first. groupOf maps each grouped row to its nearest
// enclosing group.
TableStructure collectTableStructure(const UIWidgetPtr& table)
{
    TableStructure structure;
    std::vector<std::pair<UIWidgetPtr, UIWidgetPtr>> stack{{table, nullptr}};
    while (!stack.empty()) {
        const auto [widget, group] = std::move(stack.back());
        stack.pop_back();
        for (const UIWidgetPtr& child : widget->getChildren()) {
            const DisplayType display = child->getDisplay();
            if (isTableRowGroupDisplay(display)) {
                structure.groups.push_back(child);
                stack.emplace_back(child, child);
            } else if (display == DisplayType::TableRow) {
                structure.rows.push_back(child);
                if (group)
                    structure.groupOf[child.get()] = group;
            } else if (display == DisplayType::TableCaption && widget == table) {
                structure.captions.push_back(child);
            }
        }
    }
    return structure;
}

// Negative margins are added as they are, so they reduce the result.
int horizontalExtras(const UIWidget& w)
{
    return w.getPaddingLeft() + w.getPaddingRight() + w.getMarginLeft() + w.getMarginRight();
}

// A px width gives its number plus margins and is marked fixed. A percentage of a positive table
// inner width gives the product clamped to 32 bits, divided by 100 and rounded. Example: inner 500
// and 33% give 165, and then paddings and margins are added. A percentage against a zero inner
// width falls to the current or resolved width and is not fixed.
int preferredCellWidth(const UIWidget& cell, int tableInner, bool& fixed)
{
    const CssLength& width = cell.getWidthDimension();
    int64_t base = 0;
    fixed = false;
    if (width.unit == CssUnit::Px) {
        // A fixed width already counts the cell's paddings.
        fixed = true;
        return clampTableSize(int64_t{width.number} + cell.getMarginLeft() + cell.getMarginRight());
    }
    if (width.unit == CssUnit::Percent && tableInner > 0) {
        const auto product = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{tableInner} * width.number, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max()));
        base = std::lround(product / 100.0);
        fixed = true;
    } else {
        base = std::max(0, sizeOrResolved(cell, true));
    }
    return clampTableSize(base + horizontalExtras(cell));
}

// Automatic heights measure the content. Other non-px units read the current or resolved height,
// and both add the vertical paddings.
int preferredCellHeight(const UIWidget& cell)
{
    const CssLength& height = cell.getHeightDimension();
    int value = 0;
    if (height.unit == CssUnit::Px)
        return clampTableSize(std::max(0, height.number)); // a fixed height already counts the paddings
    if (isAutomaticUnit(height.unit))
        value = cellContentHeight(cell);
    else
        value = sizeOrResolved(cell, false);
    return clampTableSize(int64_t{std::max(0, value)} + cell.getPaddingTop() + cell.getPaddingBottom());
}

// Moves `cursor` past the occupied columns, also inside the span, and grows the occupancy to hold the span.
void findFreeColumns(std::vector<int>& occupancy, size_t& cursor, size_t span)
{
    // Example: occupancy [0,1,0,0], cursor 0 and span 2. The range [0,2) has column 1 taken, so
    // the cursor moves to 2, and the range [2,4) is free, so the span is placed at 2.
    while (true) {
        while (cursor < occupancy.size() && occupancy[cursor] > 0)
            ++cursor;
        if (occupancy.size() < cursor + span)
            occupancy.resize(cursor + span, 0);
        const auto occupied = std::find_if(occupancy.begin() + static_cast<std::ptrdiff_t>(cursor),
                                           occupancy.begin() + static_cast<std::ptrdiff_t>(cursor + span),
                                           [](int count) { return count > 0; });
        if (occupied == occupancy.begin() + static_cast<std::ptrdiff_t>(cursor + span))
            return;
        cursor = static_cast<size_t>(occupied - occupancy.begin()) + 1;
    }
}

int64_t sumOf(const std::vector<int>& values) { return std::accumulate(values.begin(), values.end(), int64_t{0}); }

// Only automatic and percentage widths receive a positive width as the resolved size. Px widths
// are left alone.
void recordWidthWhenRelative(const UIWidgetPtr& widget, int width)
{
    const CssUnit unit = widget->getWidthDimension().unit;
    if ((isAutomaticUnit(unit) || unit == CssUnit::Percent) && width > 0)
        widget->setResolvedHtmlSize(true, width);
}

} // namespace

void layoutHtmlTable(const UIWidgetPtr& table)
{
    if (!table || table->getDisplay() != DisplayType::Table)
        return;
    const TableStructure structure = collectTableStructure(table);
    const std::vector<UIWidgetPtr>& rows = structure.rows;
    if (rows.empty())
        return;
    // A table narrower than 1 pixel has inner width 0. This disables percentage cell widths,
    // widening, and narrowing for percentage tables.
    const int tableInner =
        table->getWidth() < 1 ? 0 : std::max(0, table->getWidth() - table->getPaddingLeft() - table->getPaddingRight());
    const int tablePadding = table->getPaddingLeft() + table->getPaddingRight();

    // Cell placement.
    std::vector<std::vector<CellEntry>> entries(rows.size());
    std::vector<int> occupancy;
    size_t columnCount = 0;
    // occupancy holds, per column, how many rows counted from the current one a rowspan from above
    // still covers. The cursor scans each row from column 0 and skips those columns.
    for (size_t j = 0; j < rows.size(); ++j) {
        size_t cursor = 0;
        for (const UIWidgetPtr& cell : rows[j]->getChildren()) {
            if (cell->getDisplay() != DisplayType::TableCell)
                continue;
            CellEntry entry;
            entry.cell = cell;
            entry.columnSpan = UIWidget::applyHtmlAttribute(cell->getHtmlNode(), "colspan", "");
            const int rowSpan = UIWidget::applyHtmlAttribute(cell->getHtmlNode(), "rowspan", "colrows");
            const auto span = static_cast<size_t>(entry.columnSpan);
            findFreeColumns(occupancy, cursor, span);
            columnCount = std::max(columnCount, cursor + span);
            entry.column = static_cast<int>(cursor);
            // Example: with 3 rows, a cell in the last row (j = 2) asking rowspan 5 gets 1, so
            // later indexing by row never passes the last row.
            entry.rowSpan = std::max(1, std::min(rowSpan, static_cast<int>(rows.size() - j)));
            entry.preferredWidth = preferredCellWidth(*cell, tableInner, entry.fixed);
            entry.preferredHeight = preferredCellHeight(*cell);
            for (size_t k = cursor; k < cursor + span; ++k)
                occupancy[k] = std::max(occupancy[k], entry.rowSpan);
            entries[j].push_back(std::move(entry));
            cursor += span;
        }
        // Counts drop once per row, so a cell with rowSpan 2 blocks its columns in the next row
        // only.
        for (int& count : occupancy) {
            if (count > 0)
                --count;
        }
    }
    if (columnCount == 0)
        return;

    // Column widths.
    std::vector<int> widths(columnCount, 0);
    std::vector<bool> fixedColumns(columnCount, false);
    const auto coveredSpan = [columnCount](const CellEntry& entry) {
        return std::min(static_cast<int>(columnCount) - entry.column, entry.columnSpan);
    };
    for (const auto& rowEntries : entries) {
        for (const CellEntry& entry : rowEntries) {
            const int span = coveredSpan(entry);
            // A spanning cell's width is split evenly and rounded up. Example: 301 over 3 columns
            // gives 101 each. A column keeps its largest share, and any fixed cell marks all its
            // columns fixed.
            const int share = span == 1 ? entry.preferredWidth
                                        : static_cast<int>((int64_t{entry.preferredWidth} + span - 1) / span);
            for (int k = entry.column; k < entry.column + span; ++k) {
                widths[static_cast<size_t>(k)] = std::max(widths[static_cast<size_t>(k)], share);
                if (entry.fixed)
                    fixedColumns[static_cast<size_t>(k)] = true;
            }
        }
    }

    // Widen to the table.
    if (const int64_t sum = sumOf(widths); tableInner > 0 && sum < tableInner) {
        const auto free = static_cast<size_t>(std::count(fixedColumns.begin(), fixedColumns.end(), false));
        const bool growAll = free == 0;
        const auto n = static_cast<int64_t>(growAll ? columnCount : free);
        const int64_t extra = tableInner - sum;
        int64_t remainder = extra % n;
        for (size_t k = 0; k < columnCount; ++k) {
            if (!growAll && fixedColumns[k])
                continue;
            widths[k] = clampTableSize(widths[k] + extra / n + (remainder > 0 ? 1 : 0));
            if (remainder > 0)
                --remainder;
        }
    }

    // Narrow to the space the table has.
    bool narrowedFixed = false;
    const CssUnit tableUnit = table->getWidthDimension().unit;
    const UIWidgetPtr tableParent = table->getParent();
    // Narrowing runs for automatic tables against the parent's inner width minus the table's
    // positive margins and paddings, and for percentage tables against their own inner width. A
    // table without a parent is never narrowed.
    if ((isAutomaticUnit(tableUnit) || (tableUnit == CssUnit::Percent && tableInner > 0)) && tableParent) {
        int64_t target = tableInner;
        if (tableUnit != CssUnit::Percent) {
            const int parentInner =
                tableParent->getWidth() - tableParent->getPaddingLeft() - tableParent->getPaddingRight();
            target = int64_t{std::max(0, parentInner)} - std::max(0, table->getMarginLeft()) -
                     std::max(0, table->getMarginRight()) - tablePadding;
        }
        int64_t fixedSum = 0;
        for (size_t k = 0; k < columnCount; ++k) {
            if (fixedColumns[k])
                fixedSum += widths[k];
        }
        int64_t all = sumOf(widths);
        // If the fixed columns fit inside the target and some width is not fixed, only the free
        // columns shrink, into the target minus the fixed sum. Otherwise every column shrinks, and
        // narrowedFixed records that fixed ones were cut. Example: target 300 with a fixed 100 and
        // a free 300 leaves the free column at 200*300/300 = 200.
        if (target > 0 && target < all) {
            bool onlyFree = false;
            if (fixedSum < target && fixedSum != all) {
                onlyFree = true;
                all -= fixedSum;
                target -= fixedSum;
            } else {
                narrowedFixed = fixedSum > 0;
            }
            const auto shrinks = [&](size_t k) { return !onlyFree || !fixedColumns[k]; };
            int64_t shrunkSum = 0;
            for (size_t k = 0; k < columnCount; ++k) {
                if (!shrinks(k))
                    continue;
                // Truncating division with a floor of 1. The next loop then adds single pixels
                // from the left, at most one per column, toward the target.
                widths[k] = static_cast<int>(std::max<int64_t>(1, target * widths[k] / all));
                shrunkSum += widths[k];
            }
            for (size_t k = 0; k < columnCount && shrunkSum < target; ++k) {
                if (shrinks(k)) {
                    ++widths[k];
                    ++shrunkSum;
                }
            }
        }
    }

    // The sum of the final columns becomes the table's resolved width when its width is automatic.
    // It is also recorded on rows, groups and captions with relative widths.
    const int contentWidth = clampTableSize(sumOf(widths));
    if (isAutomaticUnit(tableUnit) && tablePadding + contentWidth > 0)
        table->setResolvedHtmlSize(true, contentWidth);

    // Cell widths and row heights.
    std::vector<int> rowHeights(rows.size(), 0);
    // A cell's span width is the sum of its columns. Its inner width is that sum minus margins and
    // then minus paddings, both floored at 0. Relative cells receive the inner width as their
    // resolved width. A px cell is cut to the span minus margins only when fixed columns were
    // narrowed and its rectangle is wider.
    for (size_t j = 0; j < rows.size(); ++j) {
        recordWidthWhenRelative(rows[j], contentWidth);
        for (const CellEntry& entry : entries[j]) {
            const int span = coveredSpan(entry);
            int64_t spanWidth = 0;
            for (int k = entry.column; k < entry.column + span; ++k)
                spanWidth += widths[static_cast<size_t>(k)];
            const UIWidget& cell = *entry.cell;
            const int64_t outerFree = std::max<int64_t>(0, spanWidth - cell.getMarginLeft() - cell.getMarginRight());
            const int cellInner =
                clampTableSize(std::max<int64_t>(0, outerFree - cell.getPaddingLeft() - cell.getPaddingRight()));
            const CssUnit unit = cell.getWidthDimension().unit;
            if ((isAutomaticUnit(unit) || unit == CssUnit::Percent) && spanWidth > 0)
                entry.cell->setResolvedHtmlSize(true, cellInner);
            else if (narrowedFixed && unit == CssUnit::Px && spanWidth > 0 && outerFree < cell.getWidth())
                entry.cell->setWidth(static_cast<int>(outerFree)); // a fixed cell's rectangle holds its paddings
            // A spanning cell's height is shared across its rows, rounded up. Example: 100 over 3
            // rows gives 34 to each row, and each row keeps its largest share.
            const int share = entry.rowSpan >= 2 ? (entry.preferredHeight + entry.rowSpan - 1) / entry.rowSpan
                                                 : entry.preferredHeight;
            for (size_t r = j; r < j + static_cast<size_t>(entry.rowSpan); ++r)
                rowHeights[r] = std::max(rowHeights[r], share);
        }
    }
    // Only cells that start in a row receive that row's height, minus their own vertical paddings.
    // A spanning cell therefore gets its first row's height, not the sum.
    for (size_t j = 0; j < rows.size(); ++j) {
        if (rowHeights[j] <= 0)
            continue;
        for (const CellEntry& entry : entries[j]) {
            if (isAutomaticUnit(entry.cell->getHeightDimension().unit))
                entry.cell->setResolvedHtmlSize(
                    false, std::max(0, rowHeights[j] - entry.cell->getPaddingTop() - entry.cell->getPaddingBottom()));
        }
    }

    // Rows, groups, captions and the table.
    std::unordered_map<const UIWidget*, int64_t> groupHeights;
    // A row whose cells asked no height falls back to its current or resolved height. Each grouped
    // row adds its paddings, margins and height to its group's total.
    for (size_t j = 0; j < rows.size(); ++j) {
        const UIWidgetPtr& row = rows[j];
        int n = rowHeights[j];
        if (isAutomaticUnit(row->getHeightDimension().unit)) {
            if (n >= 1)
                row->setResolvedHtmlSize(false, n);
            else
                n = std::max(0, sizeOrResolved(*row, false));
        } else if (n < 1) {
            n = std::max(0, sizeOrResolved(*row, false));
        }
        if (const auto group = structure.groupOf.find(row.get()); group != structure.groupOf.end())
            groupHeights[group->second.get()] += int64_t{row->getPaddingTop()} + row->getPaddingBottom() +
                                                  row->getMarginTop() + row->getMarginBottom() + n;
    }
    for (const UIWidgetPtr& group : structure.groups) {
        recordWidthWhenRelative(group, contentWidth);
        const int64_t height = groupHeights[group.get()];
        if (isAutomaticUnit(group->getHeightDimension().unit) && height > 0)
            group->setResolvedHtmlSize(false, clampTableSize(height));
    }
    for (const UIWidgetPtr& caption : structure.captions)
        recordWidthWhenRelative(caption, contentWidth);

    // The table height is the sum of the outer heights of the direct children that are tables or
    // table parts: rows outside groups, groups and captions. It is set only for automatic heights.
    int64_t tableHeight = 0;
    for (const UIWidgetPtr& child : table->getChildren()) {
        if (!isTablePartOrTable(child->getDisplay()))
            continue;
        tableHeight += int64_t{std::max(0, sizeOrResolved(*child, false))} + child->getPaddingTop() +
                       child->getPaddingBottom() + child->getMarginTop() + child->getMarginBottom();
    }
    if (isAutomaticUnit(table->getHeightDimension().unit) && tableHeight > 0)
        table->setResolvedHtmlSize(false, clampTableSize(tableHeight));
}
