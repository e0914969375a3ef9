// The text part of a widget's drawing.
#include "ui/ui_widget.h"

void UIWidget::drawText(const Rect&) {}
