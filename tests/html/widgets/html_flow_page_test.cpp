#include "html/widgets/html_widgets_fixture.h"

#include <fmt/format.h>

#include "core/string_utils.h"
#include "ui/ui_widget.h"

namespace {


// No user-agent sheet: every display and size the page relies on is written out. The inline-blocks touch
// (no white space between them), so no text runs share their lines.
constexpr std::string_view FixedPage = R"(<style>
div { display: block; width: auto; }
span { display: inline-block; }
#page { width: 400px; height: 500px; text-align: center; }
#a { width: 100px; height: 40px; margin: 5px; }
#b { width: 50%; height: 20px; }
#c { width: 100px; height: 10px; margin-left: auto; margin-right: auto; }
.i { width: 150px; height: 20px; }
#floats { height: 60px; }
#fl { float: left; width: 60px; height: 30px; }
#fr { float: right; width: 70px; height: 40px; }
#cl { clear: both; height: 10px; }
#rel { position: relative; height: 100px; }
#abs { position: absolute; left: 20px; top: 30px; width: 40px; height: 40px; }
</style>
<html><div id='page'><div id='a'></div><div id='b'></div><div id='c'></div><span class='i' id='i1'></span><span
class='i' id='i2'></span><span class='i' id='i3'></span><div id='floats'><div id='fl'></div><div id='fr'></div><div
id='cl'></div></div><div id='rel'><div id='abs'></div></div></div></html>)";

} // namespace

// Loads a page into an 800x800 host and answers the boxes of the ids that the expected lines begin with.
class HtmlPageTest : public HtmlWidgetsTest
{
protected:
    std::vector<std::string> boxesOf(const std::string& file, std::string_view page,
                                     const std::vector<std::string>& expected)
    {
        const HtmlNodePtr root = loadPage(file, page);
        if (!root)
            return {"the page did not load"};
        return boxesIn(root, expected);
    }

    // The root node of the page loaded into a new host, after the relayout settled; empty when nothing loaded.
    HtmlNodePtr loadPage(const std::string& file, std::string_view page)
    {
        runLua("hooked = false");
        const UIWidgetPtr host = UIWidget::create();
        host->setId("host");
        g_ui.getRootWidget()->addChild(host);
        host->setRect(Rect(0, 0, 800, 800));
        writeModuleFile(file, std::string(page));
        if (g_html.load("m", file, host) == 0)
            return nullptr;
        drainLayout();
        return host->getChildByIndex(1)->getHtmlNode()->getRoot();
    }

    static std::vector<std::string> boxesIn(const HtmlNodePtr& root, const std::vector<std::string>& expected)
    {
        std::vector<std::string> boxes;
        for (const std::string& line : expected) {
            const std::string id = line.substr(0, line.find(' '));
            const HtmlNodePtr node = root->getElementById(id);
            if (!node || !node->getWidget()) {
                boxes.push_back(id + " has no widget");
                continue;
            }
            const Rect r = node->getWidget()->getRect();
            boxes.push_back(fmt::format("{} {},{} {}x{}", id, r.left(), r.top(), r.width(), r.height()));
        }
        return boxes;
    }
};

// The border boxes CSS 2.1 gives this page (content-box sizing, no borders, zero-height line struts), worked
// out by hand: blocks stack with their vertical margins, a percentage takes the containing block's width,
// auto margins centre, inline-blocks fill a centred line and wrap, floats take their sides, clear moves below
// the lower float, and an absolute box is offset from its relative parent's padding box. Where the layout
// knowingly differs, the line says so and holds the layout's own box.
TEST_F(HtmlPageTest, FixedPageGetsTheBoxesOfTheFlowRules)
{
    const std::vector<std::string> expected{
        "page 0,0 400x500",
        "a 5,5 100x40",
        "b 0,50 200x20",
        "c 150,70 100x10",
        "i1 50,80 150x20",
        "i2 200,80 150x20",
        "i3 125,100 150x20",
        "floats 0,120 400x60",
        "fl 0,120 60x30",
        "fr 330,120 70x40",
        // A browser starts the cleared block at the container's left edge with the full width (0,160 400x10);
        // the flow rules tie a block that follows only floats to the left float's right edge.
        "cl 60,160 340x10",
        "rel 0,180 400x100",
        "abs 20,210 40x40",
    };
    EXPECT_EQ(boxesOf("page.html", FixedPage, expected), expected);
}

namespace {

constexpr std::string_view PaddedPage = R"(<style>
div { display: block; width: auto; }
table { display: table; width: auto; height: auto; }
tr { display: table-row; width: auto; height: auto; }
td { display: table-cell; height: 20px; }
#page { width: 400px; height: 300px; }
#p { width: 100px; height: 40px; padding: 5px 10px; margin: 5px; }
#abs { position: absolute; left: 0px; top: 0px; width: 30px; height: 30px; padding: 2px; }
</style>
<html><div id='page'><div id='p'><div id='abs'></div></div><table id='t' cellpadding='4'><tr id='r'><td id='c1'
width='40'></td><td id='c2' width='60'></td></tr></table></div></html>)";

} // namespace

// Fixed widths and heights size the content box, as in CSS: the paddings come on top, whichever of the
// properties applies first ("height" before "padding", "padding" before "width").
TEST_F(HtmlPageTest, PaddedBoxesKeepTheirContentSize)
{
    const std::vector<std::string> expected{
        "page 0,0 400x300",
        "p 5,5 120x50",
        // Without a positioned ancestor the parent is the containing block.
        "abs 5,5 34x34",
        // A fixed cell's width already holds its paddings; the columns and rows must not add them again.
        "t 0,60 116x28",
        "r 0,60 116x28",
        "c1 0,60 48x28",
        "c2 48,60 68x28",
    };
    EXPECT_EQ(boxesOf("padded.html", PaddedPage, expected), expected);
}

namespace {

// One cell fixed at 50 pixels and two free ones in a table 300 wide. Only the rows' heights are automatic:
// the cells' and the table's are fixed, and the cells' widths are their default 0 pixels, which only the
// table's own size update replaces. `rowWidth` is the rows' width declaration.
std::string tablePage(std::string_view rowWidth)
{
    return fmt::format(R"(<style>
div {{ display: block; width: auto; }}
table {{ display: table; }}
tr {{ display: table-row; height: auto; {} }}
td {{ display: table-cell; height: 16px; }}
.tall {{ height: 30px; }}
#page {{ width: 400px; height: 300px; }}
</style>
<html><div id='page'><table id='t' width='300' height='16'><tr id='r'><td id='c1' width='50'></td><td id='c2'></td><td
id='c3'></td></tr></table></div></html>)",
                       rowWidth);
}

} // namespace

// The table is sized because it was built, a row was added to it, or a cell left its grid: widening shares
// the 250 pixels the fixed column leaves.
TEST_F(HtmlPageTest, TablesAreLaidOutWhenBuiltAndWhenTheirPartsChange)
{
    for (const std::string_view rowWidth : {"", "width: auto;"}) {
        SCOPED_TRACE(rowWidth);
        const HtmlNodePtr root = loadPage("table.html", tablePage(rowWidth));
        ASSERT_TRUE(root);
        const std::vector<std::string> built{"t 0,0 300x16", "r 0,0 300x16", "c1 0,0 50x16", "c2 50,0 125x16",
                                             "c3 175,0 125x16"};
        EXPECT_EQ(boxesIn(root, built), built);

        // A row built into the table later: its one cell takes the first column.
        const UIWidgetPtr table = root->getElementById("t")->getWidget();
        ASSERT_TRUE(g_html.createWidgetFromHTML("<tr id='r2'><td id='c4' class='tall'></td></tr>", table,
                                                table->getHtmlDocumentId()));
        drainLayout();
        const std::vector<std::string> grown{"r 0,0 300x16", "c2 50,0 125x16", "r2 0,16 300x30", "c4 0,16 50x30"};
        EXPECT_EQ(boxesIn(root, grown), grown);

        // A cell that leaves the grid gives its column back.
        root->getElementById("c3")->getWidget()->setDisplay(DisplayType::None);
        drainLayout();
        const std::vector<std::string> narrowed{"c1 0,0 50x16", "c2 50,0 250x16", "c4 0,16 50x30"};
        EXPECT_EQ(boxesIn(root, narrowed), narrowed);
    }
}

namespace {

// Inline-blocks of different heights under a 50 pixels high block, then a block of 10 pixels; `items` are the
// inline-blocks' ids, `align` the page's text alignment.
std::string linePage(std::string_view align, std::string_view items)
{
    std::string spans;
    for (const std::string& id : stdext::split(items, " "))
        spans += fmt::format("<span id='{}'></span>", id);
    return fmt::format(R"(<style>
div {{ display: block; width: auto; }}
span {{ display: inline-block; width: 150px; height: 20px; }}
#page {{ width: 400px; height: 300px; text-align: {}; }}
#top {{ height: 50px; }}
#tall {{ height: 30px; }}
#after {{ height: 10px; }}
</style>
<html><div id='page'><div id='top'></div>{}<div id='after'></div></div></html>)",
                       align, spans);
}

} // namespace

// A block after a line starts below the line's lowest item. A centred line ties each item's middle to the one
// before it, so a shorter item after a taller one starts lower; a left-aligned one ("left" is not exactly the
// left alignment) ties the tops.
TEST_F(HtmlPageTest, ABlockStartsBelowTheLineOfInlineBlocksBeforeIt)
{
    struct Case
    {
        std::string_view align;
        std::string_view items;
        std::vector<std::string> boxes;
    };
    const std::vector<Case> cases{
        {"center", "tall short", {"tall 50,50 150x30", "short 200,55 150x20", "after 0,80 400x10"}},
        // The line's first item moves down by half the height it lacks against the tallest item of its chain.
        {"center", "short tall", {"short 50,55 150x20", "tall 200,50 150x30", "after 0,80 400x10"}},
        // The third item wraps below the first line's tallest item and is a line of its own.
        {"center", "tall short s3", {"short 200,55 150x20", "s3 125,80 150x20", "after 0,100 400x10"}},
        // Without alignment the wrapped item goes below the previous one.
        {"left", "tall short s3", {"tall 0,50 150x30", "short 150,50 150x20", "s3 0,70 150x20", "after 0,90 400x10"}},
    };
    for (const Case& c : cases) {
        const HtmlNodePtr root = loadPage("line.html", linePage(c.align, c.items));
        ASSERT_TRUE(root);
        EXPECT_EQ(boxesIn(root, c.boxes), c.boxes) << c.align << " " << c.items;
    }
}

// Hundreds of stacked blocks are placed by one update of their parent at the end of the relayout pass; the
// inline items after them still wrap by the places of their line.
TEST_F(HtmlPageTest, ALongListStacksAndTheLineAfterItWraps)
{
    std::string page = R"(<style>
div { display: block; width: auto; }
p { display: block; width: auto; height: 10px; }
span { display: inline-block; width: 150px; height: 20px; }
#page { width: 400px; height: 5000px; text-align: left; }
#after { height: 5px; }
</style>
<html><div id='page'>)";
    for (int i = 0; i < 300; ++i)
        page += "<p id='p" + std::to_string(i) + "'></p>";
    page += "<span id='s1'></span><span id='s2'></span><span id='s3'></span><div id='after'></div></div></html>";
    const std::vector<std::string> expected{
        "p0 0,0 400x10",     "p1 0,10 400x10",     "p299 0,2990 400x10", "s1 0,3000 150x20",
        "s2 150,3000 150x20", "s3 0,3020 150x20", "after 0,3040 400x5",
    };
    EXPECT_EQ(boxesOf("list.html", page, expected), expected);
}

// Blocks taken out one at a time through the list's remove(selector), as a script does: after each removal
// the widgets and nodes that stay keep their order and answer their indexes; once the relayout settles
// they stack without the gaps, and positional selectors count them anew.
TEST_F(HtmlPageTest, RemovingBlocksOneByOneKeepsOrderIndexesAndPlaces)
{
    constexpr int Blocks = 12;
    std::string page = R"(<style>
div { display: block; width: auto; }
p { display: block; width: auto; height: 10px; }
#list { width: 400px; height: 500px; }
</style>
<html><div id='list'>)";
    for (int i = 0; i < Blocks; ++i)
        page += "<p id='p" + std::to_string(i) + "'></p>";
    page += "</div></html>";
    struct Case
    {
        const char* name;
        std::vector<int> removed;
    };
    for (const Case& test : std::vector<Case>{{"first", {0}},
                                              {"middle", {5}},
                                              {"last", {11}},
                                              {"many in order", {0, 1, 2, 3, 4, 5, 6, 7}},
                                              {"many against order", {11, 10, 9, 8}},
                                              {"many scattered", {3, 9, 0, 6, 11, 1}},
                                              {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}}) {
        SCOPED_TRACE(test.name);
        const HtmlNodePtr root = loadPage(std::string("list-") + test.name + ".html", page);
        ASSERT_TRUE(root);
        const UIWidgetPtr list = root->getElementById("list")->getWidget();
        // Positions counted before the removals must not be answered after them.
        ASSERT_TRUE(list->querySelector("p:nth-child(2)"));
        std::vector<std::string> left;
        for (int i = 0; i < Blocks; ++i)
            left.push_back("p" + std::to_string(i));
        for (const int removed : test.removed) {
            const std::string id = "p" + std::to_string(removed);
            ASSERT_EQ(list->remove("#" + id), 1u) << id;
            left.erase(std::find(left.begin(), left.end(), id));
            std::vector<std::string> widgetIds;
            for (const UIWidgetPtr& child : list->getChildren()) {
                const int32_t index = static_cast<int32_t>(widgetIds.size()) + 1;
                widgetIds.push_back(child->getId());
                EXPECT_EQ(list->getChildIndex(child), index) << child->getId();
                EXPECT_EQ(child->getChildIndex(), index) << child->getId();
                EXPECT_EQ(list->getChildByIndex(index), child) << child->getId();
                EXPECT_EQ(child->getPrevWidget(), index > 1 ? list->getChildByIndex(index - 1) : nullptr);
                EXPECT_EQ(child->getNextWidget(), list->getChildByIndex(index + 1));
            }
            EXPECT_EQ(widgetIds, left) << "after " << id;
            std::vector<std::string> nodeIds;
            HtmlNodePtr previous;
            for (const HtmlNodePtr& node : list->getHtmlNode()->children) {
                nodeIds.push_back(node->getAttr("id"));
                EXPECT_EQ(node->prev.lock(), previous) << nodeIds.back();
                previous = node;
            }
            EXPECT_EQ(nodeIds, left) << "after " << id;
            std::vector<std::string> indexed;
            for (const HtmlNodePtr& node : root->getElementsByTagName("p"))
                indexed.push_back(node->getAttr("id"));
            EXPECT_EQ(indexed, left) << "after " << id;
        }
        drainLayout();
        std::vector<std::string> expected;
        for (size_t k = 0; k < left.size(); ++k) {
            expected.push_back(fmt::format("{} 0,{} 400x10", left[k], 10 * k));
            const UIWidgetPtr nth = list->querySelector(fmt::format("p:nth-child({})", k + 1));
            EXPECT_EQ(nth ? nth->getId() : "none", left[k]);
        }
        EXPECT_EQ(boxesIn(root, expected), expected);
        EXPECT_FALSE(list->querySelector(fmt::format("p:nth-child({})", left.size() + 1)));
    }
}
