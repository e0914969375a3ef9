// The UI toolkit's part of the statistics' widget report: the tree under the UI root and the live widgets
// grouped by source. The toolkit hands it to g_stats when its first widget is made, so the statistics
// (core) need not know widgets. Logic thread only.
#pragma once

#include <set>

#include "core/stats.h"

class UIWidget;

namespace ui {

// Fills `rootNode` with the tree under g_ui's root (when there is one) and `report` with the groups and
// the count of widgets the root does not reach.
void reportWidgets(const std::set<UIWidget*>& widgets, Stats::WidgetNode& rootNode, Stats::WidgetsReport& report);

// Gives g_stats reportWidgets; once is enough, later calls do nothing.
void registerWidgetsReport();

} // namespace ui
