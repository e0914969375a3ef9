// The widget's rectangle, its size limits, margins and paddings, and the one gate every change of the
// rectangle goes through (setRect), with its deferred geometry event.
#include <algorithm>
#include <limits>

#include "app/platform/platform_window.h"
#include "core/event_dispatcher.h"
#include "ui/layout_arithmetic.h"
#include "ui/ui_layout.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// Binds r into b keeping r's size; a rectangle larger than b ends at b's left and top edges. In 64 bits: the
// shifts between far-apart rectangles would wrap.
Rect boundInto(const Rect& r, const Rect& b)
{
    // A null rectangle on either side comes back unchanged.
    if (r.isNull() || b.isNull())
        return r;
    int64_t left = r.left();
    int64_t top = r.top();
    const int64_t width = r.width();
    const int64_t height = r.height();
    // Right and bottom are pulled in first, then left and top are raised: with b from 0 to 99, r
    // at 90 and width 20 gets left 99 - 20 + 1 = 80. An r of width 150 gets -50, which the max
    // below raises to 0, so its overflow lies past b's right edge.
    if (left + width - 1 > b.right())
        left = int64_t{b.right()} - width + 1;
    if (top + height - 1 > b.bottom())
        top = int64_t{b.bottom()} - height + 1;
    left = std::max<int64_t>(left, b.left());
    top = std::max<int64_t>(top, b.top());
    return ui::saturatedRect(left, top, width, height);
}

Rect shifted(const Rect& r, int64_t dx, int64_t dy)
{
    // dx and dy are 64-bit, so each sum is taken in 64 bits before ui::saturatedRect builds the
    // result.
    return ui::saturatedRect(r.left() + dx, r.top() + dy, r.width(), r.height());
}

// A negative maximum means no upper bound, and a negative minimum counts as 0. The maximum is
// applied last, so it wins over a larger minimum. A request of 300 with limits 50 and 200 gives
// 200; a request of -5 with both limits at -1 gives 0.
int clampExtent(int requested, int minimum, int maximum)
{
    const int upper = maximum < 0 ? std::numeric_limits<int>::max() : maximum;
    return std::min(std::max(std::max(minimum, 0), requested), upper);
}

} // namespace

// Callers write the rectangle edge by edge just before the call: loaded as one vector, it would wait for those
// stores to reach the cache on every call of a layout's loop.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
bool UIWidget::setRect(const Rect& rect)
{
    Rect newRect = rect;
    // -1 marks a limit as unset. With all four unset, the rectangle is taken as given, negative
    // sizes included.
    if (m_minWidth != -1 || m_minHeight != -1 || m_maxWidth != -1 || m_maxHeight != -1) {
        const int width = clampExtent(rect.width(), m_minWidth, m_maxWidth);
        const int height = clampExtent(rect.height(), m_minHeight, m_maxHeight);
        newRect = ui::saturatedRect(rect.left(), rect.top(), width, height);
    }
    // An HTML widget's fixed record keeps the number written; layouts resize it without changing that.
    if (!m_htmlNode) {
        // This runs before the equality check, so a px record follows the clamped size even when
        // the rectangle itself does not change.
        if (m_width.unit == CssUnit::Px)
            m_width.computed = newRect.width();
        if (m_height.unit == CssUnit::Px)
            m_height.computed = newRect.height();
    }

    // No change means no repaint, layout or event, which lets the size-limit setters re-apply
    // m_rect at no cost.
    if (newRect == m_rect)
        return false;
    const Rect oldRect = std::exchange(m_rect, newRect);
    // Drawn where it is now from the next frame on, before its geometry event comes.
    markForRepaint();
    updateLayout();
    // m_rect must already be replaced here, because the shift is taken from oldRect against the
    // new rectangle.
    shiftFlexContent(oldRect);
    // Only the first change before the dispatcher runs posts an event; its oldRect stands for the
    // whole batch.
    postGeometryEvent(oldRect);
    return true;
}

void UIWidget::shiftFlexContent(const Rect& oldRect)
{
    // Inside a flex pass the flex layout places every box itself.
    if (!m_htmlNode || !isFlexContainer() || m_inFlexPass || (m_parent && m_parent->m_inFlexPass))
        return;
    // Only a move is carried over to the content; after a resize the content must be laid out
    // anew. An old rect of (10,10,100,50) and a new one of (30,5,100,50) shift every descendant by
    // 20 and -5.
    if (m_rect.size() != oldRect.size())
        return;
    const int64_t dx = int64_t{m_rect.left()} - oldRect.left();
    const int64_t dy = int64_t{m_rect.top()} - oldRect.top();
    if (dx == 0 && dy == 0)
        return;
    // A moved container keeps its laid-out content: the boxes move with it instead of being laid out again.
    // An explicit stack, so a deep tree cannot exhaust the call stack.
    std::vector<UIWidget*> pending;
    const auto pushChildren = [&pending](const UIWidget& widget) {
        for (const UIWidgetPtr& child : widget.m_children)
            pending.push_back(child.get());
    };
    pushChildren(*this);
    while (!pending.empty()) {
        UIWidget* widget = pending.back();
        pending.pop_back();
        // A destroyed widget is skipped before its children are pushed, so its whole subtree stays
        // where it was.
        if (widget->isDestroyed())
            continue;
        // The rect is written directly, not through setRect, so descendants get no size limits,
        // repaint, layout or geometry event of their own.
        widget->m_rect = shifted(widget->m_rect, dx, dy);
        for (TextEventRect& region : widget->m_textEventRects)
            region.rect = shifted(region.rect, dx, dy);
        pushChildren(*widget);
    }
}

void UIWidget::postGeometryEvent(const Rect& oldRect)
{
    // While an event is pending, later changes only update m_rect; the queued call compares that
    // final rectangle with the first old one.
    if (testFlag(PropGeometryEventPending))
        return;
    m_flags |= PropGeometryEventPending;
    // The lambda holds a UIWidgetPtr from asUIWidget for the deferred call.
    g_dispatcher.deferEvent([self = asUIWidget(), oldRect] { self->runGeometryEvent(oldRect); });
}

void UIWidget::runGeometryEvent(const Rect& oldRect)
{
    // The flag is cleared first, so a setRect made by the handlers below posts a new event instead
    // of being dropped.
    m_flags &= ~PropGeometryEventPending;
    const Rect newRect = m_rect;
    // A batch that returned to where it began, A to B to A, fires nothing.
    if (newRect == oldRect)
        return;
    if (newRect.contains(g_window.getMousePosition()))
        g_ui.updateHoveredWidget(false);
    static const LuaEventKey widthChangeEvent("onWidthChange");
    static const LuaEventKey heightChangeEvent("onHeightChange");
    static const LuaEventKey resizeEvent("onResize");
    // Width and height events fire only for an axis that changed, while onResize and
    // onGeometryChange fire for any change.
    if (newRect.width() != oldRect.width())
        callLuaField(widthChangeEvent, newRect.width(), oldRect.width());
    if (newRect.height() != oldRect.height())
        callLuaField(heightChangeEvent, newRect.height(), oldRect.height());
    callLuaField(resizeEvent, oldRect, newRect);
    onGeometryChange(oldRect, newRect);
}

void UIWidget::move(int x, int y)
{
    if (x == m_rect.left() && y == m_rect.top())
        return;
    // There is one deferred setRect per batch of moves; each further move only writes the
    // position.
    if (!testFlag(PropMovePending)) {
        m_flags |= PropMovePending;
        g_dispatcher.deferEvent([self = asUIWidget()] {
            const Rect rect = self->m_rect;
            // Always a change for setRect, so the layout and the geometry event follow.
            self->m_rect = Rect();
            // This uses the rectangle as it stands when the deferred call runs, so the last move
            // wins and the size limits apply only now.
            self->setRect(rect);
            self->m_flags &= ~PropMovePending;
        });
    }
    // The new position holds at once: move(40, 20) on (0,0,100,30) reads back (40,20,100,30)
    // before any layout has run.
    m_rect = ui::saturatedRect(x, y, m_rect.width(), m_rect.height());
}

void UIWidget::bindRectToParent()
{
    if (isDestroyed())
        return;
    Rect rect = m_rect;
    // The rect is bound into the parent's padding rect; setRect then applies the size limits,
    // which may still resize it after the binding.
    if (m_parent)
        rect = boundInto(rect, m_parent->getPaddingRect());
    setRect(rect);
}

Rect UIWidget::getMarginRect() const
{
    // Each margin moves its edge outward, in 64 bits so that large margins cannot wrap; a negative
    // margin moves its edge inward.
    return ui::saturatedRectFromCorners(int64_t{m_rect.left()} - m_marginLeft, int64_t{m_rect.top()} - m_marginTop,
                                        int64_t{m_rect.right()} + m_marginRight,
                                        int64_t{m_rect.bottom()} + m_marginBottom);
}

Rect UIWidget::getPaddingRect() const
{
    // Paddings move the edges inward; bindRectToParent binds children into this area.
    return ui::saturatedRectFromCorners(int64_t{m_rect.left()} + m_paddingLeft, int64_t{m_rect.top()} + m_paddingTop,
                                        int64_t{m_rect.right()} - m_paddingRight,
                                        int64_t{m_rect.bottom()} - m_paddingBottom);
}

Rect UIWidget::getChildrenRect() const
{
    Rect childrenRect;
    for (const UIWidgetPtr& child : m_children) {
        // Hidden children and children with an invalid rectangle add nothing to the union.
        if (!child->isExplicitlyVisible() || !child->getRect().isValid())
            continue;
        const Rect marginRect = child->getMarginRect();
        childrenRect = childrenRect.isValid() ? childrenRect.united(marginRect) : marginRect;
    }
    const Rect paddingRect = getPaddingRect();
    if (!childrenRect.isValid())
        return paddingRect;
    // The result grows to at least the padding rect's size but keeps the children's top-left: a
    // padding rect of (10,10,200,100) with one child margin rect of (10,10,50,300) gives
    // (10,10,200,300).
    const int width = std::max(childrenRect.width(), paddingRect.width());
    const int height = std::max(childrenRect.height(), paddingRect.height());
    return ui::saturatedRect(childrenRect.left(), childrenRect.top(), width, height);
}

void UIWidget::setMinWidth(int minWidth)
{
    // The current rectangle is re-applied so the new limit takes effect at once; setting -1
    // removes the limit but does not restore a size it cut.
    m_minWidth = minWidth;
    setRect(m_rect);
}

void UIWidget::setMinHeight(int minHeight)
{
    m_minHeight = minHeight;
    setRect(m_rect);
}

void UIWidget::setMaxWidth(int maxWidth)
{
    m_maxWidth = maxWidth;
    setRect(m_rect);
}

void UIWidget::setMaxHeight(int maxHeight)
{
    m_maxHeight = maxHeight;
    setRect(m_rect);
}

void UIWidget::setMinSize(const Size& size)
{
    // Both limits are stored before the single setRect, so they are applied together.
    m_minWidth = size.width();
    m_minHeight = size.height();
    setRect(m_rect);
}

void UIWidget::setMaxSize(const Size& size)
{
    m_maxWidth = size.width();
    m_maxHeight = size.height();
    setRect(m_rect);
}

void UIWidget::setMarginTop(int margin)
{
    // A fixed margin ends the automatic one on that side, and both the parent's layout and its
    // flex layout are asked to update.
    m_marginTop = margin;
    m_marginTopAuto = false;
    updateParentLayout();
    updateParentFlexLayout();
}

void UIWidget::setMarginRight(int margin)
{
    m_marginRight = margin;
    m_marginRightAuto = false;
    updateParentLayout();
    updateParentFlexLayout();
}

void UIWidget::setMarginBottom(int margin)
{
    m_marginBottom = margin;
    m_marginBottomAuto = false;
    updateParentLayout();
    updateParentFlexLayout();
}

void UIWidget::setMarginLeft(int margin)
{
    m_marginLeft = margin;
    m_marginLeftAuto = false;
    updateParentLayout();
    updateParentFlexLayout();
}

void UIWidget::setMargin(int margin)
{
    m_marginTop = m_marginRight = m_marginBottom = m_marginLeft = margin;
    m_marginTopAuto = m_marginRightAuto = m_marginBottomAuto = m_marginLeftAuto = false;
    updateParentLayout();
}

void UIWidget::setMarginHorizontal(int margin)
{
    m_marginLeft = m_marginRight = margin;
    m_marginLeftAuto = m_marginRightAuto = false;
    updateParentLayout();
}

void UIWidget::setMarginVertical(int margin)
{
    m_marginTop = m_marginBottom = margin;
    m_marginTopAuto = m_marginBottomAuto = false;
    updateParentLayout();
}

void UIWidget::setMarginTopAuto(bool automatic)
{
    m_marginTopAuto = automatic;
    updateParentLayout();
}

void UIWidget::setMarginBottomAuto(bool automatic)
{
    m_marginBottomAuto = automatic;
    updateParentLayout();
}

// Each single-side setter passes the three other current paddings through to setPaddings
// unchanged.
void UIWidget::setPaddingTop(int padding) { setPaddings(padding, m_paddingRight, m_paddingBottom, m_paddingLeft); }

void UIWidget::setPaddingRight(int padding) { setPaddings(m_paddingTop, padding, m_paddingBottom, m_paddingLeft); }

void UIWidget::setPaddingBottom(int padding) { setPaddings(m_paddingTop, m_paddingRight, padding, m_paddingLeft); }

void UIWidget::setPaddingLeft(int padding) { setPaddings(m_paddingTop, m_paddingRight, m_paddingBottom, padding); }

void UIWidget::setPadding(int padding) { setPaddings(padding, padding, padding, padding); }

void UIWidget::setPaddingHorizontal(int padding) { setPaddings(m_paddingTop, padding, m_paddingBottom, padding); }

void UIWidget::setPaddingVertical(int padding) { setPaddings(padding, m_paddingRight, padding, m_paddingLeft); }

void UIWidget::setFixedSize(bool fixed)
{
    setProperty(PropFixedSize, fixed);
    updateParentLayout();
}

void UIWidget::setVirtualOffset(const Point& offset)
{
    m_virtualOffset = offset;
    // Only this widget's own layout is re-run with the new offset.
    if (m_layout)
        m_layout->update();
}
