#include "ui/ui_flex_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "core/clamped_cast.h"
#include "core/logger.h"
#include "ui/layout_arithmetic.h"
#include "ui/ui_widget.h"

namespace {

constexpr double Unlimited = std::numeric_limits<double>::infinity();
// Growing and shrinking stop once this little is left to share out.
constexpr double FreeSpaceEpsilon = 0.1;

struct RelayoutQueue
{
    std::vector<UIWidgetPtr> list;
    std::unordered_set<UIWidget*> members;
};

struct ThreadState
{
    int depth = 0;
    std::array<RelayoutQueue, LayoutFlex::MaxNestingDepth + 1> queues;
};

ThreadState& threadState()
{
    thread_local ThreadState state;
    return state;
}

RelayoutQueue* currentQueue()
{
    ThreadState& state = threadState();
    if (state.depth < 1 || state.depth > LayoutFlex::MaxNestingDepth)
        return nullptr;
    return &state.queues[state.depth];
}

bool hasAncestor(const UIWidget& widget, const UIWidget* ancestor)
{
    for (UIWidgetPtr parent = widget.getParent(); parent; parent = parent->getParent()) {
        if (parent.get() == ancestor)
            return true;
    }
    return false;
}

double clampSize(double value, double low, double high) { return std::min(high, std::max(low, value)); }

// Halves away from zero; a size beyond an int takes the nearest one.
int roundToInt(double value) { return stdext::clampedCast<int>(value < 0 ? value - 0.5 : value + 0.5); }

bool isAutomatic(CssUnit unit) { return unit == CssUnit::Auto || unit == CssUnit::FitContent; }

void markForResolve(CssLength& length)
{
    length.needsResolve = true;
    length.stamp = 0;
}

double minimumOf(int limit) { return limit < 0 ? -Unlimited : limit; }
double maximumOf(int limit) { return limit <= 0 ? Unlimited : limit; }

// Puts a widget's width or height length back when it goes out of scope, exceptions included.
class LengthRestore
{
public:
    explicit LengthRestore(CssLength& length) : m_length(length), m_saved(length) {}
    ~LengthRestore() { m_length = m_saved; }
    LengthRestore(const LengthRestore&) = delete;
    LengthRestore& operator=(const LengthRestore&) = delete;

private:
    CssLength& m_length;
    CssLength m_saved;
};

// Puts back only the unit: what the measurement resolved, and the request to resolve again, stay.
class UnitRestore
{
public:
    explicit UnitRestore(CssLength& length) : m_length(length), m_saved(length.unit) {}
    ~UnitRestore() { m_length.unit = m_saved; }
    UnitRestore(const UnitRestore&) = delete;
    UnitRestore& operator=(const UnitRestore&) = delete;

private:
    CssLength& m_length;
    CssUnit m_saved;
};

struct FlexItem
{
    // Set from the widget here; measureItem fills in the sizes. A constructor rather than value-initialising
    // the record, which clears it with a slow block store per item.
    FlexItem(UIWidget* item, int position, int32_t itemOrder, float itemGrow, float itemShrink, FlexBasis itemBasis,
             AlignSelf itemAlign)
        : widget(item), index(position), order(itemOrder), grow(std::max(0.0f, itemGrow)),
          shrink(std::max(0.0f, itemShrink)), basis(itemBasis), align(itemAlign)
    {
    }

    // Held by the container's children, or by the run's pins once anything may run scripts (see pinItems).
    UIWidget* widget = nullptr;
    int index = 0;
    int32_t order = 0;
    double grow = 0, shrink = 0;
    FlexBasis basis;
    AlignSelf align = AlignSelf::Stretch; // effective: never Auto
    // Written by measureItem for every item before anything reads them: left out of the constructor's stores,
    // which the measurement would only overwrite.
    double baseSize, mainSize;
    double minMain, maxMain;
    double crossMeasured, minCross, maxCross;
    double marginMainStart, marginMainEnd, marginCrossStart, marginCrossEnd;
    bool autoMainStart, autoMainEnd;
    double contentMain;
    double crossSize;
    double mainPos = 0, crossPos = 0;
    bool crossAuto;
    bool rectChanged = false;
    bool hadChildren = false; // had children when its rectangle changed
    bool frozen = false;  // grow and shrink: reached a limit
    bool resized = false; // re-measured for its final width

    double outer() const { return marginMainStart + mainSize + marginMainEnd; }
    double outerCross() const { return crossSize + marginCrossStart + marginCrossEnd; }
};

// A line is a run of items in sorted order.
struct FlexLine
{
    size_t begin = 0, end = 0;
    double crossSize = 0;
    double mainSize = 0;
    double offset = 0;

    size_t count() const { return end - begin; }
};

// Per depth, so a nested run keeps its parent's records; reused so a run allocates nothing once warm.
struct RunScratch
{
    std::vector<FlexItem> items;
    std::vector<FlexLine> lines;
    std::vector<UIWidgetPtr> pins;
};

AlignSelf effectiveAlignment(AlignSelf own, AlignItems containerAlign)
{
    if (own != AlignSelf::Auto)
        return own;
    switch (containerAlign) {
    case AlignItems::FlexStart: return AlignSelf::FlexStart;
    case AlignItems::FlexEnd: return AlignSelf::FlexEnd;
    case AlignItems::Center: return AlignSelf::Center;
    case AlignItems::Baseline: return AlignSelf::Baseline;
    default: return AlignSelf::Stretch;
    }
}

} // namespace

// The item and line records live only as long as the run. The axis is a template parameter: the per-item
// passes then read each field of their axis directly instead of choosing between two on every access.
template<bool Row>
class LayoutFlex::Run
{
public:
    Run(UIWidget& container, RunScratch& scratch)
        : c(container), items(scratch.items), lines(scratch.lines), pins(scratch.pins)
    {
        items.clear();
        lines.clear();
        pins.clear();
    }
    // The pins hold children: let them go, keeping only the capacity.
    ~Run()
    {
        items.clear();
        lines.clear();
        pins.clear();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    void run();

private:
    // Axis helpers: the main axis is horizontal for row directions.
    int mainExtent(const UIWidget& w) const { return row ? w.m_rect.width() : w.m_rect.height(); }
    int crossExtent(const UIWidget& w) const { return row ? w.m_rect.height() : w.m_rect.width(); }
    CssLength& mainLength(UIWidget& w) const { return row ? w.m_width : w.m_height; }
    CssLength& crossLength(UIWidget& w) const { return row ? w.m_height : w.m_width; }
    int minMainLimit(const UIWidget& w) const { return row ? w.m_minWidth : w.m_minHeight; }
    int maxMainLimit(const UIWidget& w) const { return row ? w.m_maxWidth : w.m_maxHeight; }
    int minCrossLimit(const UIWidget& w) const { return row ? w.m_minHeight : w.m_minWidth; }
    int maxCrossLimit(const UIWidget& w) const { return row ? w.m_maxHeight : w.m_maxWidth; }
    int mainPaddingStart() const { return row ? c.m_paddingLeft : c.m_paddingTop; }
    int mainPaddingEnd() const { return row ? c.m_paddingRight : c.m_paddingBottom; }
    int crossPaddingStart() const { return row ? c.m_paddingTop : c.m_paddingLeft; }
    int crossPaddingEnd() const { return row ? c.m_paddingBottom : c.m_paddingRight; }

    // Takes a reference to every item before the first call that may run scripts or layouts: these may drop
    // a child from the container, which must not free an item under the run. Plain items (no layout, no HTML
    // node, no nested work) never need it, which spares a reference count per item and pass.
    void pinItems();
    // Siblings lie apart in memory and the passes read a few cache lines of every one: asking for the lines
    // of a widget some items ahead lets the loads overlap instead of waiting one after the other.
    static constexpr size_t PrefetchDistance = 4;
    static void prefetchLayoutFields(const UIWidget* widget);
    static void prefetchPlaceFields(const UIWidget* widget);
    void setContainerExtent(bool mainAxis, int size);
    int ancestorWidth();
    double rowFillWidth();
    void collectItems();
    void measureItem(FlexItem& item);
    void buildLines();
    double lineCross(const FlexLine& line) const;
    void recomputeLineCrosses();
    void layoutMainAxis(FlexLine& line);
    void grow(FlexLine& line, double freeSpace);
    void shrink(FlexLine& line, double freeSpace);
    void remeasureRowItems();
    double totalCross() const;
    void layoutCrossAxis();
    void place();
    void followUp();
    void updateAbsoluteChildren();

    UIWidget& c;
    static constexpr bool row = Row;
    bool reverse = false, wrap = false;
    bool isFlexItem = false, parentColumn = false;
    double minMainInner = 0, maxMainInner = Unlimited;
    bool contentMain = false, contentCross = false;
    double availableMain = 0, availableCross = 0;
    double mainGap = 0, crossGap = 0;
    int cachedAncestorWidth = -1;
    bool hasAbsoluteChildren = false;
    bool anyCrossAuto = false; // an item's cross size is automatic
    // No item's order is below the one before it: collected in child order, the items are already sorted.
    bool collectedInOrder = true;
    bool anyHadChildren = false; // an item had children when place changed its rectangle
    double innerCross = 0; // G
    std::vector<FlexItem>& items;
    std::vector<FlexLine>& lines;
    std::vector<UIWidgetPtr>& pins;
    bool pinned = false;
};

template<bool Row>
void LayoutFlex::Run<Row>::pinItems()
{
    if (pinned)
        return;
    pinned = true;
    pins.reserve(items.size());
    for (const FlexItem& item : items)
        pins.push_back(item.widget->asUIWidget());
}

template<bool Row>
int LayoutFlex::Run<Row>::ancestorWidth()
{
    if (cachedAncestorWidth >= 0)
        return cachedAncestorWidth;
    int smallest = 0;
    for (UIWidgetPtr ancestor = c.getParent(); ancestor; ancestor = ancestor->getParent()) {
        const int content = std::max(0, ancestor->m_rect.width() - ancestor->m_paddingLeft - ancestor->m_paddingRight);
        if (content > 0 && (smallest == 0 || content < smallest))
            smallest = content;
        const CssUnit unit = ancestor->m_width.unit;
        if (content > 0 && (unit == CssUnit::Px || unit == CssUnit::Percent))
            break;
    }
    cachedAncestorWidth = smallest;
    return smallest;
}

template<bool Row>
double LayoutFlex::Run<Row>::rowFillWidth()
{
    double width = ancestorWidth() - std::max(0, c.m_marginRight) - std::max(0, c.m_marginLeft);
    return std::max(0.0, width) - c.m_paddingLeft - c.m_paddingRight;
}

template<bool Row>
void LayoutFlex::Run<Row>::setContainerExtent(bool mainAxis, int size)
{
    // The container's own layout runs scripts when it updates.
    if (c.m_layout)
        pinItems();
    const Rect& r = c.m_rect;
    if (mainAxis == row)
        c.setRect(Rect(r.left(), r.top(), size, r.height()));
    else
        c.setRect(Rect(r.left(), r.top(), r.width(), size));
}

template<bool Row>
void LayoutFlex::Run<Row>::run()
{
    const UIWidgetPtr parent = c.getParent();
    reverse = c.m_flexDirection == FlexDirection::RowReverse || c.m_flexDirection == FlexDirection::ColumnReverse;
    wrap = c.m_flexWrap != FlexWrap::NoWrap;
    isFlexItem = parent && c.m_positionKind != PositionKind::Absolute && parent->isFlexContainer();
    parentColumn = parent && isColumnDirection(parent->m_flexDirection);

    const double mainPaddings = mainPaddingStart() + mainPaddingEnd();
    const double crossPaddings = crossPaddingStart() + crossPaddingEnd();
    const int minMain = minMainLimit(c), maxMain = maxMainLimit(c);
    minMainInner = minMain < 1 ? 0 : std::max(0.0, minMain - mainPaddings);
    maxMainInner = maxMain < 1 ? Unlimited : std::max(0.0, maxMain - mainPaddings);

    const CssUnit mainUnit = mainLength(c).unit;
    contentMain = mainUnit == CssUnit::FitContent ||
                  (mainUnit == CssUnit::Auto && (!row || c.m_display == DisplayType::InlineFlex));
    if (isFlexItem && mainExtent(c) >= 1 && parentColumn == !row)
        contentMain = false;

    availableMain = std::max(0.0, mainExtent(c) - mainPaddings);
    availableCross = std::max(0.0, crossExtent(c) - crossPaddings);

    // A block-level row without a width of its own fills the room its ancestors give it. A widget without an
    // HTML node has no CSS width, which counts as auto.
    if (row && c.m_display == DisplayType::Flex && !isFlexItem) {
        const double fill = rowFillWidth();
        if (fill > 0)
            availableMain = fill;
        contentMain = false;
    }
    if (row && wrap && availableMain <= 0) {
        const double fill = rowFillWidth();
        if (fill > 0)
            availableMain = fill;
    }
    mainGap = row ? c.m_columnGap : c.m_rowGap;
    crossGap = row ? c.m_rowGap : c.m_columnGap;

    collectItems();
    if (items.empty()) {
        updateAbsoluteChildren();
        return;
    }

    const auto byOrder = [](const FlexItem& a, const FlexItem& b) {
        return a.order != b.order ? a.order < b.order : a.index < b.index;
    };
    // Most rows keep child order; sorting them would only move the records about.
    if (!collectedInOrder)
        std::stable_sort(items.begin(), items.end(), byOrder);
    buildLines();

    const CssUnit crossUnit = crossLength(c).unit;
    contentCross = crossUnit == CssUnit::FitContent ||
                   (crossUnit == CssUnit::Auto && (row || c.m_display == DisplayType::InlineFlex));
    if (isFlexItem && crossExtent(c) > 0)
        contentCross = false;
    if (contentCross) {
        double total = totalCross();
        const int minCross = minCrossLimit(c), maxCross = maxCrossLimit(c);
        if (minCross > 0)
            total = std::max(total, std::max(0.0, minCross - crossPaddings));
        if (maxCross > 0)
            total = std::min(total, std::max(0.0, maxCross - crossPaddings));
        innerCross = std::max(total, 0.0);
    } else {
        innerCross = availableCross;
        if (lines.size() == 1)
            lines[0].crossSize = std::max(innerCross, 0.0);
    }

    for (FlexLine& line : lines)
        layoutMainAxis(line);
    if (row)
        remeasureRowItems();
    layoutCrossAxis();
    place();
    followUp();
}

template<bool Row>
void LayoutFlex::Run<Row>::prefetchLayoutFields(const UIWidget* widget)
{
    if (!widget)
        return;
    // No two of these lie a cache line or more apart from the rectangle on, so every line from the rectangle
    // to the flex basis is asked for, wherever the widget starts in a line.
    __builtin_prefetch(&widget->m_htmlNode);
    __builtin_prefetch(&widget->m_rect);
    __builtin_prefetch(&widget->m_minWidth);
    __builtin_prefetch(&widget->m_marginTopAuto);
    __builtin_prefetch(&widget->m_height);
    __builtin_prefetch(&widget->m_display);
    __builtin_prefetch(&widget->m_flexBasis);
}

template<bool Row>
void LayoutFlex::Run<Row>::prefetchPlaceFields(const UIWidget* widget)
{
    if (!widget)
        return;
    // setRect and updateLayout read the parent, the flags, the rectangle, limits and paint marks, the layout
    // and the sizes' units; place asks for the children, whose list ends a line further on.
    __builtin_prefetch(&widget->m_parent);
    __builtin_prefetch(reinterpret_cast<const char*>(&widget->m_children + 1) - 1);
    __builtin_prefetch(&widget->m_flags);
    __builtin_prefetch(&widget->m_rect);
    __builtin_prefetch(&widget->m_minWidth);
    __builtin_prefetch(&widget->m_layout);
    __builtin_prefetch(&widget->m_height);
}

template<bool Row>
void LayoutFlex::Run<Row>::collectItems()
{
    int index = 0;
    // Gathered here rather than in the members: the loop's calls would make the compiler store them every item.
    bool crossAuto = false;
    bool inOrder = true;
    int32_t lastOrder = std::numeric_limits<int32_t>::min();
    // By index: a size update must not leave a dangling iterator behind should it change the children.
    for (size_t k = 0; k < c.m_children.size(); ++k) {
        if (k + PrefetchDistance < c.m_children.size())
            prefetchLayoutFields(c.m_children[k + PrefetchDistance].get());
        UIWidget* const child = c.m_children[k].get();
        if (!child || child->m_display == DisplayType::None)
            continue;
        if (child->m_positionKind == PositionKind::Absolute) {
            hasAbsoluteChildren = true;
            continue;
        }
        // The size update may drop the child from the container: its pin keeps it.
        if (child->m_htmlNode) {
            pinItems();
            pins.push_back(c.m_children[k]);
            child->updateHtmlSize();
        } else if (pinned) {
            pins.push_back(c.m_children[k]);
        }
        FlexItem& item = items.emplace_back(child, index++, child->m_order, child->m_flexGrow, child->m_flexShrink,
                                            child->m_flexBasis, effectiveAlignment(child->m_alignSelf, c.m_alignItems));
        measureItem(item);
        crossAuto = crossAuto || item.crossAuto;
        inOrder = inOrder && item.order >= lastOrder;
        lastOrder = item.order;
    }
    anyCrossAuto = crossAuto;
    collectedInOrder = inOrder;
}

template<bool Row>
void LayoutFlex::Run<Row>::measureItem(FlexItem& item)
{
    UIWidget& child = *item.widget;
    if (!row && isAutomatic(child.m_width.unit)) {
        if (!wrap) {
            if (availableCross > 0 && item.align == AlignSelf::Stretch) {
                pinItems();
                const int width = std::max(
                    0, roundToInt(std::max(availableCross - child.m_marginLeft - child.m_marginRight, 0.0)));
                const Rect& r = child.m_rect;
                child.setRect(Rect(r.left(), r.top(), width, r.height()));
                LengthRestore restore(child.m_width);
                child.m_width.unit = CssUnit::Px;
                child.m_width.number = width;
                child.m_width.needsResolve = false;
                if (isAutomatic(child.m_height.unit))
                    markForResolve(child.m_height);
                LayoutFlex::queueRelayout(child.asUIWidget());
                LayoutFlex::flushRelayouts();
                child.updateHtmlSize();
            }
        } else {
            markForResolve(child.m_width);
            UnitRestore restore(child.m_width);
            child.m_width.unit = CssUnit::FitContent;
            child.updateHtmlSize();
        }
    }
    CssLength& mainDim = mainLength(child);
    if ((item.basis.kind == FlexBasis::Auto || item.basis.kind == FlexBasis::Content) && isAutomatic(mainDim.unit)) {
        markForResolve(mainDim);
        UnitRestore restore(mainDim);
        mainDim.unit = CssUnit::FitContent;
        child.updateHtmlSize();
    }

    // The box's own extent is read only where the length does not give the size.
    const auto measured = [&](const CssLength& length, bool main, double available) -> double {
        if (length.unit == CssUnit::Px)
            return length.number;
        if (length.unit == CssUnit::Percent)
            return available > 0 ? length.number * available / 100.0 : 0.0;
        return main ? mainExtent(child) : crossExtent(child);
    };
    item.contentMain = measured(mainDim, true, availableMain);
    item.crossMeasured = measured(crossLength(child), false, availableCross);

    switch (item.basis.kind) {
    case FlexBasis::Pixels: item.baseSize = item.basis.value; break;
    case FlexBasis::Percent: item.baseSize = availableMain > 0 ? item.basis.value * availableMain / 100.0 : 0.0; break;
    default: item.baseSize = item.contentMain; break;
    }

    item.minMain = minimumOf(minMainLimit(child));
    item.maxMain = maximumOf(maxMainLimit(child));
    item.minCross = minimumOf(minCrossLimit(child));
    item.maxCross = maximumOf(maxCrossLimit(child));
    item.mainSize = clampSize(item.baseSize, item.minMain, item.maxMain);
    item.crossSize = clampSize(item.crossMeasured, item.minCross, item.maxCross);
    item.crossAuto = isAutomatic(crossLength(child).unit);

    if (row) {
        item.marginMainStart = child.m_marginLeft;
        item.marginMainEnd = child.m_marginRight;
        item.autoMainStart = child.m_marginLeftAuto;
        item.autoMainEnd = child.m_marginRightAuto;
        item.marginCrossStart = child.m_marginTop;
        item.marginCrossEnd = child.m_marginBottom;
    } else {
        item.marginMainStart = child.m_marginTop;
        item.marginMainEnd = child.m_marginBottom;
        item.autoMainStart = child.m_marginTopAuto;
        item.autoMainEnd = child.m_marginBottomAuto;
        item.marginCrossStart = child.m_marginLeft;
        item.marginCrossEnd = child.m_marginRight;
    }
    if (reverse) {
        std::swap(item.marginMainStart, item.marginMainEnd);
        std::swap(item.autoMainStart, item.autoMainEnd);
    }
}

template<bool Row>
void LayoutFlex::Run<Row>::buildLines()
{
    lines.clear();
    if (!wrap || availableMain <= 0) {
        lines.push_back({.begin = 0, .end = items.size()});
        recomputeLineCrosses();
        return;
    }
    // Each line's cross size is taken in the same pass, as lineCross would find it. The records are read
    // through a local: the compiler would reload them after every line added.
    const size_t count = items.size();
    const FlexItem* const records = items.data();
    FlexLine line;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const FlexItem& item = records[i];
        const double outer = item.outer();
        if (line.count() > 0) {
            sum += mainGap;
            if (sum + outer - 0.5 > availableMain) {
                lines.push_back(line);
                line = FlexLine{.begin = i, .end = i};
                sum = 0;
            }
        }
        line.end = i + 1;
        line.crossSize = std::max(line.crossSize, item.outerCross());
        sum += outer;
    }
    lines.push_back(line);
}

template<bool Row>
double LayoutFlex::Run<Row>::lineCross(const FlexLine& line) const
{
    double largest = 0;
    for (size_t i = line.begin; i < line.end; ++i)
        largest = std::max(largest, items[i].outerCross());
    return largest;
}

template<bool Row>
void LayoutFlex::Run<Row>::recomputeLineCrosses()
{
    for (FlexLine& line : lines)
        line.crossSize = lineCross(line);
}

template<bool Row>
double LayoutFlex::Run<Row>::totalCross() const
{
    double total = 0;
    for (const FlexLine& line : lines)
        total += line.crossSize;
    return total + crossGap * static_cast<double>(lines.size() - 1);
}

template<bool Row>
void LayoutFlex::Run<Row>::layoutMainAxis(FlexLine& line)
{
    const auto usedSpace = [&] {
        double used = 0;
        for (size_t i = line.begin; i < line.end; ++i)
            used += items[i].outer();
        return used + mainGap * static_cast<double>(line.count() - 1);
    };
    double used = 0;
    int autoCount = 0;
    for (size_t i = line.begin; i < line.end; ++i) {
        const FlexItem& item = items[i];
        used += item.outer();
        autoCount += int(item.autoMainStart) + int(item.autoMainEnd);
    }
    used += mainGap * static_cast<double>(line.count() - 1);

    double inner = availableMain;
    if (contentMain) {
        for (size_t i = line.begin; i < line.end; ++i) {
            FlexItem& item = items[i];
            if (item.contentMain > item.mainSize)
                item.mainSize = clampSize(item.contentMain, item.minMain, item.maxMain);
        }
        used = usedSpace();
        inner = clampSize(used, minMainInner, maxMainInner);
    }

    const double freeSpace = inner - used;
    if (freeSpace > 0) {
        if (autoCount == 0) {
            grow(line, freeSpace);
        } else {
            const double share = freeSpace / autoCount;
            for (size_t i = line.begin; i < line.end; ++i) {
                FlexItem& item = items[i];
                if (item.autoMainStart)
                    item.marginMainStart = share;
                if (item.autoMainEnd)
                    item.marginMainEnd = share;
            }
        }
    } else if (freeSpace < 0) {
        shrink(line, freeSpace);
    }

    line.mainSize = usedSpace();
    const double rest = inner - line.mainSize;
    const double restPos = std::max(rest, 0.0);
    const double n = static_cast<double>(line.count());
    double start = 0, spacing = mainGap;
    switch (c.m_justifyContent) {
    case JustifyContent::FlexEnd: start = rest; break;
    case JustifyContent::Center: start = rest * 0.5; break;
    case JustifyContent::SpaceBetween:
        if (line.count() >= 2)
            spacing = restPos / (n - 1) + mainGap;
        break;
    case JustifyContent::SpaceAround:
        spacing = restPos / n + mainGap;
        start = spacing * 0.5;
        break;
    case JustifyContent::SpaceEvenly:
        spacing = restPos / (n + 1) + mainGap;
        start = spacing;
        break;
    default: break;
    }

    if (!reverse) {
        double cursor = start;
        for (size_t i = line.begin; i < line.end; ++i) {
            FlexItem& item = items[i];
            cursor += item.marginMainStart;
            item.mainPos = cursor;
            cursor += item.mainSize + item.marginMainEnd + spacing;
        }
    } else {
        double cursor = inner - start;
        for (size_t i = line.begin; i < line.end; ++i) {
            FlexItem& item = items[i];
            cursor -= item.marginMainStart + item.mainSize;
            item.mainPos = cursor;
            cursor -= item.marginMainEnd + spacing;
        }
    }
}

template<bool Row>
void LayoutFlex::Run<Row>::grow(FlexLine& line, double freeSpace)
{
    if (freeSpace <= FreeSpaceEpsilon)
        return;
    // Nothing is frozen in the first round: its weight is taken while the marks are cleared.
    double weight = 0;
    for (size_t i = line.begin; i < line.end; ++i) {
        items[i].frozen = false;
        weight += items[i].grow;
    }
    while (weight > 0) {
        bool froze = false;
        const double perWeight = freeSpace / weight;
        for (size_t i = line.begin; i < line.end; ++i) {
            FlexItem& item = items[i];
            if (item.frozen)
                continue;
            double share = perWeight * item.grow;
            if (item.mainSize + share > item.maxMain) {
                item.frozen = true;
                froze = true;
                share = item.maxMain - item.mainSize;
            }
            item.mainSize += share;
            freeSpace -= share;
            if (freeSpace <= FreeSpaceEpsilon)
                break;
        }
        if (!froze || freeSpace <= FreeSpaceEpsilon)
            break;
        weight = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            if (!items[i].frozen)
                weight += items[i].grow;
        }
    }
}

template<bool Row>
void LayoutFlex::Run<Row>::shrink(FlexLine& line, double freeSpace)
{
    double amount = -freeSpace;
    double remaining = amount;
    for (size_t i = line.begin; i < line.end; ++i)
        items[i].frozen = false;
    while (amount > FreeSpaceEpsilon) {
        double weight = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            if (!items[i].frozen)
                weight += items[i].shrink * items[i].baseSize;
        }
        if (weight <= 0)
            break;
        bool froze = false;
        for (size_t i = line.begin; i < line.end; ++i) {
            FlexItem& item = items[i];
            if (item.frozen)
                continue;
            double cut = item.shrink * item.baseSize * (amount / weight);
            if (item.mainSize - cut < item.minMain) {
                item.frozen = true;
                froze = true;
                cut = item.mainSize - item.minMain;
            }
            item.mainSize -= cut;
            remaining -= cut;
            if (remaining <= FreeSpaceEpsilon)
                break;
        }
        amount = remaining;
        if (!froze)
            break;
    }
}

template<bool Row>
void LayoutFlex::Run<Row>::remeasureRowItems()
{
    // Only items of automatic height are measured again; without one, the line crosses stay as they are.
    if (!anyCrossAuto)
        return;
    bool any = false;
    for (size_t i = 0; i < items.size(); ++i) {
        FlexItem& item = items[i];
        if (!item.crossAuto)
            continue;
        const int width = std::max(0, roundToInt(item.mainSize));
        UIWidget& child = *item.widget;
        if (width != child.m_rect.width()) {
            pinItems();
            const Rect& r = child.m_rect;
            child.setRect(Rect(r.left(), r.top(), width, r.height()));
            LayoutFlex::queueRelayout(child.asUIWidget());
            item.resized = true;
            any = true;
        }
    }
    if (any)
        LayoutFlex::flushRelayouts();

    for (size_t i = 0; i < items.size(); ++i) {
        FlexItem& item = items[i];
        UIWidget& child = *item.widget;
        if (!item.crossAuto || (!item.resized && child.m_rect.height() > 0))
            continue;
        pinItems();
        if (child.isFlexContainer()) {
            const bool needsResolve = child.m_width.needsResolve;
            child.m_width.needsResolve = false;
            struct Restore
            {
                CssLength& length;
                bool value;
                ~Restore() { length.needsResolve = value; }
            } restore{child.m_width, needsResolve};
            LayoutFlex::update(child.asUIWidget());
        } else {
            child.updateText();
            for (const UIWidgetPtr& grandChild : child.getChildren())
                grandChild->updateHtmlSize();
        }
        item.crossMeasured = child.m_rect.height();
        item.crossSize = clampSize(item.crossMeasured, item.minCross, item.maxCross);
    }

    recomputeLineCrosses();
    if (!contentCross && lines.size() == 1)
        lines[0].crossSize = std::max(innerCross, 0.0);
}

template<bool Row>
void LayoutFlex::Run<Row>::layoutCrossAxis()
{
    const double freeSpace = innerCross - totalCross();
    const double freePos = std::max(freeSpace, 0.0);
    const double count = static_cast<double>(lines.size());
    double start = 0, spacing = crossGap;
    switch (c.m_alignContent) {
    case AlignContent::FlexStart: break;
    case AlignContent::FlexEnd: start = freeSpace; break;
    case AlignContent::Center: start = freeSpace * 0.5; break;
    case AlignContent::SpaceBetween:
        if (lines.size() > 1)
            spacing = crossGap + freePos / (count - 1);
        break;
    case AlignContent::SpaceAround:
        spacing = freePos / count + crossGap;
        start = spacing * 0.5;
        break;
    case AlignContent::SpaceEvenly:
        spacing = freePos / (count + 1) + crossGap;
        start = spacing;
        break;
    default:
        if (freePos > 0) {
            for (FlexLine& line : lines)
                line.crossSize += freePos / count;
        }
        break;
    }

    double offset = start;
    const auto visit = [&](FlexLine& line) {
        line.offset = offset;
        offset += line.crossSize + spacing;
    };
    if (c.m_flexWrap == FlexWrap::WrapReverse)
        std::for_each(lines.rbegin(), lines.rend(), visit);
    else
        std::for_each(lines.begin(), lines.end(), visit);

    for (const FlexLine& line : lines) {
        for (size_t i = line.begin; i < line.end; ++i) {
            FlexItem& item = items[i];
            const double space = std::max(0.0, line.crossSize - item.marginCrossStart - item.marginCrossEnd);
            if (item.align == AlignSelf::Stretch && item.crossAuto)
                item.crossSize = clampSize(space, item.minCross, item.maxCross);
            else
                item.crossSize = std::min(space, clampSize(item.crossSize, item.minCross, item.maxCross));
            if (item.align == AlignSelf::FlexEnd)
                item.crossPos = line.offset + line.crossSize - item.marginCrossEnd - item.crossSize;
            else if (item.align == AlignSelf::Center)
                item.crossPos = line.offset + item.marginCrossStart +
                                (line.crossSize - item.crossSize - item.marginCrossStart - item.marginCrossEnd) * 0.5;
            else
                item.crossPos = line.offset + item.marginCrossStart;
        }
    }
}

template<bool Row>
void LayoutFlex::Run<Row>::place()
{
    // Saturating: the container may lie anywhere in int's range.
    const int originX = ui::saturatingAdd(c.m_rect.left(), c.m_paddingLeft);
    const int originY = ui::saturatingAdd(c.m_rect.top(), c.m_paddingTop);
    // Read once: setRect is opaque to the compiler, which would load them again for every item, though
    // nothing it runs touches this run's records (a nested run has its own).
    const size_t count = items.size();
    FlexItem* const records = items.data();
    bool withChildren = false;
    for (size_t i = 0; i < count; ++i) {
        if (i + PrefetchDistance < count)
            prefetchPlaceFields(records[i + PrefetchDistance].widget);
        FlexItem& item = records[i];
        const int mainSize = std::max(0, roundToInt(item.mainSize));
        const int crossSize = std::max(0, roundToInt(item.crossSize));
        const int width = row ? mainSize : crossSize;
        const int height = row ? crossSize : mainSize;
        const int x = ui::saturatingAdd(originX, roundToInt(row ? item.mainPos : item.crossPos));
        const int y = ui::saturatingAdd(originY, roundToInt(row ? item.crossPos : item.mainPos));
        UIWidget& widget = *item.widget;
        // A layout of the item's own updates with it and calls scripts.
        if (widget.m_layout)
            pinItems();
        item.rectChanged = widget.setRect(Rect(x, y, width, height));
        // Asked while the widget is at hand: followUp would load its lines again.
        item.hadChildren = item.rectChanged && widget.hasChildren();
        withChildren = withChildren || item.hadChildren;
    }
    anyHadChildren = withChildren;
}

template<bool Row>
void LayoutFlex::Run<Row>::followUp()
{
    bool resized = false;
    const auto limited = [](int size, int minimum, int maximum) {
        size = std::max(size, 0);
        if (minimum >= 0 && minimum > size)
            size = minimum;
        if (maximum > 0 && maximum < size)
            size = maximum;
        return size;
    };
    if (contentMain) {
        double longest = 0;
        for (const FlexLine& line : lines)
            longest = std::max(longest, line.mainSize);
        const int size = limited(roundToInt(mainPaddingStart() + longest + mainPaddingEnd()), minMainLimit(c),
                                 maxMainLimit(c));
        if (size != mainExtent(c)) {
            setContainerExtent(true, size);
            resized = true;
        }
    }
    if (contentCross) {
        const int size = limited(roundToInt(crossPaddingStart() + totalCross() + crossPaddingEnd()), minCrossLimit(c),
                                 maxCrossLimit(c));
        if (size != crossExtent(c)) {
            setContainerExtent(false, size);
            resized = true;
        }
    }
    const UIWidgetPtr parent = c.getParent();
    if (resized && c.m_positionKind != PositionKind::Absolute && parent) {
        if (isAutomatic(parent->m_width.unit))
            markForResolve(parent->m_width);
        if (isAutomatic(parent->m_height.unit))
            markForResolve(parent->m_height);
        parent->scheduleLayoutUpdate(UIWidget::PropSizeUpdatePending);
    }

    // Only items with children have more to do; the flag spares the second pass a look at every widget.
    // Unpinned, nothing has run since place that could change a child list: without an item that had
    // children there, there is nothing to queue.
    bool anyQueued = false;
    for (size_t i = 0; (pinned || anyHadChildren) && i < items.size(); ++i) {
        FlexItem& item = items[i];
        item.rectChanged = item.rectChanged && (pinned ? item.widget->hasChildren() : item.hadChildren);
        if (item.rectChanged) {
            pinItems();
            LayoutFlex::queueRelayout(item.widget->asUIWidget());
            anyQueued = true;
        }
    }
    LayoutFlex::flushRelayouts();

    for (size_t i = 0; anyQueued && i < items.size(); ++i) {
        const FlexItem& item = items[i];
        if (!item.rectChanged || !item.widget->hasChildren())
            continue;
        UIWidget& child = *item.widget;
        if (!child.isFlexContainer()) {
            for (const UIWidgetPtr& grandChild : child.getChildren())
                grandChild->updateHtmlSize();
            continue;
        }
        LengthRestore restoreWidth(child.m_width);
        LengthRestore restoreHeight(child.m_height);
        child.m_width.unit = CssUnit::Px;
        child.m_width.number = std::max(0, child.m_rect.width());
        child.m_width.needsResolve = false;
        child.m_height.unit = CssUnit::Px;
        child.m_height.number = std::max(0, child.m_rect.height());
        child.m_height.needsResolve = false;
        LayoutFlex::update(child.asUIWidget());
    }
    updateAbsoluteChildren();
}

template<bool Row>
void LayoutFlex::Run<Row>::updateAbsoluteChildren()
{
    if (!hasAbsoluteChildren)
        return;
    for (size_t k = 0; k < c.m_children.size(); ++k) {
        const UIWidgetPtr child = c.m_children[k];
        if (child && child->m_positionKind == PositionKind::Absolute)
            child->updateHtmlSize();
    }
}

void LayoutFlex::update(const UIWidgetPtr& container)
{
    if (!container || container->m_inFlexPass)
        return;
    ThreadState& state = threadState();
    if (state.depth >= MaxNestingDepth) {
        g_logger.warning("LayoutFlex: maximum nesting depth ({}) exceeded, skipping layout", MaxNestingDepth);
        return;
    }
    container->m_inFlexPass = true;
    ++state.depth;
    struct RunGuard
    {
        UIWidget& container;
        ThreadState& state;
        ~RunGuard()
        {
            flushRelayouts();
            container.m_inFlexPass = false;
            --state.depth;
        }
    } guard{*container, state};
    thread_local std::array<RunScratch, MaxNestingDepth + 1> scratch;
    if (isColumnDirection(container->m_flexDirection))
        Run<false>(*container, scratch[state.depth]).run();
    else
        Run<true>(*container, scratch[state.depth]).run();
}

void LayoutFlex::queueRelayout(const UIWidgetPtr& widget)
{
    RelayoutQueue* queue = currentQueue();
    if (!queue || !widget || widget->isDestroyed())
        return;
    if (queue->members.contains(widget.get()))
        return;
    for (UIWidgetPtr parent = widget->getParent(); parent; parent = parent->getParent()) {
        if (queue->members.contains(parent.get()))
            return;
    }
    std::erase_if(queue->list, [&](const UIWidgetPtr& queued) {
        if (!queued->isDestroyed() && !hasAncestor(*queued, widget.get()))
            return false;
        queue->members.erase(queued.get());
        return true;
    });
    queue->list.push_back(widget);
    queue->members.insert(widget.get());
}

void LayoutFlex::flushRelayouts()
{
    RelayoutQueue* queue = currentQueue();
    if (!queue)
        return;
    // Marking sizes queues nothing, so the list does not change while it is walked.
    for (const UIWidgetPtr& widget : queue->list) {
        if (queue->members.erase(widget.get()) && !widget->isDestroyed())
            widget->invalidateAutoSizes();
    }
    queue->list.clear();
    queue->members.clear();
}

int LayoutFlex::currentDepth() { return threadState().depth; }
