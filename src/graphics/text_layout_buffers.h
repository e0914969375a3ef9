// The calling thread's scratch buffers of text layout: line widths and glyph positions. Reused from call
// to call; they grow when a text needs more room and never shrink. Each thread sees its own.
#pragma once

#include <vector>

#include "core/point.h"

namespace textlayout {

std::vector<int>& lineWidths();
std::vector<Point>& glyphPositions();

} // namespace textlayout
