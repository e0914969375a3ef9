// UIWidget: the one class every element of the user interface is made of. A widget lives in shared
// ownership (scripts hold it as userdata); a parent and its children hold each other strongly, so a tree
// is freed only after destroy() or a removal breaks the links. The UI manager owns the root of the tree.
//
// Threads: the logic thread only (the thread that polls g_dispatcher and runs Lua). Work a widget
// postpones (geometry events, moves, index states, update holds) is posted with g_dispatcher.deferEvent;
// each callback holds the widget, and a pending bit keeps a second one from being posted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/color.h"
#include "core/const.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/size.h"
#include "core/timer.h"
#include "core/two_ended_vector.h"
#include "core/vtml_node.h"
#include "graphics/bitmap_font.h"
#include "graphics/font_manager.h"
#include "html/html_node.h"
#include "lua/lua_object.h"
#include "ui/css_length.h"
#include "graphics/draw_pool_type.h"
#include "ui/flex_values.h"
#include "ui/flow_values.h"
#include "ui/layout_arithmetic.h"
#include "ui/ui_declarations.h"

class Texture;
class CoordsBuffer;
class FrameDamage;
class RepeatedPieces;
class PainterShaderProgram;
struct AtlasRegion;
enum DrawOrder : uint8_t;
class StyleKeyTable;
struct StyleKeyState;
struct ResolvedStyleKey;
enum class StyleKeyPass : uint8_t;

class UIWidget : public LuaObject
{
public:
    // Bits of the flag word.
    enum Flag : uint64_t
    {
        PropTextWrap = 1ULL << 0,
        PropTextVerticalAutoResize = 1ULL << 1,
        PropTextHorizontalAutoResize = 1ULL << 2,
        PropTextOnlyUpperCase = 1ULL << 3,
        PropEnabled = 1ULL << 4,
        PropVisible = 1ULL << 5,
        PropFocusable = 1ULL << 6,
        PropFixedSize = 1ULL << 7,
        PropPhantom = 1ULL << 8,
        PropDraggable = 1ULL << 9,
        PropDestroyed = 1ULL << 10,
        PropClipping = 1ULL << 11,
        PropExplicitId = 1ULL << 12,
        PropGeometryEventPending = 1ULL << 13,
        PropMovePending = 1ULL << 14,
        PropLoadingStyle = 1ULL << 15,
        PropStyleUpdatePending = 1ULL << 16,
        PropFirstOnStyle = 1ULL << 17,
        PropImageBordered = 1ULL << 18,
        PropImageFixedRatio = 1ULL << 19,
        PropImageRepeated = 1ULL << 20,
        PropImageSmooth = 1ULL << 21,
        PropImageAutoResize = 1ULL << 22,
        PropImageIndividualAnimation = 1ULL << 23,
        PropIndexStatesPending = 1ULL << 24,
        PropUpdatesDisabledTemporarily = 1ULL << 25,
        PropDisplayRelayoutPending = 1ULL << 26,
        PropSizeUpdatePending = 1ULL << 27,
        // Every child carries the flow-relayout request already: asking it for all of them changes nothing.
        PropChildrenFlowQueued = 1ULL << 28,
        // Listed among the UI manager's hovered widgets: only such a widget needs looking up there.
        PropHoverListed = 1ULL << 29,
    };

    // What a frame drawn in parts needs to know of a widget. Kept apart from the flags: the thread preparing
    // the interface writes these while the logic thread reads the flags (preparing the map meanwhile).
    enum PaintMark : uint8_t {
        // Its drawing changed since it was last drawn (markForRepaint).
        PaintChanged = 1 << 0,
        // A widget below it changed or draws what changes with time: a frame drawn in parts visits it.
        PaintChangedBelow = 1 << 1,
        // Its own draws changed with time when it was last drawn, so every frame redraws it.
        PaintTimeDriven = 1 << 2,
        // Only part of its drawing changed (markAreaForRepaint): a frame drawn in parts redraws that area.
        PaintAreaChanged = 1 << 3,
    };

    // Sound kinds a widget may play.
    enum SoundKind : int
    {
        ClickSound = 1,
        DisplaySound = 2,
    };

    UIWidget();
    ~UIWidget() override;
    UIWidget(const UIWidget&) = delete;
    UIWidget& operator=(const UIWidget&) = delete;

    static UIWidgetPtr create();

    // Identity and life (widget_object).
    void destroy();
    bool isDestroyed() const { return testFlag(PropDestroyed); }
    const std::string& getId() const { return m_id; }
    void setId(const std::string& id);
    const std::string& getSource() const { return m_source; }
    // The tag of the widget's style; empty without one.
    std::string getStyleName() const;
    void setParent(const UIWidgetPtr& parent);
    // Its children are cut to its padding rectangle; a change repaints it.
    void setClipping(bool clipping);
    bool testFlag(uint64_t mask) const { return (m_flags & mask) != 0; }
    void setProperty(uint64_t mask, bool value)
    {
        if (value)
            m_flags |= mask;
        else
            m_flags &= ~mask;
    }
    bool isFirstOnStyle() const { return testFlag(PropFirstOnStyle); }
    // The HTML node this widget shows; null for widgets not built from HTML. Destruction drops it.
    bool isOnHtml() const { return m_htmlNode != nullptr; }
    const HtmlNodePtr& getHtmlNode() const { return m_htmlNode; }
    // Measures the natural size of a text set before the node came.
    void setHtmlNode(const HtmlNodePtr& node);

    // HTML documents (widget_html). The html id is "html_" + a counter shared by all documents, handed out
    // anew at every registration; the document id is the one the widget was built in (0: none).
    const std::string& getHtmlId() const { return m_htmlId; }
    uint32_t getHtmlDocumentId() const { return m_htmlDocumentId; }
    void setHtmlDocumentId(uint32_t documentId) { m_htmlDocumentId = documentId; }
    // The 1-based position the next created child takes; negative when it is appended.
    int32_t getPendingInsertIndex() const { return m_pendingInsertIndex; }
    // A new html id; the node's "id" attribute becomes the widget id unless another node of the document or
    // another child of the parent holds it (then the html id does, with a warning naming the document's
    // module).
    void registerHtmlId();
    // Build HTML text into this widget through the HTML manager: at the end, first, at a 1-based position,
    // or in place of every child (html destroys the children even on a widget not built from HTML). The
    // widget built for the text, or null; null for a widget not built from HTML.
    UIWidgetPtr append(const std::string& html);
    UIWidgetPtr prepend(const std::string& html);
    UIWidgetPtr insert(int32_t index, const std::string& html);
    UIWidgetPtr html(const std::string& html);
    // Destroys the widgets of the nodes below this one that the selector matches; how many.
    uint64_t remove(const std::string& selector);
    UIWidgetPtr querySelector(const std::string& selector);
    std::vector<UIWidgetPtr> querySelectorAll(const std::string& selector);
    // A table cell's span from its node's attribute, else from `fallbackName`, clamped to 1..1000; 1 without
    // a node or a value.
    static int applyHtmlAttribute(const HtmlNodePtr& node, std::string_view name, std::string_view fallbackName);

    // Tree mutations (widget_tree).
    void addChild(const UIWidgetPtr& child);
    void insertChild(int32_t index, const UIWidgetPtr& child);
    void removeChild(const UIWidgetPtr& child);
    void removeChildByIndex(uint32_t index);
    void removeChildren();
    void destroyChildren();
    void moveChildToIndex(const UIWidgetPtr& child, int32_t index);
    void reorderChildren(const std::vector<UIWidgetPtr>& children);
    void raiseChild(const UIWidgetPtr& child);
    void lowerChild(const UIWidgetPtr& child);
    void raise();
    void lower();
    void updateChildrenIndexStates();

    // Tree lookups (widget_lookup).
    UIWidgetPtr getParent() const { return m_parent; }
    std::vector<UIWidgetPtr> getChildren() const { return {m_children.begin(), m_children.end()}; }
    // Changes whenever a child joins, leaves or moves, or a child's display, float or position changes: what
    // the flow layout derived from the children before one of them holds while it stays the same.
    uint32_t getChildrenFlowStamp() const { return m_childrenFlowStamp; }
    void noteChildrenFlowChange() { ++m_childrenFlowStamp; }
    // The children without a copy, for walks that change nothing; valid until the children change.
    const stdext::two_ended_vector<UIWidgetPtr>& getChildrenView() const { return m_children; }
    std::vector<UIWidgetPtr> getReverseChildren() const { return {m_children.rbegin(), m_children.rend()}; }
    int32_t getChildCount() const { return static_cast<int32_t>(m_children.size()); }
    bool hasChildren() const { return !m_children.empty(); }
    bool hasChild(const UIWidgetPtr& child) const;
    // This widget is `widget` or one of its ancestors: it cannot become a child of `widget`.
    bool isSelfOrAncestorOf(const UIWidget* widget) const;
    int32_t getChildIndex(const UIWidgetPtr& child = nullptr) const;
    UIWidgetPtr getChildById(const std::string& id) const;
    UIWidgetPtr getChildByIndex(int32_t index) const;
    UIWidgetPtr getFirstChild() const { return getChildByIndex(1); }
    UIWidgetPtr getLastChild() const { return m_children.empty() ? nullptr : m_children.back(); }
    UIWidgetPtr getChildAfter(const UIWidgetPtr& relativeChild) const;
    UIWidgetPtr getChildBefore(const UIWidgetPtr& relativeChild) const;
    UIWidgetPtr getNextWidget() const;
    UIWidgetPtr getPrevWidget() const;
    UIWidgetPtr getRootParent();
    UIWidgetPtr getChildByPos(const Point& point) const;
    UIWidgetPtr getChildByState(int32_t state) const;
    UIWidgetPtr getChildByStyleName(const std::string& styleName) const;
    UIWidgetPtr getHoveredChild() const;
    UIWidgetPtr getNearestChild(const Point& point) const;
    UIWidgetPtr backwardsGetWidgetById(const std::string& id);
    UIWidgetPtr recursiveGetChildById(const std::string& id) const;
    UIWidgetPtr recursiveGetChildByPos(const Point& point, bool wantsPhantom) const;
    UIWidgetPtr recursiveGetChildByState(int32_t state, bool wantsPhantom) const;
    std::vector<UIWidgetPtr> recursiveGetChildren() const;
    std::vector<UIWidgetPtr> recursiveGetChildrenByPos(const Point& point) const;
    std::vector<UIWidgetPtr> recursiveGetChildrenByMarginPos(const Point& point) const;
    std::vector<UIWidgetPtr> recursiveGetChildrenByState(int32_t state) const;
    std::vector<UIWidgetPtr> recursiveGetChildrenByStyleName(const std::string& styleName) const;

    // States and focus (widget_states).
    void updateState(Fw::WidgetState state, bool value = false);
    void updateStates();
    bool hasState(int32_t state) const { return state != Fw::InvalidState && (m_states & static_cast<uint32_t>(state)) != 0; }
    static Fw::WidgetState translateState(std::string_view name);
    bool isActive() const { return hasState(Fw::ActiveState); }
    bool isFocused() const { return hasState(Fw::FocusState); }
    bool isPressed() const { return hasState(Fw::PressedState); }
    bool isDisabled() const { return hasState(Fw::DisabledState); }
    bool isChecked() const { return hasState(Fw::CheckedState); }
    bool isOn() const { return hasState(Fw::OnState); }
    bool isFirst() const { return hasState(Fw::FirstState); }
    bool isMiddle() const { return hasState(Fw::MiddleState); }
    bool isLast() const { return hasState(Fw::LastState); }
    bool isAlternate() const { return hasState(Fw::AlternateState); }
    bool isDragging() const { return hasState(Fw::DraggingState); }
    bool isHidden() const { return hasState(Fw::HiddenState); }
    bool isEnabled() const { return !isDisabled(); }
    bool isVisible() const { return !isHidden(); }
    bool isExplicitlyEnabled() const { return testFlag(PropEnabled); }
    bool isExplicitlyVisible() const { return testFlag(PropVisible); }
    bool isFocusable() const { return testFlag(PropFocusable); }
    bool isPhantom() const { return testFlag(PropPhantom); }
    bool isDraggable() const { return testFlag(PropDraggable); }
    bool isHovered(bool includeChildren = false) const;
    bool isChildHovered() const { return getHoveredChild() != nullptr; }

    void focus();
    void focusChild(const UIWidgetPtr& child, Fw::FocusReason reason);
    void focusNextChild(Fw::FocusReason reason, bool rotate = false);
    void focusPreviousChild(Fw::FocusReason reason, bool rotate = false);
    UIWidgetPtr getFocusedChild() const { return m_focusedChild; }
    Fw::FocusReason getLastFocusReason() const { return m_lastFocusReason; }
    void setLastFocusReason(Fw::FocusReason reason) { m_lastFocusReason = reason; }
    Fw::AutoFocusPolicy getAutoFocusPolicy() const { return m_autoFocusPolicy; }
    void setAutoFocusPolicy(Fw::AutoFocusPolicy policy) { m_autoFocusPolicy = policy; }
    void lock();
    void unlock();
    void lockChild(const UIWidgetPtr& child);
    void unlockChild(const UIWidgetPtr& child);
    bool isChildLocked(const UIWidgetPtr& child) const;
    void grabKeyboard();
    void grabMouse();
    void ungrabKeyboard();
    void ungrabMouse();

    void setEnabled(bool enabled);
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    void showChildren();
    void hideChildren();
    void setFocusable(bool focusable);
    void setChecked(bool checked);
    void setOn(bool on);
    void setPhantom(bool phantom) { setProperty(PropPhantom, phantom); }
    void setDraggable(bool draggable) { setProperty(PropDraggable, draggable); }
    int32_t getAutoRepeatDelay() const { return m_autoRepeatDelay; }
    void setAutoRepeatDelay(int32_t delay) { m_autoRepeatDelay = delay; }

    // Listeners and sounds (widget_events).
    void setEventListener(uint8_t events);
    void removeEventListener(uint8_t events);
    bool hasEventListener(uint8_t events) const { return (m_eventListeners & events) != 0; }
    // Callbacks of the program's own code, called once when the widget is destroyed.
    void addEventListener(const std::string& name, std::function<void()> callback);
    void removeEventListenerByName(const std::string& name);
    void addSound(int kind, int soundId);
    void removeSound(int kind);
    void setClickSound(int soundId) { addSound(ClickSound, soundId); }
    int getSound(int kind) const;
    // Plays the catalog sound of the kind, when the widget has one.
    void playSound(int kind) const;

    // Geometry (widget_geometry).
    bool setRect(const Rect& rect);
    void move(int x, int y);
    void resize(int width, int height) { setRect(ui::saturatedRect(m_rect.left(), m_rect.top(), width, height)); }
    void setSize(const Size& size) { resize(size.width(), size.height()); }
    void setX(int x) { move(x, m_rect.top()); }
    void setY(int y) { move(m_rect.left(), y); }
    void setPosition(const Point& position) { move(position.x, position.y); }
    void setWidth(int width) { setRect(ui::saturatedRect(m_rect.left(), m_rect.top(), width, m_rect.height())); }
    void setHeight(int height) { setRect(ui::saturatedRect(m_rect.left(), m_rect.top(), m_rect.width(), height)); }
    // The forms scripts reach: a CSS length text.
    void setWidth(std::string_view length) { applyCssDimension(true, length); }
    void setHeight(std::string_view length) { applyCssDimension(false, length); }
    // A CSS length text (trimmed, lower-cased) for the width or the height; an HTML widget's node keeps it
    // under "styles".
    void applyCssDimension(bool isWidth, std::string_view length);
    // Stores the record: px and em size the widget at once (an HTML widget's paddings added); auto,
    // fit-content and percent are left pending for the HTML size update. Auto is fit-content except for the
    // width of a full-width display, and for an absolutely positioned widget always.
    void setDimensionUnit(bool isWidth, CssUnit unit, int32_t number);
    // Applies the stored record again, with the number it was given.
    void reapplyDimension(bool isWidth);
    const CssLength& getWidthDimension() const { return m_width; }
    const CssLength& getHeightDimension() const { return m_height; }
    void bindRectToParent();

    Rect getRect() const { return m_rect; }
    Point getPosition() const { return m_rect.topLeft(); }
    Point getCenter() const { return m_rect.center(); }
    int getX() const { return m_rect.left(); }
    int getY() const { return m_rect.top(); }
    Size getSize() const { return m_rect.size(); }
    int getWidth() const { return m_rect.width(); }
    int getHeight() const { return m_rect.height(); }
    Rect getMarginRect() const;
    Rect getPaddingRect() const;
    Rect getChildrenRect() const;
    bool containsPoint(const Point& point) const { return m_rect.contains(point); }
    bool containsMarginPoint(const Point& point) const { return getMarginRect().contains(point); }
    bool containsPaddingPoint(const Point& point) const { return getPaddingRect().contains(point); }
    bool intersects(const Rect& rect) const { return m_rect.intersects(rect); }
    bool intersectsMargin(const Rect& rect) const { return getMarginRect().intersects(rect); }
    bool intersectsPadding(const Rect& rect) const { return getPaddingRect().intersects(rect); }

    void setMinWidth(int minWidth);
    void setMinHeight(int minHeight);
    void setMaxWidth(int maxWidth);
    void setMaxHeight(int maxHeight);
    void setMinSize(const Size& size);
    void setMaxSize(const Size& size);
    int getMinWidth() const { return m_minWidth; }
    int getMinHeight() const { return m_minHeight; }
    int getMaxWidth() const { return m_maxWidth; }
    int getMaxHeight() const { return m_maxHeight; }
    Size getMinSize() const { return {m_minWidth, m_minHeight}; }
    Size getMaxSize() const { return {m_maxWidth, m_maxHeight}; }

    void setMarginTop(int margin);
    void setMarginRight(int margin);
    void setMarginBottom(int margin);
    void setMarginLeft(int margin);
    void setMargin(int margin);
    void setMarginHorizontal(int margin);
    void setMarginVertical(int margin);
    void setMarginTopAuto(bool automatic);
    void setMarginBottomAuto(bool automatic);
    int getMarginTop() const { return m_marginTop; }
    int getMarginRight() const { return m_marginRight; }
    int getMarginBottom() const { return m_marginBottom; }
    int getMarginLeft() const { return m_marginLeft; }

    void setPaddingTop(int padding);
    void setPaddingRight(int padding);
    void setPaddingBottom(int padding);
    void setPaddingLeft(int padding);
    void setPadding(int padding);
    void setPaddingHorizontal(int padding);
    void setPaddingVertical(int padding);
    int getPaddingTop() const { return m_paddingTop; }
    int getPaddingRight() const { return m_paddingRight; }
    int getPaddingBottom() const { return m_paddingBottom; }
    int getPaddingLeft() const { return m_paddingLeft; }

    void setFixedSize(bool fixed);
    bool isFixedSize() const { return testFlag(PropFixedSize); }
    void setVirtualOffset(const Point& offset);
    Point getVirtualOffset() const { return m_virtualOffset; }
    Point getLastClickPosition() const { return m_lastClickPosition; }
    // The clipping flag, or on HTML an overflow of scroll or clip.
    bool isClipping() const
    {
        return testFlag(PropClipping) ||
               (isOnHtml() && (m_overflow == OverflowType::Scroll || m_overflow == OverflowType::Clip));
    }

    // Layout and anchors (widget_layout).
    void addAnchor(Fw::AnchorEdge anchoredEdge, std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge);
    void removeAnchor(Fw::AnchorEdge anchoredEdge);
    void fill(std::string_view hookedWidgetId);
    void centerIn(std::string_view hookedWidgetId);
    void breakAnchors();
    bool isAnchored() const;
    void anchorToParent(uint32_t alignment);
    std::vector<Fw::AnchorEdge> getAnchors() const;
    Fw::AnchorEdge getAnchorType(Fw::AnchorEdge anchoredEdge) const;
    UIAnchorLayoutPtr getAnchoredLayout() const;
    bool hasAnchoredLayout() const { return getAnchoredLayout() != nullptr; }
    void setLayout(const UILayoutPtr& layout);
    UILayoutPtr getLayout() const { return m_layout; }
    void updateLayout();
    void updateParentLayout();
    void disableUpdateTemporarily();

    // Events. Each calls the Lua field of its name; the queries return whether the script consumed it.
    virtual void onGeometryChange(const Rect& oldRect, const Rect& newRect);
    virtual void onLayoutUpdate();
    virtual void onFocusChange(bool focused, Fw::FocusReason reason);
    virtual void onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild,
                                    Fw::FocusReason reason);
    virtual void onHoverChange(bool hovered);
    virtual void onVisibilityChange(bool visible);
    virtual bool onDragEnter(const Point& mousePos);
    virtual bool onDragLeave(const UIWidgetPtr& droppedWidget, const Point& mousePos);
    virtual bool onDragMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onDrop(const UIWidgetPtr& draggedWidget, const Point& mousePos);
    virtual bool onKeyText(const std::string& keyText);
    virtual bool onKeyDown(uint8_t keyCode, int keyboardModifiers);
    virtual bool onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks);
    virtual bool onKeyUp(uint8_t keyCode, int keyboardModifiers);
    virtual bool onMousePress(const Point& mousePos, uint8_t button);
    virtual bool onMouseRelease(const Point& mousePos, uint8_t button);
    virtual bool onMouseMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onMouseWheel(const Point& mousePos, uint8_t direction);
    virtual bool onClick(const Point& mousePos);
    virtual bool onDoubleClick(const Point& mousePos);
    virtual void onTextHoverChange(const std::string& text, bool hovered);
    virtual void onTextChange(const std::string& text, const std::string& oldText);
    virtual void onFontChange(const std::string& font);

    // Input (widget_input): choose the receivers of an event; true when some widget consumed it. Keys go down
    // the focus chain and climb back until consumed. The mouse walks fill `widgets`: for presses, releases and
    // wheel turns the topmost deepest widget first, then its ancestors; for moves every widget under the
    // pointer, each after its descendants, bottom siblings first.
    bool propagateOnKeyText(std::string_view keyText);
    bool propagateOnKeyDown(uint8_t keyCode, int keyboardModifiers);
    bool propagateOnKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks);
    bool propagateOnKeyUp(uint8_t keyCode, int keyboardModifiers);
    bool propagateOnMouseEvent(const Point& mousePos, std::deque<UIWidgetPtr>& widgets, bool mustContain);
    bool propagateOnMouseMove(const Point& mousePos, const Point& mouseMoved, std::deque<UIWidgetPtr>& widgets);
    // Makes every focusable widget from this one up to the root the focused child of its parent.
    void focusParentChain(Fw::FocusReason reason);

    // Styles (widget_style). applyStyle applies a node's keys without making it the widget's style;
    // the setters make a style and re-select its "$" state styles, which updateStyle follows.
    void applyStyle(const VTMLNodePtr& styleNode);
    void setStyle(const std::string& styleName);
    void setStyleFromNode(const VTMLNodePtr& styleNode);
    void mergeStyle(const VTMLNodePtr& styleNode);
    void updateStyle();
    VTMLNodePtr getStyle() const { return m_style; }
    VTMLNodePtr getStateStyle() const { return m_stateStyle; }

    // Text (widget_text, widget_text_style, widget_rich_text, widget_text_draw). The text is laid out on every
    // change (cut, wrapped, measured, auto-resized); drawing only rebuilds the glyph quads when the screen
    // rectangle, the font's atlas region or the cache changed.
    struct TextEvent
    {
        std::string text;   // the region's text as drawn
        uint32_t start{0};  // byte range in the widget's text, end exclusive
        uint32_t end{0};
        bool noUnderline{false};
    };
    struct TextEventRect
    {
        Rect rect; // screen coordinates, edges inclusive
        std::string text;
    };

    void setText(const std::string& text, bool dontFireEvent = false);
    void clearText() { setText("", false); }
    const std::string& getText() const { return m_text; }
    const std::string& getDrawText() const { return m_drawText; }
    void setTextAlign(Fw::AlignmentFlag align);
    Fw::AlignmentFlag getTextAlign() const { return m_textAlign; }
    void setTextOffset(const Point& offset);
    Point getTextOffset() const { return m_textOffset; }
    void setTextWrap(bool textWrap);
    bool isTextWrap() const { return testFlag(PropTextWrap); }
    void setTextAutoResize(bool textAutoResize);
    void setTextHorizontalAutoResize(bool textAutoResize);
    void setTextVerticalAutoResize(bool textAutoResize);
    void setTextOnlyUpperCase(bool onlyUpperCase);
    void setTextOverflowLength(uint16_t length);
    void setTextOverflowCharacter(const std::string& character);
    void setTextDrawOrder(uint8_t order);
    uint8_t getTextDrawOrder() const { return m_textDrawOrder; }
    void setFont(const std::string& fontName);
    // The font's name; for a TrueType font the name it is registered under (file stem, size, stroke).
    std::string getFont() const;
    const BitmapFontPtr& getFontPtr() const { return m_font; }
    void setFontScale(float scale);
    float getFontScale() const { return m_fontScale; }
    void setTTFFont(const std::string& file, int size, int strokeWidth, const Color& strokeColor);
    void setStroke(int strokeWidth, const Color& strokeColor);
    // HTML text (widget_html_text): the text laid out top-left and unwrapped, as the HTML sizes read it;
    // unchanged without a font.
    void updateNaturalTextSize();
    const Size& getNaturalTextSize() const { return m_naturalTextSize; }
    int getStrokeWidth() const { return m_strokeWidth; }
    const Color& getStrokeColor() const { return m_strokeColor; }
    Size getTextSize() const { return m_textSize; }
    const TextWrapOptions& getTextWrapStyle() const { return m_textWrapStyle; }
    void resizeToText();
    // The text colour; coloured text keeps its marked runs when it changes.
    void setColor(const Color& color);
    const Color& getColor() const { return m_textColor; }
    virtual void updateText();
    virtual bool isTextEdit() const { return false; }
    // Foreground UI pool preparation only: adds the text's quads; calls no Lua and changes no geometry.
    void drawText(const Rect& screenCoords);

    // Rich text (widget_rich_text): coloured runs and clickable regions.
    void setColoredText(const std::string& coloredText, bool dontFireEvent = false);
    // The text of the first region rectangle holding the point; empty when none does.
    std::string getTextByPos(const Point& point) const;
    // Records the piece's regions as text events at `base` and returns the piece without their markup.
    std::string stripTextEvents(const std::string& piece, uint32_t base);
    void extractTextEvents();
    void updateTextGlyphRects();
    void updateTextEventRects(const std::vector<Rect>& glyphRects);
    static void addDottedUnderline(const Rect& rect, CoordsBuffer& coords);
    const ColorRuns& getColorRuns() const { return m_colorRuns; }
    const ColorRuns& getWrappedColorRuns() const { return m_wrappedColorRuns; }
    const Color& getBaseColor() const { return m_baseColor; }
    const std::vector<TextEvent>& getTextEvents() const { return m_textEvents; }
    const std::vector<TextEventRect>& getTextEventRects() const { return m_textEventRects; }
    const std::vector<Rect>& getGlyphScreenRects() const { return m_glyphScreenRects; }
    const CoordsBufferPtr& getUnderlineCoords() const { return m_underlineCoords; }

    // Scratch mark of the statistics' widget report; no other code reads it.
    bool getStatsMark() const { return m_statsMark; }
    void setStatsMark(bool mark) { m_statsMark = mark; }

    // Drawing (widget_draw, widget_image). draw and its parts run on the thread preparing the foreground-UI
    // pool while the logic thread waits; the setters belong to the logic thread and only repaint or
    // invalidate the image's cached coordinates.
    virtual void draw(const Rect& visibleRect, DrawPoolType drawPane);
    virtual void drawSelf(DrawPoolType drawPane);
    virtual void drawChildren(const Rect& visibleRect, DrawPoolType drawPane);
    // Draws the tree into the foreground-UI pool only where `damage` says the frame before changes: a child
    // that changed is drawn whole, one whose last drawn area meets the damage is visited, the others are
    // left out (their pixels stay in the pool's framebuffer). Every widget drawn into that pool keeps the
    // area its draws reached (getPaintedArea).
    void drawDamaged(const Rect& visibleRect, const FrameDamage& damage);
    // Its drawing changed: a frame drawn in parts redraws it where it was and where it is now; asks the
    // foreground-UI pool for a frame.
    void markForRepaint();
    // Only `area` of its drawing changed (a blinking cursor): a frame drawn in parts redraws that area
    // rather than the whole widget; asks the foreground-UI pool for a frame. A null area repaints it whole.
    void markAreaForRepaint(const Rect& area);
    // The marks of markForRepaint without asking for a frame.
    void markPaintChanged();
    // The widgets below that changed or draw what changes with time (the changed ones' own subtrees are
    // not searched), with the areas they reached when last drawn added to `damage`; and the areas that
    // changed in the widgets below marked by markAreaForRepaint.
    void collectRepaints(FrameDamage& damage, std::vector<UIWidget*>& changed);
    // Where its draws and its children's reached when last drawn into the foreground-UI pool.
    const Rect& getPaintedArea() const { return m_paintedArea; }
    bool isPaintChanged() const { return hasPaintMark(PaintChanged | PaintTimeDriven); }
    bool hasPaintMark(uint8_t marks) const { return (m_paintMarks & marks) != 0; }
    void drawBackground(const Rect& screenCoords);
    void drawImage(const Rect& screenCoords);
    void drawIcon(const Rect& screenCoords);
    void drawBorder(const Rect& screenCoords);

    virtual void setShader(const std::string& name);
    virtual bool hasShader() const { return m_shader != nullptr; }
    // For widgets that asked the UI manager for it: push settings into shared objects before a frame.
    virtual void syncBeforeFrame() {}
    void setBackgroundColor(const Color& color);
    void setBackgroundOffsetX(int x);
    void setBackgroundOffsetY(int y);
    void setBackgroundOffset(const Point& offset);
    void setBackgroundWidth(int width);
    void setBackgroundHeight(int height);
    void setBackgroundSize(const Size& size);
    void setBackgroundRect(const Rect& rect);
    Color getBackgroundColor() const { return m_backgroundColor; }
    int getBackgroundOffsetX() const { return m_backgroundRect.left(); }
    int getBackgroundOffsetY() const { return m_backgroundRect.top(); }
    Point getBackgroundOffset() const { return m_backgroundRect.topLeft(); }
    int getBackgroundWidth() const { return m_backgroundRect.width(); }
    int getBackgroundHeight() const { return m_backgroundRect.height(); }
    Size getBackgroundSize() const { return m_backgroundRect.size(); }
    Rect getBackgroundRect() const { return m_backgroundRect; }

    // Loads the icon in a g_dispatcher event; an empty path removes it.
    void setIcon(const std::string& iconFile);
    void setIconColor(const Color& color);
    void setIconOffsetX(int x);
    void setIconOffsetY(int y);
    void setIconOffset(const Point& offset);
    void setIconWidth(int width);
    void setIconHeight(int height);
    void setIconSize(const Size& size);
    void setIconRect(const Rect& rect);
    void setIconClip(const Rect& rect);
    void setIconAlign(Fw::AlignmentFlag align);
    const std::shared_ptr<Texture>& getIconTexture() const { return m_iconTexture; }
    Color getIconColor() const { return m_iconColor; }
    int getIconOffsetX() const { return m_iconOffset.x; }
    int getIconOffsetY() const { return m_iconOffset.y; }
    Point getIconOffset() const { return m_iconOffset; }
    int getIconWidth() const { return m_iconRect.width(); }
    int getIconHeight() const { return m_iconRect.height(); }
    Size getIconSize() const { return m_iconRect.size(); }
    Rect getIconRect() const { return m_iconRect; }
    Rect getIconClip() const { return m_iconClip; }
    Fw::AlignmentFlag getIconAlign() const { return m_iconAlign; }

    // Sides are indexed top, right, bottom, left.
    void setBorderWidth(int width);
    void setBorderWidthTop(int width);
    void setBorderWidthRight(int width);
    void setBorderWidthBottom(int width);
    void setBorderWidthLeft(int width);
    void setBorderColor(const Color& color);
    void setBorderColorTop(const Color& color);
    void setBorderColorRight(const Color& color);
    void setBorderColorBottom(const Color& color);
    void setBorderColorLeft(const Color& color);
    int getBorderTopWidth() const { return m_borderWidth[0]; }
    int getBorderRightWidth() const { return m_borderWidth[1]; }
    int getBorderBottomWidth() const { return m_borderWidth[2]; }
    int getBorderLeftWidth() const { return m_borderWidth[3]; }
    Color getBorderTopColor() const { return m_borderColor[0]; }
    Color getBorderRightColor() const { return m_borderColor[1]; }
    Color getBorderBottomColor() const { return m_borderColor[2]; }
    Color getBorderLeftColor() const { return m_borderColor[3]; }

    void setOpacity(float opacity);
    float getOpacity() const { return m_opacity; }
    void setRotation(float degrees);
    void rotate(float degrees) { setRotation(degrees); }
    float getRotation() const { return m_rotation; }

    // The low 8 bits of the value, anything above the last order stored as the last.
    void setBackgroundDrawOrder(int order);
    void setImageDrawOrder(int order);
    void setIconDrawOrder(int order);
    void setBorderDrawOrder(int order);
    uint8_t getBackgroundDrawOrder() const { return m_backgroundDrawOrder; }
    uint8_t getImageDrawOrder() const { return m_imageDrawOrder; }
    uint8_t getIconDrawOrder() const { return m_iconDrawOrder; }
    uint8_t getBorderDrawOrder() const { return m_borderDrawOrder; }

    // Image (widget_image). The setters invalidate the cached coordinates; the next draw rebuilds them.
    void setImageSource(const std::string& source, bool base64 = false);
    void setImageClip(const Rect& clip);
    void setImageOffsetX(int x);
    void setImageOffsetY(int y);
    void setImageOffset(const Point& offset);
    void setImageWidth(int width);
    void setImageHeight(int height);
    void setImageSize(const Size& size);
    void setImageRect(const Rect& rect);
    void setImageColor(const Color& color);
    void setImageFixedRatio(bool fixedRatio);
    void setImageRepeated(bool repeated);
    void setImageSmooth(bool smooth) { setProperty(PropImageSmooth, smooth); }
    void setImageAutoResize(bool autoResize) { setProperty(PropImageAutoResize, autoResize); }
    void setImageIndividualAnimation(bool individual) { setProperty(PropImageIndividualAnimation, individual); }
    void setImageBorderTop(int border);
    void setImageBorderRight(int border);
    void setImageBorderBottom(int border);
    void setImageBorderLeft(int border);
    void setImageBorder(int border);
    const std::string& getImageSource() const { return m_imageSource; }
    const std::shared_ptr<Texture>& getImageTexture() const { return m_imageTexture; }
    Rect getImageClip() const { return m_imageClip; }
    int getImageOffsetX() const { return m_imageRect.left(); }
    int getImageOffsetY() const { return m_imageRect.top(); }
    Point getImageOffset() const { return m_imageRect.topLeft(); }
    int getImageWidth() const { return m_imageRect.width(); }
    int getImageHeight() const { return m_imageRect.height(); }
    Size getImageSize() const { return m_imageRect.size(); }
    Rect getImageRect() const { return m_imageRect; }
    Color getImageColor() const { return m_imageColor; }
    bool isImageFixedRatio() const { return testFlag(PropImageFixedRatio); }
    bool isImageSmooth() const { return testFlag(PropImageSmooth); }
    bool isImageAutoResize() const { return testFlag(PropImageAutoResize); }
    int getImageBorderTop() const { return m_imageBorder[0]; }
    int getImageBorderRight() const { return m_imageBorder[1]; }
    int getImageBorderBottom() const { return m_imageBorder[2]; }
    int getImageBorderLeft() const { return m_imageBorder[3]; }
    int getImageTextureWidth() const;
    int getImageTextureHeight() const;
    // How often the image's coordinates were built (tests and statistics).
    uint64_t getImageBuildCount() const { return m_imageBuildCount; }

    // Flex (widget_flex): the display that makes a widget a flex container, the flex values of containers
    // and items, and the content measurement that the size update uses. Container setters relayout the
    // widget, item setters its parent; an equal value does nothing.
    DisplayType getDisplay() const { return m_display; }
    // None hides the widget; leaving none shows it again. Asks for a flow relayout.
    void setDisplay(DisplayType display);
    bool isFlexContainer() const { return isFlexDisplay(m_display); }
    PositionKind getPositionKind() const { return m_positionKind; }
    // Absolute re-applies the width and height lengths; any kind refreshes the fit-content ancestors.
    void setPositionKind(PositionKind kind);
    FlexDirection getFlexDirection() const { return m_flexDirection; }
    void setFlexDirection(FlexDirection direction);
    FlexWrap getFlexWrap() const { return m_flexWrap; }
    void setFlexWrap(FlexWrap wrap);
    JustifyContent getJustifyContent() const { return m_justifyContent; }
    void setJustifyContent(JustifyContent justify);
    AlignItems getAlignItems() const { return m_alignItems; }
    void setAlignItems(AlignItems align);
    AlignContent getAlignContent() const { return m_alignContent; }
    void setAlignContent(AlignContent align);
    int32_t getRowGap() const { return m_rowGap; }
    int32_t getColumnGap() const { return m_columnGap; }
    // Negative gaps count as 0.
    void setGaps(int32_t rowGap, int32_t columnGap);
    int32_t getOrder() const { return m_order; }
    void setOrder(int32_t order);
    float getFlexGrow() const { return m_flexGrow; }
    void setFlexGrow(float grow);
    float getFlexShrink() const { return m_flexShrink; }
    void setFlexShrink(float shrink);
    const FlexBasis& getFlexBasis() const { return m_flexBasis; }
    void setFlexBasis(const FlexBasis& basis);
    AlignSelf getAlignSelf() const { return m_alignSelf; }
    void setAlignSelf(AlignSelf align);
    // The "flex" shorthand: "auto", "none", or up to three values for grow, shrink and basis.
    void setFlexShorthand(std::string_view text);
    bool isMarginLeftAuto() const { return m_marginLeftAuto; }
    bool isMarginRightAuto() const { return m_marginRightAuto; }
    bool isMarginTopAuto() const { return m_marginTopAuto; }
    bool isMarginBottomAuto() const { return m_marginBottomAuto; }
    // True while the flex layout places this widget's children.
    bool isInFlexPass() const { return m_inFlexPass; }
    // Measures the content of this widget: widens maxWidth to its widest line and adds the lines' heights to
    // height; available is the width lines break at (-1: the widget's own). Resolves this widget's own
    // out-of-date automatic width and height to the result.
    void computeFlexIntrinsicSize(int& maxWidth, int& height, int available);
    // Marks the automatic and relative sizes of the descendants for the next size update.
    void invalidateAutoSizes();

    // HTML relayout (widget_html_layout, widget_html_size): requests into the relayout queue
    // (html_layout_queue.h) and the size update the queue runs. All ignore widgets without an HTML node.
    // Lists the widget for the queue with PropDisplayRelayoutPending or PropSizeUpdatePending; any other
    // value does nothing.
    void scheduleLayoutUpdate(uint64_t requestBit);
    // A size update of the parent when it is a flex container and this widget is not absolutely positioned.
    void updateParentFlexLayout();
    // Re-applies the sizes of the outermost fit-content ancestors; with queueSiblings, a flow relayout of
    // every child of the parent (not under the UI root).
    void refreshFlowAncestors(bool queueSiblings);
    // A size update of each fit-content-height ancestor, up to the first that is not one.
    void invalidateFitContentHeights();
    // A size update of the table this widget lays out with: itself when its display is table, else the
    // nearest table ancestor when it is a table part. Tables are sized only by their size update.
    void requestTableLayout();
    // The nearest ancestor whose display is table, if any.
    UIWidgetPtr getEnclosingTable() const;
    // Resolves the out-of-date automatic, fit-content and percentage sizes, turns an absolutely positioned
    // widget's offsets into margins inside its containing block, then lays out its own content.
    void updateHtmlSize();
    // Applies percentage and filling sizes for a container of that content size (-1: none), and below.
    void resolveRelativeSizes(int containerWidth, int containerHeight);
    // Resizes one axis keeping the left and top edges, and records the size as resolved in this relayout
    // generation (the table layout's sizes).
    void setResolvedHtmlSize(bool isWidth, int size);
    // An inline-level widget that shares its line with another in-flow inline-level sibling.
    bool hasInlineFlowSiblings() const;
    // The nearest ancestor whose position is not static; the parent when there is none.
    UIWidgetPtr getContainingBlock() const;

    // Display and flow (widget_display): the CSS-like values that the document flow reads, overflow with its
    // scroll bar, the position offsets and the script's conditional display.
    // False saves the display and sets none; true gives the saved display back while the display is none.
    void setConditionIf(bool condition);
    // Visible, or its display is not none.
    bool isEffectivelyVisible() const { return isVisible() || m_display != DisplayType::None; }
    OverflowType getOverflow() const { return m_overflow; }
    // By word ("hidden", "scroll", "auto", "clip", anything else visible); sets or clears clipping to match.
    void setOverflow(std::string_view text);
    // Scroll shows this widget's vertical scroll bar, made once and kept after it as a sibling.
    void setOverflowType(OverflowType type);
    int getPlacement() const { return m_placement; }
    // Asks for a flow relayout.
    void setPlacement(std::string_view text);
    // side is "top", "right", "bottom" or "left"; the CSS length text is stored as written, nothing relays out.
    void setPositionOffset(std::string_view side, std::string_view text);
    // The stored offset of a side; a default length for another name.
    CssLength getPositionOffset(std::string_view side) const;
    // A pixel offset from a script: asks for a size update and a flow relayout, and updates the layout.
    void setTop(int offset);
    void setRight(int offset);
    void setBottom(int offset);
    void setLeft(int offset);
    const CssLength& getLineHeight() const { return m_lineHeight; }
    // Stores the unit and number written (never converted to pixels); nothing relays out.
    void setLineHeight(std::string_view text);
    uint8_t getFloat() const { return m_float; }
    // Float, clear and justify items each ask for a flow relayout.
    void setFloat(uint8_t kind);
    uint8_t getClear() const { return m_clear; }
    void setClear(uint8_t kind);
    uint8_t getJustifyItems() const { return m_justifyItems; }
    void setJustifyItems(uint8_t kind);
    // False only for the scroll bar that overflow scroll makes.
    bool isInFlow() const { return m_inFlow; }

protected:
    // Drawing: the "image-" keys (widget_draw_style), run after the base pass; throws VTMLException on a
    // bad value.
    void parseImageStyle(const std::vector<ResolvedStyleKey>& keys);
    void applyBorderShorthand(const VTMLNodePtr& key);
    void invalidateImageCoords();
    // A texture made by the widget itself (no source); sized like a loaded image. Null removes the image.
    void setImageTexture(const std::shared_ptr<Texture>& texture);
    void rebuildImageCoords(const Rect& screenCoords);

    // Runs the key parsers over a style node; derived widgets add their own keys in parseCustomStyle.
    virtual void onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode);
    // The script keys, then the keys of the base pass (widget_base_style, widget_draw_style,
    // widget_css_style, widget_flex, widget_display); throws VTMLException on a bad key.
    void parseBaseStyle(const VTMLNodePtr& styleNode, const std::vector<ResolvedStyleKey>& keys);
    virtual void parseCustomStyle(const VTMLNodePtr& /*styleNode*/) {}
    // Text: the text and font keys; throws VTMLException on a value that does not cast.
    void parseTextStyle(const std::vector<ResolvedStyleKey>& keys);

    // A query: calls the field without the field cache; true when its top result is true.
    template<typename... T>
    bool callLuaQuery(std::string_view field, const T&... args);

private:
    // draw and drawChildren, in parts when `damage` is set (see drawDamaged); drawChildrenWithin returns
    // whether a child drawn changes with time or has a change below it.
    void drawWithin(const Rect& visibleRect, DrawPoolType drawPane, const FrameDamage* damage);
    bool drawChildrenWithin(const Rect& visibleRect, DrawPoolType drawPane, const FrameDamage* damage);
    // Tells every ancestor that something below it changed (markPaintChanged, markAreaForRepaint).
    void markAncestorsChangedBelow();
    using PointTest = bool (UIWidget::*)(const Point&) const;
    // The visible descendants whose `contains` holds at `point`, deepest first, topmost sibling first; a clipping
    // widget looks inside its padding only.
    std::vector<UIWidgetPtr> recursiveGetChildrenWhere(const Point& point, PointTest contains) const;

    friend class UIManager;
    friend class UIAnchorLayout;
    friend class UITextEdit;

    void internalDestroy();
    // Restarts an animation and sizes an unsized (or auto-resizing) widget to the new image texture.
    void applyImageTexture();
    UIWidgetPtr buildHtmlText(const std::string& html);
    // Whether a child change is made on the nodes too: both widgets have their own nodes.
    bool mirrorsHtmlChild(const UIWidgetPtr& child) const;
    // refreshFlowAncestors for a change among this widget's children: from this widget upwards, queueing them
    // all; also when the change left none of them behind.
    void refreshFlowOfChildren(bool queueChildren);
    void insertHtmlChildNode(const UIWidgetPtr& child, size_t position);
    UIWidgetPtr asUIWidget() { return std::static_pointer_cast<UIWidget>(shared_from_this()); }
    // Takes `child` out of the list of another parent before this one takes it; false when the widgets can
    // no longer be joined afterwards (destroyed, or the child placed elsewhere meanwhile).
    bool leaveFormerParent(const UIWidgetPtr& child);
    // Notes every child's slot in the list anew, after a change that moved many.
    void renumberChildren();
    // The child's position in the list (0-based), or -1 when the list does not hold it.
    int64_t findChildPosition(const UIWidget* child) const;
    // The children leave and arrive one by one, often at an end: the list moves the shorter side only and
    // reports each moved child, which notes its new slot.
    static void noteChildSlot(const UIWidgetPtr& child, size_t slot) { child->m_childSlot = static_cast<int64_t>(slot); }
    // 1-based in the parent's list; -1 without a parent.
    int32_t indexInParent() const;
    void setEnabledFlag(bool enabled);
    void applyAutoFocusRule();
    bool isFocusEligible() const;
    void postGeometryEvent(const Rect& oldRect);
    void applyScriptKey(const VTMLNodePtr& key);
    // The style keys of every parser (ui_style_keys.h), built at first use; each parser file adds its own.
    static const StyleKeyTable& styleKeys();
    static void addBaseStyleKeys(StyleKeyTable& table);
    static void addDrawStyleKeys(StyleKeyTable& table);
    static void addCssStyleKeys(StyleKeyTable& table);
    static void addFlexStyleKeys(StyleKeyTable& table);
    static void addFlowStyleKeys(StyleKeyTable& table);
    static void addImageStyleKeys(StyleKeyTable& table);
    static void addTextStyleKeys(StyleKeyTable& table);
    // Runs the handlers one pass has for the keys, in order, until a handler ends the pass.
    void runStyleKeyPass(const std::vector<ResolvedStyleKey>& keys, StyleKeyPass pass, StyleKeyState& state);
    void applyLayoutKey(const VTMLNodePtr& key);
    void applyAnchorKey(const VTMLNodePtr& key);
    void applyMarginSide(int side, std::string_view text);
    void applyMarginShorthand(const std::string& text);
    void applyPaddingShorthand(const std::string& text);
    // Every padding change: an HTML widget's fixed width or height keeps its content size.
    void setPaddings(int top, int right, int bottom, int left);
    int32_t axisPaddings(bool isWidth) const;
    void runGeometryEvent(const Rect& oldRect);
    // A flex container moved outside a flex pass: its descendants and their text regions move with it.
    void shiftFlexContent(const Rect& oldRect);

    std::string m_id;
    UIWidgetPtr m_parent;
    // Contiguous: most widgets have few children or none, and a deque allocates even when empty.
    stdext::two_ended_vector<UIWidgetPtr> m_children;
    std::string m_source;
    // The slot of the widget in its parent's list (the position is the slot less the list's front slot), so
    // that finding a child and its index cost O(1) however long the list; -1 outside a list.
    int64_t m_childSlot{-1};
    uint32_t m_childrenFlowStamp{0};
    std::unordered_map<std::string, UIWidgetPtr> m_childrenById;
    int32_t m_pendingInsertIndex{-1};
    uint64_t m_flags{0};
    HtmlNodePtr m_htmlNode;
    std::string m_htmlId;
    uint32_t m_htmlDocumentId{0};

    uint32_t m_states{0};
    UIWidgetPtr m_focusedChild;
    std::vector<UIWidgetPtr> m_lockedChildren;
    Fw::FocusReason m_lastFocusReason{Fw::ActiveFocusReason};
    Fw::AutoFocusPolicy m_autoFocusPolicy{Fw::AutoFocusLast};

    uint8_t m_eventListeners{0};
    // In the order they were added: destruction calls them in that order.
    std::vector<std::pair<std::string, std::function<void()>>> m_namedListeners;
    std::unordered_map<int, int> m_sounds;
    Timer m_clickTimer;
    int32_t m_autoRepeatDelay{500};

    Rect m_rect;
    Rect m_paintedArea;
    // What changed of it since it was last drawn, with PaintAreaChanged.
    Rect m_repaintArea;
    uint8_t m_paintMarks{0};
    Point m_virtualOffset;
    int m_minWidth{-1}, m_minHeight{-1}, m_maxWidth{-1}, m_maxHeight{-1};
    int m_marginTop{0}, m_marginRight{0}, m_marginBottom{0}, m_marginLeft{0};
    int m_paddingTop{0}, m_paddingRight{0}, m_paddingBottom{0}, m_paddingLeft{0};
    bool m_marginTopAuto{false}, m_marginBottomAuto{false}, m_marginLeftAuto{false}, m_marginRightAuto{false};
    Point m_lastClickPosition;

    UILayoutPtr m_layout;
    CssLength m_width;
    CssLength m_height;

    VTMLNodePtr m_style;
    VTMLNodePtr m_stateStyle;

    bool m_statsMark{false};

    // Flex
    friend class LayoutFlex;
    DisplayType m_display{DisplayType::Inline};
    PositionKind m_positionKind{PositionKind::Static};
    FlexDirection m_flexDirection{FlexDirection::Row};
    FlexWrap m_flexWrap{FlexWrap::NoWrap};
    JustifyContent m_justifyContent{JustifyContent::FlexStart};
    AlignItems m_alignItems{AlignItems::Stretch};
    AlignContent m_alignContent{AlignContent::Stretch};
    AlignSelf m_alignSelf{AlignSelf::Auto};
    bool m_inFlexPass{false};
    int32_t m_rowGap{0};
    int32_t m_columnGap{0};
    int32_t m_order{0};
    float m_flexGrow{0.0f};
    float m_flexShrink{1.0f};
    FlexBasis m_flexBasis;

    // HTML size update steps (widget_html_size).
    bool takesHtmlTextBranch() const;
    // The widget stands for an HTML text node whose parent's width does not follow the text (not
    // fit-content), or whose parent is a table cell: wrapping changes the text's height, not its width.
    bool isHtmlTextInWidthGivenBox() const;
    void updateHtmlTextSize();
    void resolveHtmlSizes();
    void placeInContainingBlock();
    void layoutHtmlContent();
    int measureHtmlWidth();
    int measureHtmlHeight();

    // Display and flow
    CssLength* positionOffset(std::string_view side);
    DisplayType m_savedDisplay{DisplayType::Inline};
    OverflowType m_overflow{OverflowType::Hidden};
    uint8_t m_float{0};
    uint8_t m_clear{0};
    uint8_t m_justifyItems{0};
    int m_placement{0};
    bool m_inFlow{true};
    CssLength m_lineHeight;
    // Unset (auto) until a style or a script gives one.
    CssLength m_top{CssUnit::Auto}, m_right{CssUnit::Auto}, m_bottom{CssUnit::Auto}, m_left{CssUnit::Auto};
    std::weak_ptr<UIWidget> m_verticalScrollBar;

    // Text
    // The overflow cut, then the wrap, glyph positions and text size; auto-resize when asked.
    std::string cutToOverflowLength() const;
    void fitRectToText(float scale);
    // After a font change: measures, lays out, reports the name and asks the HTML relayout for the new size.
    void applyNewFont(const std::string& reportedName);
    // The wrap rules the text is laid out with: a text node's are its element's.
    TextWrapOptions& wrapStyleInUse();
    // The white-space mode of the HTML node applied to the text just set: collapsed or kept, wrapped or sized
    // to the text; then the natural size measured again.
    void applyWhiteSpace();
    // A text set on an HTML widget: laid out at once inside the box it has when that box and the sizes its
    // ancestors measure stay as they were, else left to the relayout with the ancestors and siblings it affects.
    void relayoutHtmlText();
    // An element showing its children's text itself: the text content becomes its text (a bound "{{ }}" text
    // is handed to the script first) and the children are destroyed.
    void applyInheritedText();
    // Glyph rectangles for the current rectangle; `fromDraw` leaves any auto-fit to the logic thread.
    void computeTextGlyphRects(bool fromDraw);
    void postTextRelayout(bool glyphRectsOnly);
    void invalidateTextCache() { m_textCachedScreenCoords = Rect(0, 0, -1, -1); }
    void recolorTextRuns(const Color& newColor);

    std::string m_text;
    std::string m_drawText;
    BitmapFontPtr m_font{g_fonts.getDefaultWidgetFont()};
    float m_fontScale{1.0f};
    Fw::AlignmentFlag m_textAlign{Fw::AlignCenter};
    Point m_textOffset;
    uint16_t m_textOverflowLength{0};
    std::string m_textOverflowCharacter{"..."};
    TextWrapOptions m_textWrapStyle;
    Color m_textColor{Color::white};
    uint8_t m_textDrawOrder{0};
    std::vector<Point> m_glyphsPositions;
    Size m_textSize{-1, -1};
    Size m_naturalTextSize{-1, -1};
    int m_lastWrapWidth{-1};
    Rect m_textCachedScreenCoords{0, 0, -1, -1};
    const AtlasRegion* m_cachedFontAtlasRegion{nullptr};
    // Made when the text is first drawn: most widgets never draw text.
    CoordsBufferPtr m_textCoordsBuffer;
    std::string m_ttfFile;
    int m_ttfSize{0};
    int m_strokeWidth{0};
    Color m_strokeColor{Color::black};
    uint8_t m_textRelayoutPosted{0}; // 1: glyph rectangles, 2: the whole layout

    ColorRuns m_colorRuns;
    ColorRuns m_wrappedColorRuns;
    Color m_baseColor{Color::white};
    ColorCoordsList m_colorCoordsBuffer;
    std::vector<TextEvent> m_textEvents;
    std::vector<Rect> m_glyphScreenRects;
    std::vector<TextEventRect> m_textEventRects;
    CoordsBufferPtr m_underlineCoords;

    // Drawing state. Sides of the border arrays: top, right, bottom, left.
    std::shared_ptr<PainterShaderProgram> m_shader;
    uint8_t m_backgroundDrawOrder{0};
    uint8_t m_imageDrawOrder{0};
    uint8_t m_iconDrawOrder{0};
    uint8_t m_borderDrawOrder{0};
    Color m_backgroundColor{Color::alpha};
    Rect m_backgroundRect;
    std::shared_ptr<Texture> m_iconTexture;
    Color m_iconColor{Color::white};
    Rect m_iconRect;
    Rect m_iconClip;
    Fw::AlignmentFlag m_iconAlign{Fw::AlignNone};
    Color m_borderColor[4]{Color::black, Color::black, Color::black, Color::black};
    int32_t m_borderWidth[4]{0, 0, 0, 0};
    float m_opacity{1.0f};
    float m_rotation{0.0f};
    Point m_iconOffset;

    // Image state; the coordinates are built on the drawing thread for m_imageCachedRect.
    std::shared_ptr<CoordsBuffer> m_imageCoords;
    // Pieces tiled too often for a quad per tile, drawn after the coordinates.
    std::shared_ptr<RepeatedPieces> m_imageRepeatedPieces;
    Rect m_imageCachedRect;
    std::string m_imageSource;
    std::shared_ptr<Texture> m_imageTexture;
    Rect m_imageClip;
    Rect m_imageRect;
    Color m_imageColor{Color::white};
    Timer m_imageAnimationTimer;
    uint32_t m_currentFrame{0};
    int32_t m_imageBorder[4]{0, 0, 0, 0};
    const AtlasRegion* m_imageAtlasRegion{nullptr};
    uint64_t m_imageBuildCount{0};
};

#include "lua/lua_interface.h"

template<typename... T>
bool UIWidget::callLuaQuery(std::string_view field, const T&... args)
{
    const int numResults = luaCallLuaField(field, args...);
    if (numResults < 1)
        return false;
    const bool result = g_lua.popBoolean();
    if (numResults > 1)
        g_lua.pop(numResults - 1);
    return result;
}
