/*
 * Tests of HTML table layout: how span attributes are read and clamped, how column widths are
 * shared when a table is wider or narrower than its cells, how a row span is cut to the rows
 * present, how intrinsic width stops at a nesting depth, and a whole loaded page of pixel columns.
 * The fixture builds widgets by hand, each linked both ways to a fresh HtmlNode, and records every
 * one in `made` so TearDown can destroy them. `table` gives each table its own `host` of a chosen
 * width, which is the space an automatic table narrows to.
 */
#include "html/widgets/html_widgets_fixture.h"

#include "html/widgets/html_table_layout.h"
#include "ui/ui_widget.h"

using ::testing::ElementsAre;

namespace {

class HtmlTableTest : public HtmlWidgetsTest
{
protected:
    void TearDown() override
    {
        // Widgets already destroyed during the test are skipped, so each is destroyed at most
        // once; clearing `made` afterwards drops the fixture's last references before the base
        // fixture tears down.
        for (const UIWidgetPtr& widget : made) {
            if (!widget->isDestroyed())
                widget->destroy();
        }
        made.clear();
        HtmlWidgetsTest::TearDown();
    }

    UIWidgetPtr part(DisplayType display, const UIWidgetPtr& parent, const std::string& tag = "td")
    {
        UIWidgetPtr widget = UIWidget::create();
        const HtmlNodePtr node = HtmlNode::create();
        node->tag = tag;
        // The link goes both ways so layout can read a cell's attributes, such as colspan, from
        // its widget and reach the widget from a node.
        widget->setHtmlNode(node);
        node->setWidget(widget);
        widget->setDisplay(display);
        if (parent)
            parent->addChild(widget);
        made.push_back(widget);
        return widget;
    }

    // A table with a parent `space` pixels wide and one row per entry of `rows`.
    UIWidgetPtr table(int space)
    {
        host = UIWidget::create();
        made.push_back(host);
        g_ui.getRootWidget()->addChild(host);
        // The width is the parent space the table measures against; the height of 400 is fixed for
        // every test.
        host->setRect(Rect(0, 0, space, 400));
        return part(DisplayType::Table, host, "table");
    }

    UIWidgetPtr row(const UIWidgetPtr& parent) { return part(DisplayType::TableRow, parent, "tr"); }

    UIWidgetPtr cell(const UIWidgetPtr& parent, CssUnit unit, int number)
    {
        UIWidgetPtr widget = part(DisplayType::TableCell, parent);
        // The flag true sets the width; the tests pass false to set heights instead.
        widget->setDimensionUnit(true, unit, number);
        return widget;
    }

    static std::vector<int> widthsOf(const std::vector<UIWidgetPtr>& widgets)
    {
        std::vector<int> widths;
        for (const UIWidgetPtr& widget : widgets)
            widths.push_back(widget->getWidth());
        return widths;
    }

    UIWidgetPtr host;
    std::vector<UIWidgetPtr> made;
};

} // namespace

TEST_F(HtmlTableTest, SpansAreReadAndClamped)
{
    const HtmlNodePtr node = HtmlNode::create();
    const auto span = [&node](const std::string& colspan, const std::string& rowspan, const std::string& colrows) {
        // Clearing first makes each call independent, and an empty string leaves that attribute
        // absent.
        node->attributes.clear();
        for (const auto& [name, value] : {std::pair{"colspan", colspan}, {"rowspan", rowspan}, {"colrows", colrows}}) {
            if (!value.empty())
                node->attributes[name] = value;
        }
        // colspan has no fallback attribute, while rowspan falls back to colrows when rowspan is
        // absent.
        return std::pair{UIWidget::applyHtmlAttribute(node, "colspan", ""),
                         UIWidget::applyHtmlAttribute(node, "rowspan", "colrows")};
    };
    // Zero, negative and non-numeric spans all read as 1.
    EXPECT_EQ(span("0", "", ""), std::pair(1, 1));
    EXPECT_EQ(span("-3", "", ""), std::pair(1, 1));
    EXPECT_EQ(span("abc", "", ""), std::pair(1, 1));
    // A span of 5000 is clamped to 1000.
    EXPECT_EQ(span("5000", "", ""), std::pair(1000, 1));
    // With no rowspan, colrows gives 3; with both present, rowspan's 4 wins.
    EXPECT_EQ(span("2", "", "3"), std::pair(2, 3));
    EXPECT_EQ(span("2", "4", "3"), std::pair(2, 4));
    // A null node yields the default span of 1.
    EXPECT_EQ(UIWidget::applyHtmlAttribute(nullptr, "colspan", ""), 1);
}

TEST_F(HtmlTableTest, ASpanningCellSharesItsWidth)
{
    const UIWidgetPtr t = table(1000);
    // A zero-pixel table leaves column widths to the cells alone.
    t->setDimensionUnit(true, CssUnit::Px, 0);
    const UIWidgetPtr wide = cell(row(t), CssUnit::Px, 100);
    wide->getHtmlNode()->attributes["colspan"] = "3";
    const UIWidgetPtr second = row(t);
    std::vector<UIWidgetPtr> narrow;
    for (int i = 0; i < 3; ++i)
        narrow.push_back(cell(second, CssUnit::Auto, 0));
    layoutHtmlTable(t);
    // The spanning cell's 100 px spread over three columns would give each about 33; the check
    // asks for at least 34 in every narrow column.
    for (const UIWidgetPtr& c : narrow)
        EXPECT_GE(c->getWidth(), 34);
}

TEST_F(HtmlTableTest, ColumnsWidenToTheTable)
{
    const UIWidgetPtr t = table(1000);
    t->setDimensionUnit(true, CssUnit::Px, 300);
    const UIWidgetPtr r = row(t);
    const UIWidgetPtr fixed = cell(r, CssUnit::Px, 50);
    const UIWidgetPtr second = cell(r, CssUnit::Auto, 0);
    const UIWidgetPtr third = cell(r, CssUnit::Auto, 0);
    // The auto cells report a content width of 40; the 300 px table less the fixed 50 leaves 250,
    // split as 125 and 125.
    second->setWidth(40);
    third->setWidth(40);
    layoutHtmlTable(t);
    EXPECT_THAT(widthsOf({fixed, second, third}), ElementsAre(50, 125, 125));
}

TEST_F(HtmlTableTest, AutomaticTablesNarrowToTheirParent)
{
    const UIWidgetPtr t = table(200);
    t->setDimensionUnit(true, CssUnit::FitContent, 0);
    const UIWidgetPtr r = row(t);
    std::vector<UIWidgetPtr> cells;
    for (int i = 0; i < 3; ++i) {
        cells.push_back(cell(r, CssUnit::Auto, 0));
        cells.back()->setWidth(100);
    }
    layoutHtmlTable(t);
    // The 300 px of content shrinks to the parent's 200: 200 / 3 is 66 remainder 2, and the two
    // spare pixels go to the first columns, giving 67, 67, 66.
    EXPECT_THAT(widthsOf(cells), ElementsAre(67, 67, 66));
    EXPECT_EQ(t->getWidth(), 200);
}

TEST_F(HtmlTableTest, RowSpansAreCutToTheRowsLeftAndPushLaterCells)
{
    const UIWidgetPtr t = table(1000);
    t->setDimensionUnit(true, CssUnit::FitContent, 0);
    const UIWidgetPtr first = row(t);
    first->setDimensionUnit(false, CssUnit::Auto, 0);
    cell(first, CssUnit::Px, 10);
    const UIWidgetPtr tall = cell(first, CssUnit::Px, 10);
    // Only two rows exist, so the span of 5 is cut to 2 and the 60 px height is split 30 and 30.
    tall->getHtmlNode()->attributes["rowspan"] = "5";
    tall->setDimensionUnit(false, CssUnit::Px, 60);
    const UIWidgetPtr second = row(t);
    second->setDimensionUnit(false, CssUnit::Auto, 0);
    cell(second, CssUnit::Px, 10);
    cell(second, CssUnit::Px, 30);
    layoutHtmlTable(t);
    // The second row's cells take columns 1 and 3: three columns of 10, 10 and 30.
    EXPECT_EQ(t->getWidth(), 50);
    // 60 shared by the two rows.
    EXPECT_EQ(first->getHeight(), 30);
    EXPECT_EQ(second->getHeight(), 30);
}

TEST_F(HtmlTableTest, ColumnFittingSharesTheInnerWidth)
{
    struct Case
    {
        int inner;
        std::vector<std::pair<CssUnit, int>> cells;
        std::vector<int> widths;
    };
    // 300 splits evenly; 301 gives its spare pixel to the first column; in the mixed case the
    // expected widths still total the inner width of 200.
    for (const Case& test : std::vector<Case>{
             {300, {{CssUnit::Auto, 0}, {CssUnit::Auto, 0}, {CssUnit::Auto, 0}}, {100, 100, 100}},
             {301, {{CssUnit::Auto, 0}, {CssUnit::Auto, 0}, {CssUnit::Auto, 0}}, {101, 100, 100}},
             {200, {{CssUnit::Percent, 50}, {CssUnit::Px, 120}, {CssUnit::Auto, 0}}, {90, 109, 1}},
         }) {
        const UIWidgetPtr t = table(1000);
        t->setDimensionUnit(true, CssUnit::Px, test.inner);
        const UIWidgetPtr r = row(t);
        std::vector<UIWidgetPtr> cells;
        for (const auto& [unit, number] : test.cells)
            cells.push_back(cell(r, unit, number));
        // Only the column step runs here, not the whole table layout.
        computeAndApplyTableColumns(t);
        EXPECT_EQ(widthsOf(cells), test.widths) << test.inner;
    }
}

TEST_F(HtmlTableTest, ContentWidthCountsToADepth)
{
    const UIWidgetPtr t = table(1000);
    t->setDimensionUnit(true, CssUnit::Px, 100);
    const UIWidgetPtr r = row(t);
    const UIWidgetPtr content = cell(r, CssUnit::Auto, 0);
    cell(r, CssUnit::Auto, 0);
    const UIWidgetPtr box = part(DisplayType::Block, content, "div");
    box->setDimensionUnit(true, CssUnit::Px, 80);
    // A pixel width is returned directly.
    EXPECT_EQ(computeIntrinsicWidth(box, 0), 80);

    UIWidgetPtr chain = part(DisplayType::Block, nullptr, "div");
    const UIWidgetPtr top = chain;
    // The chain's top has no parent; the loop adds 33 levels beneath it, and only the deepest has
    // a width.
    for (int level = 2; level <= 34; ++level) {
        chain->setDimensionUnit(true, CssUnit::Auto, 0);
        chain = part(DisplayType::Block, chain, "div");
    }
    chain->setDimensionUnit(true, CssUnit::Px, 70);
    // Level 34 below a cell is depth 33 from the cell's child.
    EXPECT_EQ(computeIntrinsicWidth(top, 0), 0);
    // Starting one level lower brings the 70 px leaf within reach.
    EXPECT_EQ(computeIntrinsicWidth(top->getChildByIndex(1), 0), 70);

    box->hide();
    // A hidden widget counts as zero width.
    EXPECT_EQ(computeIntrinsicWidth(box, 0), 0);
}

TEST_F(HtmlTableTest, APageTableOfPixelColumns)
{
    runLua("hooked = false");
    const UIWidgetPtr area = UIWidget::create();
    made.push_back(area);
    g_ui.getRootWidget()->addChild(area);
    // The area is wider than the 300 px table, so the table keeps its own width.
    area->setRect(Rect(0, 0, 600, 400));
    writeModuleFile("table.html", R"(<style>
div { display: block; width: auto; }
table { display: table; width: 300px; height: auto; }
tr { display: table-row; width: auto; height: auto; }
td { display: table-cell; height: 20px; }
</style>
<html><div id='page'><table id='t'><tr id='r1'><td id='c1' width='100'></td><td id='c2' width='200'></td></tr>
<tr id='r2'><td id='c3' width='100'></td><td id='c4' width='200'></td></tr></table></div></html>)");
    g_html.load("m", "table.html", area);
    drainLayout();
    // The area's first child is the page's top widget, whose node leads to the document root for
    // id lookups.
    const HtmlNodePtr root = area->getChildByIndex(1)->getHtmlNode()->getRoot();
    std::vector<std::string> boxes;
    for (const std::string id : {"t", "r1", "c1", "c2", "r2", "c3", "c4"}) {
        const UIWidgetPtr widget = root->getElementById(id)->getWidget();
        const Rect rect = widget->getRect();
        boxes.push_back(fmt::format("{} {},{} {}x{}", id, rect.left(), rect.top(), rect.width(), rect.height()));
    }
    // The 20 px cell height sets each row's height, so the second row starts at y 20 and the table
    // is 40 tall; cells sit at x 0 and 100.
    EXPECT_THAT(boxes, ElementsAre("t 0,0 300x40", "r1 0,0 300x20", "c1 0,0 100x20", "c2 100,0 200x20",
                                   "r2 0,20 300x20", "c3 0,20 100x20", "c4 100,20 200x20"));
}
