// Placeholder hit test of the text-event regions until widgets carry rich text: no region anywhere.
#include "ui/ui_widget.h"

std::string UIWidget::getTextByPos(const Point& /*point*/) const { return {}; }
