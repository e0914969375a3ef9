// Draw tests name rectangles by their top-left and bottom-right pixels.
#pragma once

#include "core/rect.h"

inline Rect corners(int x1, int y1, int x2, int y2) { return Rect(Point(x1, y1), Point(x2, y2)); }
