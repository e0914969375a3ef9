#include "html/widgets/html_widgets_fixture.h"

#include <functional>

#include <fmt/format.h>

#include "ui/ui_widget.h"

namespace {

// Three stacked rows in a list, and one more row in another block.
constexpr std::string_view RowsPage = R"(<style>
div { display: block; width: auto; }
#page { width: 200px; height: 400px; }
.row { height: 40px; }
</style>
<html><div id='page'><div id='list'><div class='row' id='a'></div><div class='row' id='b'></div><div class='row'
id='c'></div></div><div id='other'><div class='row' id='d'></div></div></div></html>)";

struct ListChange
{
    const char* name;
    std::function<void(const UIWidgetPtr& list, const UIWidgetPtr& row)> change;
    const char* row;
    // The rows of the list after the relayout, top to bottom, with their offsets from the list's top.
    std::vector<std::string> expected;
};

} // namespace

class HtmlFlowRefreshTest : public HtmlWidgetsTest
{
protected:
    UIWidgetPtr widgetOf(const std::string& id) { return root->getElementById(id)->getWidget(); }

    std::vector<std::string> listRows()
    {
        const UIWidgetPtr list = widgetOf("list");
        std::vector<std::string> rows;
        for (const UIWidgetPtr& row : list->getChildren()) {
            if (row->getDisplay() != DisplayType::None)
                rows.push_back(fmt::format("{} {}", row->getId(), row->getY() - list->getY()));
        }
        return rows;
    }

    HtmlNodePtr root;
};

// A change among the children of an element lays its siblings out again at once: none keeps the place it had
// beside a row that has gone, moved or been hidden.
TEST_F(HtmlFlowRefreshTest, SiblingsFollowRemovalsMovesAndHiding)
{
    const std::vector<ListChange> changes{
        {"remove the first row", [](const UIWidgetPtr& list, const UIWidgetPtr& row) { list->removeChild(row); },
         "a", {"b 0", "c 40"}},
        {"move the last row first", [](const UIWidgetPtr& list, const UIWidgetPtr& row) { list->moveChildToIndex(row, 1); },
         "c", {"c 0", "a 40", "b 80"}},
        {"raise the first row", [](const UIWidgetPtr& list, const UIWidgetPtr& row) { list->raiseChild(row); },
         "a", {"b 0", "c 40", "a 80"}},
        {"lower the last row", [](const UIWidgetPtr& list, const UIWidgetPtr& row) { list->lowerChild(row); },
         "c", {"c 0", "a 40", "b 80"}},
        {"insert a row from another block", [](const UIWidgetPtr& list, const UIWidgetPtr& row) { list->insertChild(1, row); },
         "d", {"d 0", "a 40", "b 80", "c 120"}},
        {"hide the first row", [](const UIWidgetPtr&, const UIWidgetPtr& row) { row->setDisplay(DisplayType::None); },
         "a", {"b 0", "c 40"}},
    };
    runLua("hooked = false");
    for (const ListChange& change : changes) {
        SCOPED_TRACE(change.name);
        const UIWidgetPtr host = UIWidget::create();
        g_ui.getRootWidget()->addChild(host);
        host->setRect(Rect(0, 0, 400, 400));
        writeModuleFile("rows.html", std::string(RowsPage));
        const uint32_t document = g_html.load("m", "rows.html", host);
        ASSERT_NE(document, 0u);
        drainLayout();
        root = host->getChildByIndex(1)->getHtmlNode()->getRoot();
        ASSERT_EQ(listRows(), (std::vector<std::string>{"a 0", "b 40", "c 80"}));

        change.change(widgetOf("list"), widgetOf(change.row));
        drainLayout();
        EXPECT_EQ(listRows(), change.expected);

        g_html.destroy(document);
        host->destroy();
        drainLayout();
    }
}
