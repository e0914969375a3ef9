// Drawing a widget tree into the foreground-UI pool: clipping, rotation and opacity down the tree, the fixed
// sequence of a widget's parts, and the setters of the background, icon, border and appearance.
#include <algorithm>

#include "core/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/frame_damage.h"
#include "graphics/shader_manager.h"
#include "graphics/texture_manager.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"
#include "ui/interface_repaint.h"

namespace {

// Children at or below this opacity are not drawn at all.
constexpr float MinDrawnOpacity = 0.003f;
// Turns m_rotation from degrees into the radians that pool->rotate takes.
constexpr double RadiansPerDegree = 0.017453293005625408;

// Example: 258 keeps its low byte 2; a byte above FifthDrawOrder is lowered to it.
uint8_t toDrawOrder(int order)
{
    // The low byte as an unsigned number, so -1 becomes the last order and 256 the first.
    return std::min<uint8_t>(static_cast<uint8_t>(order), FifthDrawOrder);
}

// A rectangle that is not valid, as from a widget never painted, is reached by no damage, not even
// full damage; full damage reaches every valid one, other damage one it intersects.
bool damageReaches(const FrameDamage& damage, const Rect& area)
{
    if (!area.isValid())
        return false;
    if (damage.isFull())
        return true;
    return std::ranges::any_of(damage.rects(), [&area](const Rect& rect) { return rect.intersects(area); });
}

// Sets the pool's draw order for one part and back to the first when it ends.
class DrawOrderScope
{
public:
    // The destructor sets FirstDrawOrder, not the order the pool had before; copies are deleted so
    // the reset happens once per scope.
    DrawOrderScope(DrawPool& pool, uint8_t order) : m_pool(pool) { m_pool.setDrawOrder(order); }
    ~DrawOrderScope() { m_pool.setDrawOrder(FirstDrawOrder); }
    DrawOrderScope(const DrawOrderScope&) = delete;
    DrawOrderScope& operator=(const DrawOrderScope&) = delete;

private:
    DrawPool& m_pool;
};

} // namespace

// No damage: every visible child in the tree is drawn.
void UIWidget::draw(const Rect& visibleRect, DrawPoolType drawPane) { drawWithin(visibleRect, drawPane, nullptr); }

void UIWidget::drawDamaged(const Rect& visibleRect, const FrameDamage& damage)
{
    // Damaged drawing is only for the foreground pane.
    drawWithin(visibleRect, DrawPoolType::FOREGROUND, &damage);
}

void UIWidget::drawWithin(const Rect& visibleRect, DrawPoolType drawPane, const FrameDamage* damage)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    // The foreground pool tells each widget where its draws reached, for frames drawn in parts.
    const bool painting = drawPane == DrawPoolType::FOREGROUND && pool->getType() == DrawPoolType::FOREGROUND;
    // Starts an empty painted area for this widget and keeps the outer one; at the end the two are
    // swapped back and this area is added to the outer, so each widget's area holds its own and
    // its children's draws.
    const Rect outerArea = pool->exchangePaintedArea(Rect());

    const bool clipping = isClipping();
    Rect oldClipRect;
    if (clipping) {
        // The clip rectangle in force is kept and set back after the children.
        oldClipRect = pool->getCurrentState().clipRect;
        pool->setClipRect(visibleRect);
    }
    // A NaN rotation counts as one, like any value but 0.
    const bool rotated = !(m_rotation == 0.0f);
    if (rotated) {
        // Rotation is about the widget's centre, with a pushed matrix popped after the children,
        // so the children turn with it.
        pool->pushTransformMatrix();
        const Point center = m_rect.center();
        pool->rotate(static_cast<float>(center.x), static_cast<float>(center.y),
                     static_cast<float>(static_cast<double>(m_rotation) * RadiansPerDegree));
    }

    // Whether drawSelf issued any time-driven draw is seen as a change in the pool's count across
    // the call.
    const uint64_t timeDrivenBefore = pool->getTimeDrivenDraws();
    drawSelf(drawPane);
    const bool timeDriven = pool->getTimeDrivenDraws() != timeDrivenBefore;

    bool changedBelow = false;
    if (hasChildren()) {
        if (clipping) {
            const Rect padding = getPaddingRect();
            // Children are clipped to the padding rectangle inside the visible one; with no
            // overlap an empty rectangle is set.
            pool->setClipRect(padding.intersects(visibleRect) ? padding.intersection(visibleRect) : Rect());
        }
        changedBelow = drawChildrenWithin(visibleRect, drawPane, damage);
    }

    // The matrix and the clip are restored in reverse order of setting.
    if (rotated)
        pool->popTransformMatrix();
    if (clipping)
        pool->setClipRect(oldClipRect);

    const Rect area = pool->exchangePaintedArea(outerArea);
    pool->addPaintedArea(area);
    if (painting) {
        // A draw clears the change marks; time-driven and changed-below marks are set again so the
        // next frame drawn in parts visits this widget again.
        m_paintedArea = area;
        m_paintMarks = 0;
        m_repaintArea = Rect();
        if (timeDriven)
            m_paintMarks |= PaintTimeDriven;
        if (changedBelow)
            m_paintMarks |= PaintChangedBelow;
    }
}

void UIWidget::drawChildren(const Rect& visibleRect, DrawPoolType drawPane)
{
    drawChildrenWithin(visibleRect, drawPane, nullptr);
}

bool UIWidget::drawChildrenWithin(const Rect& visibleRect, DrawPoolType drawPane, const FrameDamage* damage)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return false;
    // Debug boxes are drawn only on the foreground pane, after each child.
    const bool debugBoxes = drawPane == DrawPoolType::FOREGROUND && g_ui.isDrawingDebugBoxes();
    bool changedBelow = false;

    // The children may not change while the tree is drawn: the logic thread waits for the drawing.
    for (const UIWidgetPtr& child : m_children) {
        // Skipped: hidden, at or below the drawn opacity (a NaN opacity too), display None, or an
        // invalid rectangle outside HTML; an empty painted area keeps later damage from reaching
        // the child.
        if (!child->isExplicitlyVisible() || !(child->m_opacity > MinDrawnOpacity) ||
            child->m_display == DisplayType::None || (!child->isOnHtml() && !child->m_rect.isValid())) {
            child->m_paintedArea = Rect();
            continue;
        }

        // The part of the child inside this widget's visible rectangle, or empty when they do not
        // meet.
        Rect childVisibleRect = child->m_rect.intersects(visibleRect) ? child->m_rect.intersection(visibleRect) : Rect();
        // A child wholly outside is drawn, with this widget's visible rectangle, only when the overflow shows.
        if (!childVisibleRect.isValid()) {
            if (m_overflow != OverflowType::Visible) {
                child->m_paintedArea = Rect();
                continue;
            }
            childVisibleRect = visibleRect;
        }

        // Drawn in parts: a changed child whole; one below which something changed, with a changed area
        // (which may lie where it drew nothing last) or whose last pixels the damage reaches visited; the
        // others left as they are on the framebuffer.
        const FrameDamage* childDamage = nullptr;
        if (damage && !child->isPaintChanged()) {
            if (!child->hasPaintMark(PaintChangedBelow | PaintAreaChanged) &&
                !damageReaches(*damage, child->m_paintedArea)) {
                // A child left as drawn adds its last area, so this widget's area still covers it.
                pool->addPaintedArea(child->m_paintedArea);
                continue;
            }
            // A child drawn for its marks or for the damage gets the damage; a changed child gets
            // none and draws whole.
            childDamage = damage;
        }

        // The lowest opacity on the path applies, not their product.
        const float oldOpacity = pool->getCurrentState().opacity;
        // Example: a path at 0.5 and a child at 0.8 draws the child at 0.5; a child at 0.3 lowers
        // it to 0.3.
        if (oldOpacity > child->m_opacity)
            pool->setOpacity(child->m_opacity);

        child->drawWithin(childVisibleRect, drawPane, childDamage);
        // Time-driven and changed-below marks of any child drawn pass upward through the return
        // value.
        changedBelow = changedBelow || child->hasPaintMark(PaintTimeDriven | PaintChangedBelow);

        if (debugBoxes)
            g_drawPool.addBoundingRect(child->m_rect, child->isFocused() ? Color(255, 255, 0, 255) : Color(0, 255, 0, 255));

        // The opacity is set back for the next child.
        pool->setOpacity(oldOpacity);
    }
    return changedBelow;
}

void UIWidget::markForRepaint()
{
    // The widget's whole last area will be repainted; the ancestors are marked so the walk reaches
    // it.
    markPaintChanged();
    repaintInterfaceParts();
}

void UIWidget::markAreaForRepaint(const Rect& area)
{
    // An invalid area falls back to repainting the whole widget.
    if (!area.isValid()) {
        markForRepaint();
        return;
    }
    // Areas marked before the next draw are joined into one rectangle.
    m_repaintArea = m_repaintArea.isValid() ? m_repaintArea.united(area) : area;
    m_paintMarks |= PaintAreaChanged;
    markAncestorsChangedBelow();
    repaintInterfaceParts();
}

void UIWidget::markPaintChanged()
{
    m_paintMarks |= PaintChanged;
    markAncestorsChangedBelow();
}

void UIWidget::markAncestorsChangedBelow()
{
    // Up to the root every time: a mark left on a part of the tree that was not drawn must not stop it.
    for (UIWidget* parent = m_parent.get(); parent; parent = parent->m_parent.get())
        parent->m_paintMarks |= PaintChangedBelow;
}

// A changed child adds its last painted area and is listed, without walking its children, since it
// is drawn whole; otherwise its repaint area is added and, if something below it changed, its
// children are walked. The marks are cleared only by drawWithin.
void UIWidget::collectRepaints(FrameDamage& damage, std::vector<UIWidget*>& changed)
{
    for (const UIWidgetPtr& child : m_children) {
        if (child->isPaintChanged()) {
            damage.add(child->m_paintedArea);
            changed.push_back(child.get());
            continue;
        }
        if (child->hasPaintMark(PaintAreaChanged))
            damage.add(child->m_repaintArea);
        if (child->hasPaintMark(PaintChangedBelow))
            child->collectRepaints(damage, changed);
    }
}

void UIWidget::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::FOREGROUND)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;

    // The shader is set around all five parts and cleared after them.
    const bool shaded = hasShader();
    if (shaded)
        pool->setShaderProgram(m_shader);

    // A background at or below the drawn opacity is not issued; the parts follow in this fixed
    // order.
    if (m_backgroundColor.aF() > MinDrawnOpacity)
        drawBackground(m_rect);
    drawImage(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
    drawBorder(m_rect);

    if (shaded)
        pool->setShaderProgram(nullptr);
}

void UIWidget::drawBackground(const Rect& screenCoords)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool || !(m_backgroundColor.aF() > 0.0f))
        return;
    // The background rectangle's top-left offsets the widget's rectangle and its size, when valid,
    // replaces the widget's: a widget at (10,10,100,50) with a background of (2,3,20,20) draws at
    // (12,13,20,20).
    Rect drawRect = screenCoords;
    drawRect.translate(m_backgroundRect.topLeft());
    if (m_backgroundRect.isValid())
        drawRect.setSize(m_backgroundRect.size());
    const DrawOrderScope order(*pool, m_backgroundDrawOrder);
    g_drawPool.addFilledRect(drawRect, m_backgroundColor);
}

void UIWidget::drawBorder(const Rect& screenCoords)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const Rect& r = screenCoords;
    // Widths and colours are indexed top, right, bottom, left.
    const int top = m_borderWidth[0];
    const int right = m_borderWidth[1];
    const int bottom = m_borderWidth[2];
    const int left = m_borderWidth[3];
    if (top <= 0 && right <= 0 && bottom <= 0 && left <= 0)
        return;

    const DrawOrderScope order(*pool, m_borderDrawOrder);
    // Each edge lies inside the rectangle: a top width of 2 on a rectangle whose top is 10 fills
    // rows 10 and 11; where edges meet, the corners are filled by both.
    if (top > 0)
        g_drawPool.addFilledRect(Rect(Point(r.left(), r.top()), Point(r.right(), r.top() + top - 1)), m_borderColor[0]);
    if (right > 0)
        g_drawPool.addFilledRect(Rect(Point(r.right() - right + 1, r.top()), Point(r.right(), r.bottom())), m_borderColor[1]);
    if (bottom > 0)
        g_drawPool.addFilledRect(Rect(Point(r.left(), r.bottom() - bottom + 1), Point(r.right(), r.bottom())), m_borderColor[2]);
    if (left > 0)
        g_drawPool.addFilledRect(Rect(Point(r.left(), r.top()), Point(r.left() + left - 1, r.bottom())), m_borderColor[3]);
}

void UIWidget::drawIcon(const Rect& screenCoords)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool || !m_iconTexture)
        return;

    Rect drawRect;
    // A valid icon rectangle is placed relative to the widget's top-left; otherwise the clip's
    // size is centred or aligned in the widget.
    if (m_iconRect.isValid()) {
        drawRect = m_iconRect;
        drawRect.translate(screenCoords.topLeft());
    } else {
        const int clipWidth = m_iconClip.width();
        const int clipHeight = m_iconClip.height();
        if (m_iconAlign == Fw::AlignNone) {
            // Example: left 0 and right 99 give a centre of 49; a clip width of 16 gives a left of
            // 49 - 7 = 42, so the icon covers 42 to 57.
            const int left = (screenCoords.left() + screenCoords.right()) / 2 - (clipWidth - 1) / 2;
            const int top = (screenCoords.top() + screenCoords.bottom()) / 2 - (clipHeight - 1) / 2;
            drawRect = Rect(left, top, clipWidth, clipHeight);
        } else {
            drawRect = Rect(0, 0, clipWidth, clipHeight);
            drawRect.alignIn(screenCoords, m_iconAlign);
        }
    }
    // The offset applies in both cases.
    drawRect.translate(m_iconOffset);

    const DrawOrderScope order(*pool, m_iconDrawOrder);
    g_drawPool.addTexturedRect(drawRect, m_iconTexture, m_iconClip, m_iconColor);
}

void UIWidget::setShader(const std::string& name)
{
    // An empty name clears the shader at once; any other name is looked up in a dispatched event
    // that holds the widget alive.
    if (name.empty()) {
        m_shader = nullptr;
        markForRepaint();
        return;
    }
    // The widget may be drawn before the event runs (also when a style sets it while the widget is built):
    // the event repaints it with the shader.
    const UIWidgetPtr self = asUIWidget();
    g_dispatcher.addEvent([self, name] {
        self->m_shader = g_shaders.getShader(name);
        self->markForRepaint();
    });
}

void UIWidget::setClipping(bool clipping)
{
    setProperty(PropClipping, clipping);
    markForRepaint();
}

void UIWidget::setBackgroundColor(const Color& color)
{
    m_backgroundColor = color;
    markForRepaint();
}

void UIWidget::setBackgroundOffsetX(int x)
{
    m_backgroundRect.setLeft(x);
    markForRepaint();
}

void UIWidget::setBackgroundOffsetY(int y)
{
    m_backgroundRect.setTop(y);
    markForRepaint();
}

void UIWidget::setBackgroundOffset(const Point& offset)
{
    // moveTo keeps the background size and changes only where it starts.
    m_backgroundRect.moveTo(offset);
    markForRepaint();
}

void UIWidget::setBackgroundWidth(int width)
{
    m_backgroundRect.setWidth(width);
    markForRepaint();
}

void UIWidget::setBackgroundHeight(int height)
{
    m_backgroundRect.setHeight(height);
    markForRepaint();
}

void UIWidget::setBackgroundSize(const Size& size)
{
    m_backgroundRect.setSize(size);
    markForRepaint();
}

void UIWidget::setBackgroundRect(const Rect& rect)
{
    m_backgroundRect = rect;
    markForRepaint();
}

void UIWidget::setIcon(const std::string& iconFile)
{
    const UIWidgetPtr self = asUIWidget();
    // The texture is loaded in a dispatched event; a widget destroyed by then is left alone.
    g_dispatcher.addEvent([self, iconFile] {
        if (self->isDestroyed())
            return;
        self->m_iconTexture = iconFile.empty() ? nullptr : g_textures.getTexture(iconFile, false);
        // A clip set before keeps its value; without one the whole texture is used.
        if (self->m_iconTexture && !self->m_iconClip.isValid())
            self->m_iconClip = Rect(0, 0, self->m_iconTexture->getWidth(), self->m_iconTexture->getHeight());
        self->markForRepaint();
    });
}

void UIWidget::setIconColor(const Color& color)
{
    m_iconColor = color;
    markForRepaint();
}

void UIWidget::setIconOffsetX(int x)
{
    m_iconOffset.x = x;
    markForRepaint();
}

void UIWidget::setIconOffsetY(int y)
{
    m_iconOffset.y = y;
    markForRepaint();
}

void UIWidget::setIconOffset(const Point& offset)
{
    m_iconOffset = offset;
    markForRepaint();
}

void UIWidget::setIconWidth(int width)
{
    // The icon rectangle is used only once it is valid; until then the clip's size is drawn.
    m_iconRect.setWidth(width);
    markForRepaint();
}

void UIWidget::setIconHeight(int height)
{
    m_iconRect.setHeight(height);
    markForRepaint();
}

void UIWidget::setIconSize(const Size& size)
{
    m_iconRect.setSize(size);
    markForRepaint();
}

void UIWidget::setIconRect(const Rect& rect)
{
    m_iconRect = rect;
    markForRepaint();
}

void UIWidget::setIconClip(const Rect& rect)
{
    m_iconClip = rect;
    markForRepaint();
}

void UIWidget::setIconAlign(Fw::AlignmentFlag align)
{
    m_iconAlign = align;
    markForRepaint();
}

void UIWidget::setBorderWidth(int width)
{
    // Setting all four widths, unlike setting one side, also lays the widget out again.
    std::fill(std::begin(m_borderWidth), std::end(m_borderWidth), width);
    markForRepaint();
    updateLayout();
}

void UIWidget::setBorderWidthTop(int width)
{
    m_borderWidth[0] = width;
    markForRepaint();
}

void UIWidget::setBorderWidthRight(int width)
{
    m_borderWidth[1] = width;
    markForRepaint();
}

void UIWidget::setBorderWidthBottom(int width)
{
    m_borderWidth[2] = width;
    markForRepaint();
}

void UIWidget::setBorderWidthLeft(int width)
{
    m_borderWidth[3] = width;
    markForRepaint();
}

void UIWidget::setBorderColor(const Color& color)
{
    // As with the widths, setting all four colours also lays the widget out again.
    std::fill(std::begin(m_borderColor), std::end(m_borderColor), color);
    markForRepaint();
    updateLayout();
}

void UIWidget::setBorderColorTop(const Color& color)
{
    m_borderColor[0] = color;
    markForRepaint();
}

void UIWidget::setBorderColorRight(const Color& color)
{
    m_borderColor[1] = color;
    markForRepaint();
}

void UIWidget::setBorderColorBottom(const Color& color)
{
    m_borderColor[2] = color;
    markForRepaint();
}

void UIWidget::setBorderColorLeft(const Color& color)
{
    m_borderColor[3] = color;
    markForRepaint();
}

void UIWidget::setOpacity(float opacity)
{
    // Example: 1.5 is stored as 1.0 and -0.2 as 0.
    m_opacity = std::clamp(opacity, 0.0f, 1.0f);
    markForRepaint();
}

void UIWidget::setRotation(float degrees)
{
    // Stored in degrees; drawWithin turns the widget about its centre for any value but 0.
    m_rotation = degrees;
    markForRepaint();
}

void UIWidget::setBackgroundDrawOrder(int order)
{
    // Each part's order goes through toDrawOrder, so any int gives a byte no greater than
    // FifthDrawOrder.
    m_backgroundDrawOrder = toDrawOrder(order);
    markForRepaint();
}

void UIWidget::setImageDrawOrder(int order)
{
    m_imageDrawOrder = toDrawOrder(order);
    markForRepaint();
}

void UIWidget::setIconDrawOrder(int order)
{
    m_iconDrawOrder = toDrawOrder(order);
    markForRepaint();
}

void UIWidget::setBorderDrawOrder(int order)
{
    m_borderDrawOrder = toDrawOrder(order);
    markForRepaint();
}
