/*
 * Reads grid settings from style keys and places the owner's visible children in equal cells, row
 * by row. Each setter narrows its value to its field and calls update, which leads to
 * internalUpdate. internalUpdate first picks the column count, which in flow mode comes from the
 * padding width and is written back along with the line count. It then picks the spacing (auto
 * spacing shares out the leftover width) and gives each child its cell, inset by its margins and
 * shifted by the owner's virtual offset. With fit-children it then posts a resize of the owner's
 * height to fit the rows used.
 */
#include "ui/ui_grid_layout.h"

#include <cstdint>

#include "ui/css_length.h"
#include "ui/layout_arithmetic.h"
#include "ui/ui_widget.h"

void UIGridLayout::applyStyle(const VTMLNodePtr& styleNode)
{
    // Each child node is one key, chosen by its tag; unknown tags are ignored, and every known key
    // relayouts at once through its setter or its own update call.
    for (const VTMLNodePtr& key : styleNode->children()) {
        const std::string tag = key->tag();
        // Cell sizes are lengths: clamped as every style length is, so the placing's sums stay inside int.
        if (tag == "cell-size")
            setCellSize(clampCssPixels(key->valueAs<Size>()));
        else if (tag == "cell-width")
            setCellWidth(clampCssPixels(key->valueAs<int>()));
        else if (tag == "cell-height")
            setCellHeight(clampCssPixels(key->valueAs<int>()));
        else if (tag == "cell-spacing")
            setCellSpacing(key->valueAs<int>());
        else if (tag == "num-columns")
            setNumColumns(key->valueAs<int>());
        else if (tag == "num-lines")
            setNumLines(key->valueAs<int>());
        else if (tag == "fit-children") {
            m_fitChildren = key->valueAs<bool>();
            update();
        } else if (tag == "auto-spacing") {
            m_autoSpacing = key->valueAs<bool>();
            update();
        } else if (tag == "flow")
            setFlow(key->valueAs<bool>());
    }
}

void UIGridLayout::setCellSize(const Size& size)
{
    m_cellWidth = size.width();
    m_cellHeight = size.height();
    update();
}

void UIGridLayout::setCellWidth(int width)
{
    m_cellWidth = width;
    update();
}

void UIGridLayout::setCellHeight(int height)
{
    m_cellHeight = height;
    update();
}

void UIGridLayout::setCellSpacing(int spacing)
{
    // Only the low 8 bits are kept: 300 becomes 44.
    m_cellSpacing = static_cast<uint8_t>(spacing);
    update();
}

void UIGridLayout::setNumColumns(int columns)
{
    m_numColumns = static_cast<uint8_t>(columns);
    update();
}

void UIGridLayout::setNumLines(int lines)
{
    m_numLines = static_cast<uint16_t>(lines);
    update();
}

void UIGridLayout::setFlow(bool flow)
{
    m_flow = flow;
    update();
}

bool UIGridLayout::internalUpdate()
{
    const UIWidgetPtr owner = getParentWidget();
    if (!owner)
        return false;

    // In 64 bits: cell sizes near 2^31 would wrap the sums around; the results saturate instead.
    const Rect padding = owner->getPaddingRect();
    const Point offset = owner->getVirtualOffset();
    const int64_t paddingWidth = padding.width();
    const std::vector<UIWidgetPtr> children = owner->getChildren();

    int64_t columns = m_numColumns;
    if (m_flow && m_cellWidth > 0) {
        // Counts the cells that fit in the padding width with one spacing between each two: width
        // 100, spacing 4 and cell 20 give 104 / 24 = 4, and 4 × 20 + 3 × 4 = 92 fits.
        columns = (m_cellSpacing + paddingWidth) / (int64_t{m_cellSpacing} + m_cellWidth);
        if (columns > 0) {
            m_numColumns = static_cast<uint8_t>(columns);
            // In integers: a float past 65535 lines would not convert; the field keeps the low bits, as its
            // setter does.
            const int64_t lines = (static_cast<int64_t>(children.size()) + columns - 1) / columns;
            // Lines round up over all children, hidden ones included: 10 children in 4 columns
            // give (10 + 3) / 4 = 3.
            m_numLines = static_cast<uint16_t>(lines);
        }
    }
    // A zero column field, or an owner narrower than one flowing cell, still places one column.
    if (columns <= 0)
        columns = 1;

    int64_t spacing = m_cellSpacing;
    // The width left after the cells is shared between the gaps: width 100 with 4 cells of 20
    // gives (100 − 80) / 3 = 6.
    if (m_autoSpacing && columns > 1)
        spacing = (paddingWidth - columns * m_cellWidth) / (columns - 1);

    bool changed = false;
    int64_t placed = 0;
    int64_t lastRow = -1;
    for (const UIWidgetPtr& child : children) {
        if (!child->isExplicitlyVisible())
            continue;
        // Hidden children take no cell, so the visible ones stay packed: with 4 columns the fifth
        // visible child lands at row 1, column 0.
        const int64_t row = placed / columns;
        const int64_t column = placed % columns;
        const int64_t x = padding.left() + (m_cellWidth + spacing) * column - offset.x;
        const int64_t y = padding.top() + (m_cellHeight + spacing) * row - offset.y;
        // The right and bottom corners are inclusive, hence the -1: a 16-pixel cell at x 0 with no
        // margins spans 0 to 15.
        const Rect cell = ui::saturatedRectFromCorners(x + child->getMarginLeft(), y + child->getMarginTop(),
                                                       x + m_cellWidth - child->getMarginRight() - 1,
                                                       y + m_cellHeight - child->getMarginBottom() - 1);
        if (child->setRect(cell))
            changed = true;
        lastRow = row;
        ++placed;
        // The stop test counts with the columns placed with (0 counts as 1), not the stored field.
        if (m_numLines != 0 && placed >= m_numLines * columns)
            break;
    }

    if (m_fitChildren) {
        // The height of the rows placed: cell 16, spacing 4 and last row 2 give 16 + 20 × 2 = 56,
        // plus the top and bottom padding; with no child placed, only the padding.
        const int64_t used = (lastRow < 0 ? 0 : m_cellHeight + (m_cellHeight + spacing) * lastRow) +
                             owner->getPaddingTop() + owner->getPaddingBottom();
        postFitResize(ui::saturateToInt(used), true);
    }
    return changed;
}
