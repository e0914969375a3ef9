// A widget of type W made at `rect` under `parent` (none: a root), kept in `made` so the test destroys it.
// Tests only.
#pragma once

#include <memory>
#include <vector>

#include "core/rect.h"
#include "ui/ui_widget.h"

template<typename W = UIWidget>
std::shared_ptr<W> makePlacedWidget(std::vector<UIWidgetPtr>& made, const Rect& rect, const UIWidgetPtr& parent)
{
    auto widget = std::make_shared<W>();
    made.push_back(widget);
    if (parent)
        parent->addChild(widget);
    widget->setRect(rect);
    return widget;
}
