// UIGraph: line graphs of integer values over the padding rect. Each graph keeps the last values added
// (up to the capacity), is scaled to its own minimum and maximum and, while the pointer hovers the widget,
// shows the value under the pointer in an info box with a marker on the line; labels on the left give the
// range and the average. Graphs are addressed from scripts by 1-based index.
//
// Threads: the logic thread; drawSelf (with the point and hover caches) while the foreground-UI pool is
// prepared, the logic thread waiting. The queued line actions run on the render thread with copies of what
// they draw.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/point.h"
#include "core/rect.h"
#include "ui/ui_widget.h"

class UIGraph : public UIWidget
{
public:
    static std::shared_ptr<UIGraph> create() { return std::make_shared<UIGraph>(); }

    void drawSelf(DrawPoolType drawPane) override;

    // Returns the new graph's index.
    size_t createGraph();
    size_t getGraphsCount() const { return m_graphs.size(); }
    void clear();
    // With ignoreSmallValues, runs of values of 2 or less are dropped, up to ten in a row.
    void addValue(size_t graph, int32_t value, bool ignoreSmallValues = false);
    // Negative keeps every value; the graphs are trimmed at their next addValue.
    void setCapacity(int32_t capacity);
    void setTitle(const std::string& title);
    void setShowLabels(bool show);
    void setShowInfo(bool show);
    void setLineWidth(size_t graph, int width);
    void setLineColor(size_t graph, const Color& color);
    void setInfoText(size_t graph, const std::string& text);
    void setInfoLineColor(size_t graph, const Color& color);
    void setTextBackground(size_t graph, const Color& color);
    void setGraphVisible(size_t graph, bool visible);

    // "999", "1.5K", "2K", "2.5KK", "150KK", "-1.2K".
    static std::string formatLabel(int32_t value);

    // For tests and tools: a graph's values and screen points (0-based index). The points are one per value
    // while the values fit the pixel columns, else each column's lowest and highest value.
    const std::deque<int32_t>& getValues(size_t index) const { return m_graphs[index].values; }
    const std::vector<Point>& getLinePoints(size_t index) const { return m_graphs[index].points; }
    const Rect& getInfoBox(size_t index) const { return m_graphs[index].infoBox; }
    const std::string& getMinLabel() const { return m_minLabel; }
    const std::string& getMaxLabel() const { return m_maxLabel; }
    const std::string& getAverageLabel() const { return m_avgLabel; }

protected:
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onLayoutUpdate() override;
    void onVisibilityChange(bool visible) override;

private:
    struct Graph
    {
        std::deque<int32_t> values;
        std::vector<Point> points;
        std::pair<Point, Point> infoLine;
        Rect infoBox;
        Rect placedInfoBox;
        Rect infoTextRect;
        Rect legendSquare{0, 0, 10, 10};
        Rect valueMarker{0, 0, 5, 5};
        Rect markerFrame{0, 0, 7, 7};
        std::string hoverText;
        std::string infoText{"Value: "};
        Color infoLineColor{Color::white};
        Color textBackground{0, 0, 0, 100};
        Color lineColor{Color::white};
        int lineWidth{1};
        int hoveredIndex{-1};
        bool visible{true};
    };

    // The lines are laid out again at the next draw, which the repaint asks for.
    void markChanged();
    // The graph of a 1-based index; null, after the warning, when there is none.
    Graph* graphAt(size_t index, const char* operation);
    void updateGraph();
    // True when the graph's hover info changed.
    bool updateInfo(Graph& graph);
    void separateInfoBoxes();
    void drawLabel(const std::string& text, int y) const;

    std::string m_minLabel;
    std::string m_maxLabel;
    std::string m_avgLabel;
    std::string m_title;
    bool m_showLabels{true};
    bool m_showInfo{true};
    bool m_needsUpdate{false};
    int64_t m_capacity{100};
    uint64_t m_smallValueRun{0};
    std::vector<Graph> m_graphs;
    // The render thread's scratch for line vertices, reused from action to action.
    std::shared_ptr<std::vector<float>> m_lineVertices{std::make_shared<std::vector<float>>()};
};

using UIGraphPtr = std::shared_ptr<UIGraph>;
