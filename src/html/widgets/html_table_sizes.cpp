/*
 * Holds the size readings both table passes share. sizeOrResolved falls back from a widget's
 * rectangle to its computed CSS size. cellContentHeight lays a cell's in-flow, unfloated,
 * non-absolute children into lines against the cell's inner width and sums the line heights.
 */
#include "html/widgets/html_table_sizes.h"

#include "ui/ui_widget.h"

// Example: height -1 with computed 40 gives 40, but with computed -1 it gives -1, which is why
// callers floor the result at 0.
int sizeOrResolved(const UIWidget& widget, bool isWidth)
{
    const int size = isWidth ? widget.getWidth() : widget.getHeight();
    const int resolved = (isWidth ? widget.getWidthDimension() : widget.getHeightDimension()).computed;
    return size < 0 && resolved >= 0 ? resolved : size;
}

int cellContentHeight(const UIWidget& cell)
{
    const int64_t available = std::max(0, cell.getWidth() - cell.getPaddingLeft() - cell.getPaddingRight());
    int64_t lineWidth = 0;
    int64_t lineHeight = 0;
    int64_t total = 0;
    bool taken = false;
    for (const UIWidgetPtr& child : cell.getChildren()) {
        if (!child->isInFlow() || child->getFloat() != 0 || child->getPositionKind() == PositionKind::Absolute)
            continue;
        taken = true;
        const int64_t outerWidth =
            std::max<int64_t>(0, int64_t{child->getMarginLeft()} + child->getMarginRight() + child->getWidth());
        const int64_t outerHeight =
            std::max<int64_t>(0, int64_t{child->getMarginTop()} + child->getMarginBottom() + child->getHeight());
        if (isBlockLevel(child->getDisplay())) {
            total += lineHeight + outerHeight;
            lineWidth = lineHeight = 0;
            continue;
        }
        // An inline child starts a new line only when the line already holds something and the
        // inner width is positive. With inner width 0, every inline child shares one line. A block
        // child closes the current line and adds its own outer height.
        if (lineWidth > 0 && available > 0 && available < lineWidth + outerWidth) {
            total += lineHeight;
            lineWidth = lineHeight = 0;
        }
        lineWidth += outerWidth;
        lineHeight = std::max(lineHeight, outerHeight);
    }
    const int64_t height = lineHeight + total;
    if (taken && height >= 0)
        return clampTableSize(height);
    return sizeOrResolved(cell, false);
}
