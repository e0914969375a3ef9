/*
 * Keeps series of integers per graph and turns them into screen points, each graph scaled to its
 * own minimum and maximum. Setters and addValue only store data and set m_needsUpdate or ask for a
 * repaint. drawSelf runs updateGraph when the flag is set, then, while hovered, updateInfo finds
 * the value under the pointer and separateInfoBoxes moves the graphs' info boxes apart. Lines are
 * queued as pool actions that carry their own point copies and refill one shared vertex vector.
 */
#include "client/widgets/ui_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/platform/platform_window.h"
#include "core/logger.h"
#include "graphics/bitmap_font.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter.h"

namespace {

// A run of small values is dropped until it grows past this many.
constexpr uint64_t MaxDroppedSmallValues = 10;
// Values at or below this count as small for addValue's ignoreSmallValues.
constexpr int32_t SmallValue = 2;
const Color GraphTextColor(192, 192, 192, 255);
constexpr float QuarterTurn = -1.5707964f;

// Truncates toward zero: -2.7 gives -2, where a floor would give -3.
int truncated(float value) { return static_cast<int>(std::trunc(value)); }

// An empty rect overlaps nothing.
bool overlaps(const Rect& a, const Rect& b) { return a.isValid() && b.isValid() && a.intersects(b); }

// Keeps an item's height and centres it vertically in the box.
void centreIn(Rect& item, const Rect& box)
{
    // A box of height 20 at top 100 and an item of height 9 give a top of 100 + 9 − 4 = 105.
    item.moveTo(item.left(), box.top() + (box.height() - 1) / 2 - (item.height() - 1) / 2);
}

// More values than pixel columns: each column keeps its lowest and its highest value, so the line still
// reaches every value while its points stay bounded by the widget's width. The one nearer the previous
// column's last point comes first, which keeps the steps between columns short.
template<typename YOf>
void thinToColumns(const std::deque<int32_t>& values, float step, float x1, const YOf& yOf, std::vector<Point>& points)
{
    // With step 0.5 and x1 10, indices 0 and 1 map to column 10, and indices 2 and 3 to column 11.
    const auto columnOf = [step, x1](size_t index) { return truncated(static_cast<float>(index) * step + x1); };
    // At most two points per column; the column count is about values × step, plus slack for
    // rounding.
    points.reserve(2 * static_cast<size_t>(static_cast<float>(values.size()) * step + 2.0f));
    auto it = values.begin();
    size_t index = 0;
    while (it != values.end()) {
        const int column = columnOf(index);
        auto lowest = it;
        auto highest = it;
        // The inner loop advances while the next value falls in the same column; strict
        // comparisons keep the first of equal values.
        for (++it, ++index; it != values.end() && columnOf(index) == column; ++it, ++index) {
            if (*it < *lowest)
                lowest = it;
            else if (*it > *highest)
                highest = it;
        }
        const int low = yOf(*lowest);
        const int high = yOf(*highest);
        // When both give the same screen y, one point is enough; continue is fine because the
        // inner loop has already moved it past this column.
        if (low == high) {
            points.emplace_back(column, low);
            continue;
        }
        // In the first column the values' own order decides; after that, the y closer to the last
        // point goes first: last 70, low 80, high 20 gives |10| ≤ |50|, so low comes first.
        bool lowFirst = lowest < highest;
        if (!points.empty())
            lowFirst = std::abs(low - points.back().y) <= std::abs(high - points.back().y);
        points.emplace_back(column, lowFirst ? low : high);
        points.emplace_back(column, lowFirst ? high : low);
    }
}

} // namespace

size_t UIGraph::createGraph()
{
    m_graphs.emplace_back();
    markChanged();
    // The size after adding is the new graph's 1-based index.
    return m_graphs.size();
}

void UIGraph::clear()
{
    m_graphs.clear();
    markChanged();
}

void UIGraph::markChanged()
{
    m_needsUpdate = true;
    markForRepaint();
}

UIGraph::Graph* UIGraph::graphAt(size_t index, const char* operation)
{
    // Script indexes are 1-based: 1 is m_graphs[0], and 0 is out of range.
    if (index >= 1 && index <= m_graphs.size())
        return &m_graphs[index - 1];
    g_logger.warning("[UIGraph::{} ({})] Graph of index {} out of bounds.", operation, getId(), index);
    return nullptr;
}

void UIGraph::addValue(size_t graphIndex, int32_t value, bool ignoreSmallValues)
{
    if (graphIndex < 1 || graphIndex > m_graphs.size()) {
        g_logger.warning("[UIGraph::addValue ({})] Graph of index {} out of bounds. Use:\n"
                         "    if graph:getGraphsCount() == 0 then\n"
                         "        graph:createGraph()\n"
                         "        graph:setLineWidth(1, 1)\n"
                         "        graph:setLineColor(1, \"#FF0000\")\n"
                         "    end\n"
                         "    graph:addValue(1,value)",
                         getId(), graphIndex);
        return;
    }
    Graph& graph = m_graphs[graphIndex - 1];
    if (ignoreSmallValues) {
        // A value can be dropped only when it and the graph's last value are both 2 or less. The
        // run counter is shared by all graphs of the widget.
        if (!graph.values.empty() && graph.values.back() <= SmallValue && value <= SmallValue) {
            // Ten small values in a row are dropped; the eleventh is kept and resets the count, as
            // does any value that is not dropped.
            if (++m_smallValueRun <= MaxDroppedSmallValues)
                return;
        }
        m_smallValueRun = 0;
    }
    graph.values.push_back(value);
    // A negative capacity keeps everything; the size check comes first, so an empty graph loses nothing.
    if (m_capacity >= 0) {
        // A capacity of 0 empties the graph again, the new value included.
        while (!graph.values.empty() && graph.values.size() > static_cast<uint64_t>(m_capacity))
            graph.values.pop_front();
    }
    markChanged();
}

void UIGraph::setCapacity(int32_t capacity)
{
    m_capacity = capacity;
    // No repaint is asked for here, so new points wait for the next draw that something else
    // triggers.
    m_needsUpdate = true;
}

void UIGraph::setTitle(const std::string& title)
{
    m_title = title;
    markForRepaint();
}

void UIGraph::setShowLabels(bool show)
{
    m_showLabels = show;
    markForRepaint();
}

void UIGraph::setShowInfo(bool show)
{
    m_showInfo = show;
    markForRepaint();
}

void UIGraph::setLineWidth(size_t index, int width)
{
    if (Graph* graph = graphAt(index, "setLineWidth")) {
        graph->lineWidth = width;
        markChanged();
    }
}

void UIGraph::setLineColor(size_t index, const Color& color)
{
    if (Graph* graph = graphAt(index, "setLineColor")) {
        graph->lineColor = color;
        markForRepaint();
    }
}

void UIGraph::setInfoText(size_t index, const std::string& text)
{
    if (Graph* graph = graphAt(index, "setInfoText")) {
        graph->infoText = text;
        // The hover text is made again at the next draw, not only when the pointer moves to another value.
        graph->hoveredIndex = -1;
        markForRepaint();
    }
}

void UIGraph::setInfoLineColor(size_t index, const Color& color)
{
    if (Graph* graph = graphAt(index, "setInfoLineColor")) {
        graph->infoLineColor = color;
        markForRepaint();
    }
}

void UIGraph::setTextBackground(size_t index, const Color& color)
{
    if (Graph* graph = graphAt(index, "setTextBackground")) {
        graph->textBackground = color;
        markForRepaint();
    }
}

void UIGraph::setGraphVisible(size_t index, bool visible)
{
    if (Graph* graph = graphAt(index, "setGraphVisible")) {
        graph->visible = visible;
        markForRepaint();
    }
}

std::string UIGraph::formatLabel(int32_t value)
{
    // In 64 bits: the magnitude of the most negative value does not fit in 32.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(value));
    const std::string sign = value < 0 ? "-" : "";
    if (magnitude < 1000)
        return sign + std::to_string(magnitude);
    if (magnitude < 1000000) {
        const float thousands = static_cast<float>(magnitude) / 1000.0f;
        // 1500 gives 1.5 and "1.5K"; 2000 gives exactly 2 and "2K".
        if (thousands == std::trunc(thousands))
            return fmt::format("{}{}K", sign, static_cast<int64_t>(thousands));
        // The one decimal is rounded: 1999 gives "2.0K".
        return fmt::format("{}{:.1f}K", sign, thousands);
    }
    const float millions = static_cast<float>(magnitude) / 1000000.0f;
    // From 100 million on the decimal is dropped: 150,500,000 gives "150KK", while 2,500,000 gives
    // "2.5KK".
    if (millions >= 100.0f || millions == std::trunc(millions))
        return fmt::format("{}{}KK", sign, static_cast<int64_t>(millions));
    return fmt::format("{}{:.1f}KK", sign, millions);
}

void UIGraph::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    UIWidget::onGeometryChange(oldRect, newRect);
    m_needsUpdate = true;
}

void UIGraph::onLayoutUpdate()
{
    UIWidget::onLayoutUpdate();
    m_needsUpdate = true;
}

void UIGraph::onVisibilityChange(bool visible)
{
    UIWidget::onVisibilityChange(visible);
    // Hiding clears the flag; showing the widget again asks for a fresh layout.
    m_needsUpdate = visible;
}

void UIGraph::updateGraph()
{
    // Returning early leaves m_needsUpdate set, so the layout is tried again at the next draw.
    if (!getRect().isValid())
        return;
    // These defaults remain when no graph has values.
    m_minLabel = "0";
    m_maxLabel = "1";
    m_avgLabel = "0.5";
    if (!m_graphs.empty()) {
        const Rect padding = getPaddingRect();
        const float x1 = static_cast<float>(padding.left());
        const float y1 = static_cast<float>(padding.top());
        const auto width = static_cast<float>(padding.width());
        const auto height = static_cast<float>(padding.height());
        for (Graph& graph : m_graphs) {
            graph.points.clear();
            if (graph.values.empty())
                continue;
            // A flat graph uses range 1, so every value lands at y1 + height.
            const auto [lo, hi] = std::minmax_element(graph.values.begin(), graph.values.end());
            const float low = static_cast<float>(*lo);
            const float high = static_cast<float>(*hi);
            const float range = high - low == 0.0f ? 1.0f : high - low;
            // step is the pixel distance between neighbours: 101 values over 200 px give 2, and
            // 401 values give 0.5. A single value uses a divisor of 1.
            const float step = width / static_cast<float>(std::max<size_t>(1, graph.values.size() - 1));
            const auto yOf = [&](int32_t value) {
                // Higher values get a smaller y: height 100, y1 10, low 0 and range 50 put the
                // value 25 at 110 − 50 = 60.
                return truncated(height + y1 - (static_cast<float>(value) - low) / range * height);
            };
            if (step >= 1.0f) {
                graph.points.reserve(graph.values.size());
                for (size_t i = 0; i < graph.values.size(); ++i)
                    graph.points.emplace_back(truncated(static_cast<float>(i) * step + x1), yOf(graph.values[i]));
            } else if (step >= 0.0f) {
                // Paddings wider than the widget leave no column for any point.
                thinToColumns(graph.values, step, x1, yOf, graph.points);
            }
            // The labels are overwritten for each graph, so min and max come from the last graph
            // that has values.
            m_minLabel = formatLabel(*lo);
            m_maxLabel = formatLabel(*hi);
        }
        const Graph& first = m_graphs.front();
        if (!first.values.empty()) {
            float sum = 0.0f;
            for (const int32_t value : first.values)
                sum += static_cast<float>(value);
            // The average comes only from the first graph and is truncated: values 1 and 2 give
            // 1.5 and the label "1".
            m_avgLabel = formatLabel(truncated(sum / static_cast<float>(first.values.size())));
        }
    }
    m_needsUpdate = false;
}

bool UIGraph::updateInfo(Graph& graph)
{
    if (graph.values.empty())
        return false;
    const Rect padding = getPaddingRect();
    const int x1 = padding.left();
    const int y1 = padding.top();
    const int x2 = padding.right();
    const int y2 = padding.bottom();
    const auto count = static_cast<int>(graph.values.size());
    // The step spreads the values over x2 − x1 + 1 pixels, counting both edge columns.
    const float step = static_cast<float>(x2 - x1 + 1) / static_cast<float>(std::max(1, count - 1));
    const int pointerX = g_window.getMousePosition().x;
    // Paddings as wide as the widget leave no column: the pointer is over the first value then.
    const int index =
        step > 0.0f ? std::clamp(truncated(static_cast<float>(pointerX - x1) / step + 0.5f), 0, count - 1) : 0;
    // An unchanged index keeps the previous box, text and marker; setInfoText resets the index to
    // force a rebuild.
    if (index == graph.hoveredIndex)
        return false;
    graph.hoveredIndex = index;

    const int32_t value = graph.values[static_cast<size_t>(index)];
    // t is the hovered value's x, on the same step as the pointer mapping.
    const float t = static_cast<float>(index) * step + static_cast<float>(x1);
    graph.infoLine = {Point(truncated(t), y1), Point(truncated(t), y2)};
    graph.hoverText = fmt::format("{} {}", graph.infoText, formatLabel(value));

    const auto [lo, hi] = std::minmax_element(graph.values.begin(), graph.values.end());
    const float low = static_cast<float>(*lo);
    const float range = *hi - *lo == 0 ? 1.0f : static_cast<float>(*hi) - low;
    const auto height = static_cast<float>(y2 - y1 + 1);
    // e is the value's screen y, scaled like updateGraph but over this padding height.
    const float e = static_cast<float>(y1) + height - (static_cast<float>(value) - low) / range * height;

    const BitmapFontPtr& font = getFontPtr();
    const Size text = font ? font->calculateTextRectSize(graph.hoverText) : Size(0, 0);
    const int w = text.width();
    const int h = text.height();
    const int top = truncated(e - static_cast<float>(h + 8) * 0.5f);
    int left = 0;
    int right = 0;
    // Values in the right half put the box 10 px to the left of the line, others 10 px to its
    // right; the box is the text width plus 23 wide.
    if (t >= static_cast<float>(x1 + (x2 - x1) / 2)) {
        right = truncated(t - 10.0f);
        left = right - w - 23;
    } else {
        left = truncated(t + 10.0f);
        right = left + w + 23;
    }
    graph.infoBox = Rect(Point(left, top), Point(right, top + h + 7));
    const Rect& box = graph.infoBox;
    // The text sits against the box's right side, leaving room on the left for the legend square.
    graph.infoTextRect = Rect(Point(box.right() - w - 3, box.top() + 4), Point(box.right() - 4, box.top() + 3 + h));
    graph.legendSquare.moveTo(truncated(static_cast<float>(box.left()) + static_cast<float>(h - 2) * 0.5f),
                              box.top() + (box.bottom() - box.top()) / 2 - 4);
    graph.valueMarker.moveTo(truncated(t - 3.0f), truncated(e - 3.0f));
    graph.markerFrame.moveTo(graph.valueMarker.left() - 1, graph.valueMarker.top() - 1);
    // placedInfoBox keeps this unseparated position, so separation starts from it each time rather
    // than from a box it already moved.
    graph.placedInfoBox = graph.infoBox;
    return true;
}

void UIGraph::separateInfoBoxes()
{
    const Rect padding = getPaddingRect();
    std::vector<Rect> placed(m_graphs.size());
    for (size_t k = 0; k < m_graphs.size(); ++k) {
        Graph& graph = m_graphs[k];
        // placed holds the final boxes of earlier graphs; later graphs' entries are still
        // default-constructed Rects at this point.
        Rect box = graph.placedInfoBox;
        placed[k] = box;
        for (size_t j = 0; j < m_graphs.size(); ++j) {
            if (j == k)
                continue;
            const Rect& other = placed[j];
            // The box first goes 2 px above the other; if that leaves the padding it is clamped to
            // the top and, if it still overlaps, goes 2 px below instead, then it is kept inside
            // the bottom.
            if (overlaps(box, other))
                box.moveTo(box.left(), other.top() - 2 - (box.height() - 1));
            if (box.top() < padding.top())
                box.moveTo(box.left(), padding.top());
            if (overlaps(box, other))
                box.moveTo(box.left(), other.bottom() + 2);
            if (box.bottom() > padding.bottom())
                box.moveTo(box.left(), padding.bottom() - (box.height() - 1));
        }
        graph.infoBox = box;
        // Only the vertical position follows the moved box; the text and legend keep their x.
        centreIn(graph.infoTextRect, box);
        centreIn(graph.legendSquare, box);
        placed[k] = box;
    }
}

void UIGraph::drawSelf(DrawPoolType drawPane)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (drawPane != DrawPoolType::FOREGROUND || !pool)
        return;
    // The hover info follows the pointer, read here: the interface keeps being prepared.
    pool->markTimedFrame();
    if (getBackgroundColor().aF() > 0.003f)
        drawBackground(getRect());
    drawImage(getRect());
    // The layout is redone here at most once per draw, however many changes came before.
    if (m_needsUpdate)
        updateGraph();

    // With no graphs, only the background, image, border, icon and text are drawn.
    if (!m_graphs.empty()) {
        for (const Graph& graph : m_graphs) {
            if (!graph.visible || graph.points.empty())
                continue;
            // Each action refills the shared scratch vector from its own copy of the points before
            // drawing, so whatever an earlier action left there does not matter.
            pool->addAction([points = graph.points, width = graph.lineWidth, color = graph.lineColor,
                             vertices = m_lineVertices] {
                vertices->clear();
                for (const Point& point : points) {
                    vertices->push_back(static_cast<float>(point.x));
                    vertices->push_back(static_cast<float>(point.y));
                }
                g_painter->setColor(color);
                g_painter->drawLines(vertices->data(), static_cast<int>(points.size()), static_cast<float>(width));
            });
        }

        const bool showInfo = m_showInfo && hasState(Fw::HoverState);
        if (showInfo) {
            bool changed = false;
            for (Graph& graph : m_graphs) {
                if (!graph.visible)
                    continue;
                // updateInfo is called first so that it runs for every visible graph instead of
                // being skipped by the || once changed is true.
                changed = updateInfo(graph) || changed;
                if (graph.hoveredIndex < 0)
                    continue;
                pool->addAction([line = graph.infoLine, color = graph.infoLineColor, vertices = m_lineVertices] {
                    vertices->assign({static_cast<float>(line.first.x), static_cast<float>(line.first.y),
                                      static_cast<float>(line.second.x), static_cast<float>(line.second.y)});
                    g_painter->setColor(color);
                    g_painter->drawLines(vertices->data(), 2, 1.0f);
                });
            }
            // Boxes are separated again only when some graph's hover info changed; otherwise each
            // infoBox keeps its earlier separated place.
            if (changed)
                separateInfoBoxes();
            for (const Graph& graph : m_graphs) {
                if (!graph.visible || graph.hoveredIndex < 0)
                    continue;
                // The white frame is queued first, so the coloured marker lies over it with one
                // pixel of frame showing on each side.
                g_drawPool.addFilledRect(graph.markerFrame, Color::white);
                g_drawPool.addFilledRect(graph.valueMarker, graph.lineColor);
            }
            const BitmapFontPtr& font = getFontPtr();
            for (const Graph& graph : m_graphs) {
                if (!graph.visible || graph.hoveredIndex < 0)
                    continue;
                // Info boxes are queued after all markers, so a box lies over the markers of other
                // graphs.
                g_drawPool.addFilledRect(graph.infoBox, graph.textBackground);
                g_drawPool.addFilledRect(graph.legendSquare, graph.lineColor);
                if (font)
                    font->drawText(graph.hoverText, graph.infoTextRect, GraphTextColor, Fw::AlignLeftCenter);
            }
        }

        const BitmapFontPtr& font = getFontPtr();
        const Rect padding = getPaddingRect();
        if (font && !m_title.empty())
            font->drawText(m_title, padding, GraphTextColor, Fw::AlignTopCenter);
        if (m_showLabels) {
            drawLabel(m_maxLabel, padding.top());
            drawLabel(m_minLabel, padding.bottom());
            // The midpoint is computed in 64 bits, so bottom − top cannot overflow.
            drawLabel(m_avgLabel, static_cast<int>(padding.top() + (int64_t{padding.bottom()} - padding.top()) / 2));
        }
    }

    drawBorder(getRect());
    drawIcon(getRect());
    drawText(getRect());
}

void UIGraph::drawLabel(const std::string& text, int y) const
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    const BitmapFontPtr& font = getFontPtr();
    if (!pool || !font)
        return;
    const int x1 = getPaddingRect().left();
    pool->pushTransformMatrix();
    // The label is turned about a point 10 px left of the padding, at its own y.
    pool->rotate(static_cast<float>(x1 - 10), static_cast<float>(y), QuarterTurn);
    // The 100 by 16 rect is centred on the pivot, so the turned text stays centred there.
    const Rect rect(Point(x1 - 60, y - 8), Point(x1 + 39, y + 7));
    static constexpr std::array<std::pair<Point, int>, 8> Shadows = {{
        {Point(-1, -1), 200}, {Point(1, -1), 200}, {Point(-1, 1), 200}, {Point(1, 1), 200},
        {Point(0, -1), 150}, {Point(0, 1), 150}, {Point(-1, 0), 150}, {Point(1, 0), 150},
    }};
    // Eight one-pixel black copies, alpha 200 on the diagonals and 150 on the straight sides,
    // outline the text before it is drawn on top.
    for (const auto& [offset, alpha] : Shadows) {
        Rect shadow = rect;
        shadow.translate(offset);
        font->drawText(text, shadow, Color(0, 0, 0, alpha), Fw::AlignCenter);
    }
    font->drawText(text, rect, GraphTextColor, Fw::AlignCenter);
    // The pop pairs with the push, so drawing after this is not rotated.
    pool->popTransformMatrix();
}
