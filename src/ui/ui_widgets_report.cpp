/*
 * Builds the widget statistics. It clears a mark on every live widget passed in, then walks the
 * tree under the UI root, marking each widget it reaches and copying its id into a node tree. It
 * then groups the live widgets by source, counting widgets and owners for all widgets and, in a
 * second set of groups, for the unmarked ones. registerWidgetsReport hands reportWidgets to the
 * statistics once.
 */
#include "ui/ui_widgets_report.h"

#include <map>
#include <string>

#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace ui {

void reportWidgets(const std::set<UIWidget*>& widgets, Stats::WidgetNode& rootNode, Stats::WidgetsReport& report)
{
    for (UIWidget* widget : widgets)
        widget->setStatsMark(false);

    if (const UIWidgetPtr root = g_ui.getRootWidget()) {
        auto build = [](auto& self, UIWidget& widget, Stats::WidgetNode& node) -> void {
            widget.setStatsMark(true);
            node.id = widget.getId();
            // Sized first so each child fills the node at its own position in the parent's list.
            node.children.resize(static_cast<size_t>(widget.getChildCount()));
            size_t index = 0;
            for (const UIWidgetPtr& child : widget.getChildren())
                self(self, *child, node.children[index++]);
        };
        build(build, *root, rootNode);
        report.root = &rootNode;
    }

    // std::map yields the groups in ascending order of source, so both report lists come out
    // sorted.
    std::map<std::string, Stats::WidgetGroup> all;
    std::map<std::string, Stats::WidgetGroup> unused;
    auto count = [](std::map<std::string, Stats::WidgetGroup>& groups, const std::string& source, uint64_t owners) {
        Stats::WidgetGroup& group = groups[source];
        group.source = source;
        ++group.widgets;
        group.useCount += owners;
    };
    for (UIWidget* widget : widgets) {
        // Owners other than this report: the widget's weak self-reference counts them without adding one.
        const auto owners = static_cast<uint64_t>(widget->weak_from_this().use_count());
        count(all, widget->getSource(), owners);
        if (!widget->getStatsMark()) {
            ++report.unused;
            count(unused, widget->getSource(), owners);
        }
    }
    for (auto& [source, group] : all)
        report.all.push_back(std::move(group));
    for (auto& [source, group] : unused)
        report.unusedGroups.push_back(std::move(group));
}

void registerWidgetsReport()
{
    // A function-local static is initialised once, so setWidgetsReporter runs on the first call
    // only.
    static const bool registered = [] {
        g_stats.setWidgetsReporter(&reportWidgets);
        return true;
    }();
    (void)registered;
}

} // namespace ui
