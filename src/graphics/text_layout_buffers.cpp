/*
 * Each function returns a thread_local vector, built on a thread's first call and kept until that
 * thread ends.
 */
#include "graphics/text_layout_buffers.h"

namespace textlayout {

std::vector<int>& lineWidths()
{
    thread_local std::vector<int> widths;
    return widths;
}

std::vector<Point>& glyphPositions()
{
    thread_local std::vector<Point> positions;
    return positions;
}

} // namespace textlayout
