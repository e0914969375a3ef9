// The graph widget's labels, its line points across the padding rect, and its value window.
#include <algorithm>

#include "client/widgets/ui_graph.h"
#include "client/widgets/widget_fixture.h"

TEST(GraphLabels, ShortenThousandsAndMillions)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"},          {999, "999"},         {1000, "1K"},          {1500, "1.5K"},
        {2000, "2K"},      {-1200, "-1.2K"},     {2500000, "2.5KK"},    {150000000, "150KK"},
        {1000000, "1KK"},  {-2147483647 - 1, "-2147KK"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(UIGraph::formatLabel(value), text) << value;
}

namespace {

using GraphWidgetTest = WidgetTest;

} // namespace

TEST_F(GraphWidgetTest, ValuesSpanThePaddingRectOldestLeftMaximumTop)
{
    const auto graph = make<UIGraph>(Rect(10, 20, 101, 51));
    ASSERT_EQ(graph->createGraph(), 1u);
    for (const int32_t value : {5, 15, 10})
        graph->addValue(1, value);
    render(graph);
    // Step 101 / 2; height 51: the maximum at the top, the minimum one past the bottom.
    EXPECT_THAT(graph->getLinePoints(0), testing::ElementsAre(Point(10, 71), Point(60, 20), Point(111, 45)));
    EXPECT_EQ(graph->getMinLabel(), "5");
    EXPECT_EQ(graph->getMaxLabel(), "15");
    EXPECT_EQ(graph->getAverageLabel(), "10");

    // Equal values run flat along one past the bottom; a single value sits on the left edge.
    ASSERT_EQ(graph->createGraph(), 2u);
    graph->addValue(2, 7);
    render(graph);
    EXPECT_THAT(graph->getLinePoints(1), testing::ElementsAre(Point(10, 71)));
    EXPECT_EQ(graph->getMaxLabel(), "7") << "the last graph with values gives the range";
    EXPECT_EQ(graph->getAverageLabel(), "10") << "the first graph gives the average";

    graph->clear();
    render(graph);
    EXPECT_EQ(graph->getMinLabel(), "0");
    EXPECT_EQ(graph->getMaxLabel(), "1");
    EXPECT_EQ(graph->getAverageLabel(), "0.5");
}

TEST_F(GraphWidgetTest, MoreValuesThanPixelColumnsKeepEachColumnsLowestAndHighest)
{
    // Nine values over 4 pixels: two values a column, the last one past the right edge.
    const auto graph = make<UIGraph>(Rect(0, 0, 4, 11));
    graph->createGraph();
    graph->setCapacity(-1);
    for (const int32_t value : {5, 0, 10, 5, 5, 5, 10, 5, 0})
        graph->addValue(1, value);
    render(graph);
    // y: 0 at 11, 5 at 5, 10 at 0. The first column's extremes in the order they came, then in each column
    // the one nearer the previous point first; equal ones once.
    EXPECT_THAT(graph->getLinePoints(0), testing::ElementsAre(Point(0, 5), Point(0, 11), Point(1, 5), Point(1, 0),
                                                              Point(2, 5), Point(3, 5), Point(3, 0), Point(4, 11)));

    // A hundred thousand values over 260 pixels keep at most two points a column, and a lone spike and dip
    // among them still show.
    const auto wide = make<UIGraph>(Rect(0, 0, 260, 100));
    wide->createGraph();
    wide->setCapacity(-1);
    for (int32_t i = 0; i < 100000; ++i)
        wide->addValue(1, i == 54321 ? 1000 : i == 76543 ? -1000 : i % 7);
    render(wide);
    const std::vector<Point>& points = wide->getLinePoints(0);
    EXPECT_LE(points.size(), 2u * 261u);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; }));
    EXPECT_EQ(points.front().x, 0);
    const auto [top, bottom] = std::minmax_element(points.begin(), points.end(),
                                                   [](const Point& a, const Point& b) { return a.y < b.y; });
    EXPECT_EQ(top->y, 0);
    EXPECT_EQ(bottom->y, 100);
    EXPECT_LT(top->x, bottom->x) << "the spike came first";
}

TEST_F(GraphWidgetTest, TheWindowKeepsTheLastValuesAndDropsRunsOfSmallOnes)
{
    const auto graph = make<UIGraph>(Rect(0, 0, 50, 50));
    graph->createGraph();
    graph->setCapacity(3);
    for (int32_t v = 1; v <= 4; ++v)
        graph->addValue(1, v);
    EXPECT_THAT(graph->getValues(0), testing::ElementsAre(2, 3, 4));

    graph->setCapacity(-1);
    for (int32_t v = 0; v < 5; ++v)
        graph->addValue(1, 9);
    EXPECT_EQ(graph->getValues(0).size(), 8u) << "a negative capacity keeps everything";

    graph->setCapacity(100);
    graph->addValue(1, 1);
    // Ten small values after a small one are dropped; the eleventh is kept, and a larger one always is.
    for (int i = 0; i < 10; ++i)
        graph->addValue(1, i % 3, true);
    EXPECT_EQ(graph->getValues(0).back(), 1);
    graph->addValue(1, 2, true);
    EXPECT_EQ(graph->getValues(0).back(), 2);
    graph->addValue(1, 3, true);
    EXPECT_EQ(graph->getValues(0).back(), 3);

    graph->setCapacity(0);
    graph->addValue(1, 5);
    EXPECT_TRUE(graph->getValues(0).empty());
    graph->createGraph();
    graph->addValue(2, 5);
    EXPECT_TRUE(graph->getValues(1).empty()) << "an empty graph loses nothing and keeps nothing";
}

TEST_F(GraphWidgetTest, HoveredBoxesThatWouldOverlapStackInsideThePaddingRect)
{
    g_ui.resize(Surface);
    const auto graph = make<UIGraph>(Rect(0, 0, 100, 200));
    g_ui.getRootWidget()->addChild(graph);
    for (size_t index : {graph->createGraph(), graph->createGraph()}) {
        graph->addValue(index, 0);
        graph->addValue(index, 10);
    }
    // The pointer rests at (0, 0): both graphs show their oldest value, 0, at the bottom.
    g_ui.updateHoveredWidget(true);
    ASSERT_TRUE(graph->isHovered());
    render(graph);
    const Rect first = graph->getInfoBox(0);
    const Rect second = graph->getInfoBox(1);
    EXPECT_EQ(first.bottom(), 199) << "kept inside the padding rect";
    EXPECT_EQ(second.bottom(), first.top() - 2);
    EXPECT_EQ(second.height(), first.height());
    EXPECT_EQ(second.left(), first.left());
    g_ui.getRootWidget()->removeChild(graph);
}
