// g_ui's tree accessors and the widget and layout classes: the widget tree, identity, states and focus,
// geometry, anchors and layouts.
#include <string>
#include <string_view>

#include "api/clamped_length_binding.h"
#include "api/framework_api_parts.h"
#include "lua/lua_interface.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_box_layout.h"
#include "ui/ui_grid_layout.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace frameworkapi {

using scriptlengths::bindClampedLengths;
using scriptlengths::bindPlacedRect;
using scriptlengths::bindPositions;

// Builds the g_ui table for scripts: style import and lookup, UI loading, widget creation, and the
// root, dragging and pressed widgets. Each entry runs on the g_ui object.
void registerUI()
{
    g_lua.registerSingletonClass("g_ui");
    g_lua.bindSingletonFunction("g_ui", "clearStyles", &UIManager::clearStyles, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "importStyle", &UIManager::importStyle, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "getStyle", &UIManager::getStyle, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "getStyleName", &UIManager::getStyleName, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "getStyleClass", &UIManager::getStyleClass, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "loadUI", &UIManager::loadUI, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "loadUIFromString", &UIManager::loadUIFromString, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "displayUI", &UIManager::displayUI, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "createWidget", &UIManager::createWidget, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "createWidgetFromVTML", &UIManager::createWidgetFromVTML, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "getRootWidget", &UIManager::getRootWidget, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "getDraggingWidget", &UIManager::getDraggingWidget, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "getPressedWidget", &UIManager::getPressedWidget, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "setDebugBoxesDrawing", &UIManager::setDebugBoxesDrawing, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "isDrawingDebugBoxes", &UIManager::isDrawingDebugBoxes, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "isMouseGrabbed", &UIManager::isMouseGrabbed, &g_ui);
    g_lua.bindSingletonFunction("g_ui", "isKeyboardGrabbed", &UIManager::isKeyboardGrabbed, &g_ui);
}

namespace {

// Binds UIWidget's tree, identity, state and focus members. Every entry is a plain member
// function, so a script calls each one on a widget object, which becomes this.
void registerWidgetTreeFunctions()
{
    using W = UIWidget;
    // addChild, insertChild and the remove calls change the child list that the getChild* and
    // recursiveGet* queries further down search.
    g_lua.bindClassMemberFunction<W>("addChild", &W::addChild);
    g_lua.bindClassMemberFunction<W>("insertChild", &W::insertChild);
    g_lua.bindClassMemberFunction<W>("removeChild", &W::removeChild);
    g_lua.bindClassMemberFunction<W>("removeChildByIndex", &W::removeChildByIndex);
    g_lua.bindClassMemberFunction<W>("focusChild", &W::focusChild);
    g_lua.bindClassMemberFunction<W>("focusNextChild", &W::focusNextChild);
    g_lua.bindClassMemberFunction<W>("focusPreviousChild", &W::focusPreviousChild);
    g_lua.bindClassMemberFunction<W>("lowerChild", &W::lowerChild);
    g_lua.bindClassMemberFunction<W>("raiseChild", &W::raiseChild);
    g_lua.bindClassMemberFunction<W>("moveChildToIndex", &W::moveChildToIndex);
    g_lua.bindClassMemberFunction<W>("reorderChildren", &W::reorderChildren);
    g_lua.bindClassMemberFunction<W>("lockChild", &W::lockChild);
    g_lua.bindClassMemberFunction<W>("unlockChild", &W::unlockChild);
    g_lua.bindClassMemberFunction<W>("mergeStyle", &W::mergeStyle);
    g_lua.bindClassMemberFunction<W>("applyStyle", &W::applyStyle);
    g_lua.bindClassMemberFunction<W>("lock", &W::lock);
    g_lua.bindClassMemberFunction<W>("unlock", &W::unlock);
    g_lua.bindClassMemberFunction<W>("focus", &W::focus);
    g_lua.bindClassMemberFunction<W>("lower", &W::lower);
    g_lua.bindClassMemberFunction<W>("raise", &W::raise);
    g_lua.bindClassMemberFunction<W>("grabMouse", &W::grabMouse);
    g_lua.bindClassMemberFunction<W>("ungrabMouse", &W::ungrabMouse);
    g_lua.bindClassMemberFunction<W>("grabKeyboard", &W::grabKeyboard);
    g_lua.bindClassMemberFunction<W>("ungrabKeyboard", &W::ungrabKeyboard);
    g_lua.bindClassMemberFunction<W>("destroy", &W::destroy);
    g_lua.bindClassMemberFunction<W>("destroyChildren", &W::destroyChildren);
    g_lua.bindClassMemberFunction<W>("removeChildren", &W::removeChildren);
    g_lua.bindClassMemberFunction<W>("hideChildren", &W::hideChildren);
    g_lua.bindClassMemberFunction<W>("showChildren", &W::showChildren);
    g_lua.bindClassMemberFunction<W>("setId", &W::setId);
    // setWidgetId is a second script name bound to the same W::setId, so both names reach one
    // member and behave alike.
    g_lua.bindClassMemberFunction<W>("setWidgetId", &W::setId);
    g_lua.bindClassMemberFunction<W>("setParent", &W::setParent);
    g_lua.bindClassMemberFunction<W>("setStyle", &W::setStyle);
    g_lua.bindClassMemberFunction<W>("setStyleFromNode", &W::setStyleFromNode);
    // setEnabled and setDisabled, and enable and disable further down, are separate members, each
    // bound under its own name.
    g_lua.bindClassMemberFunction<W>("setEnabled", &W::setEnabled);
    g_lua.bindClassMemberFunction<W>("setDisabled", &W::setDisabled);
    g_lua.bindClassMemberFunction<W>("setVisible", &W::setVisible);
    g_lua.bindClassMemberFunction<W>("setClickSound", &W::setClickSound);
    g_lua.bindClassMemberFunction<W>("addSound", &W::addSound);
    g_lua.bindClassMemberFunction<W>("removeSound", &W::removeSound);
    g_lua.bindClassMemberFunction<W>("setOn", &W::setOn);
    g_lua.bindClassMemberFunction<W>("setChecked", &W::setChecked);
    g_lua.bindClassMemberFunction<W>("setFocusable", &W::setFocusable);
    g_lua.bindClassMemberFunction<W>("setPhantom", &W::setPhantom);
    g_lua.bindClassMemberFunction<W>("setDraggable", &W::setDraggable);
    g_lua.bindClassMemberFunction<W>("setLastFocusReason", &W::setLastFocusReason);
    g_lua.bindClassMemberFunction<W>("setAutoFocusPolicy", &W::setAutoFocusPolicy);
    g_lua.bindClassMemberFunction<W>("setAutoRepeatDelay", &W::setAutoRepeatDelay);
    g_lua.bindClassMemberFunction<W>("isVisible", &W::isVisible);
    g_lua.bindClassMemberFunction<W>("isEffectivelyVisible", &W::isEffectivelyVisible);
    g_lua.bindClassMemberFunction<W>("isChildLocked", &W::isChildLocked);
    g_lua.bindClassMemberFunction<W>("hasChild", &W::hasChild);
    g_lua.bindClassMemberFunction<W>("getChildIndex", &W::getChildIndex);
    g_lua.bindClassMemberFunction<W>("getRootParent", &W::getRootParent);
    g_lua.bindClassMemberFunction<W>("getChildAfter", &W::getChildAfter);
    g_lua.bindClassMemberFunction<W>("getChildBefore", &W::getChildBefore);
    g_lua.bindClassMemberFunction<W>("getChildById", &W::getChildById);
    g_lua.bindClassMemberFunction<W>("getChildByPos", &W::getChildByPos);
    g_lua.bindClassMemberFunction<W>("getChildByIndex", &W::getChildByIndex);
    g_lua.bindClassMemberFunction<W>("getChildByState", &W::getChildByState);
    g_lua.bindClassMemberFunction<W>("getChildByStyleName", &W::getChildByStyleName);
    g_lua.bindClassMemberFunction<W>("getNearestChild", &W::getNearestChild);
    // The recursive lookups are separate members from the single-level getChildById, getChildByPos
    // and getChildByState above. Each is bound under its own name.
    g_lua.bindClassMemberFunction<W>("recursiveGetChildById", &W::recursiveGetChildById);
    g_lua.bindClassMemberFunction<W>("recursiveGetChildByPos", &W::recursiveGetChildByPos);
    g_lua.bindClassMemberFunction<W>("recursiveGetChildByState", &W::recursiveGetChildByState);
    g_lua.bindClassMemberFunction<W>("recursiveGetChildren", &W::recursiveGetChildren);
    g_lua.bindClassMemberFunction<W>("recursiveGetChildrenByPos", &W::recursiveGetChildrenByPos);
    g_lua.bindClassMemberFunction<W>("recursiveGetChildrenByMarginPos", &W::recursiveGetChildrenByMarginPos);
    g_lua.bindClassMemberFunction<W>("recursiveGetChildrenByState", &W::recursiveGetChildrenByState);
    g_lua.bindClassMemberFunction<W>("recursiveGetChildrenByStyleName", &W::recursiveGetChildrenByStyleName);
    g_lua.bindClassMemberFunction<W>("backwardsGetWidgetById", &W::backwardsGetWidgetById);
    g_lua.bindClassMemberFunction<W>("hide", &W::hide);
    g_lua.bindClassMemberFunction<W>("show", &W::show);
    g_lua.bindClassMemberFunction<W>("disable", &W::disable);
    g_lua.bindClassMemberFunction<W>("enable", &W::enable);
    g_lua.bindClassMemberFunction<W>("isActive", &W::isActive);
    g_lua.bindClassMemberFunction<W>("isEnabled", &W::isEnabled);
    g_lua.bindClassMemberFunction<W>("isDisabled", &W::isDisabled);
    g_lua.bindClassMemberFunction<W>("isFocused", &W::isFocused);
    g_lua.bindClassMemberFunction<W>("isHovered", &W::isHovered);
    g_lua.bindClassMemberFunction<W>("isChildHovered", &W::isChildHovered);
    g_lua.bindClassMemberFunction<W>("isPressed", &W::isPressed);
    g_lua.bindClassMemberFunction<W>("isFirst", &W::isFirst);
    g_lua.bindClassMemberFunction<W>("isMiddle", &W::isMiddle);
    g_lua.bindClassMemberFunction<W>("isLast", &W::isLast);
    g_lua.bindClassMemberFunction<W>("isAlternate", &W::isAlternate);
    g_lua.bindClassMemberFunction<W>("isChecked", &W::isChecked);
    g_lua.bindClassMemberFunction<W>("isOn", &W::isOn);
    g_lua.bindClassMemberFunction<W>("isDragging", &W::isDragging);
    g_lua.bindClassMemberFunction<W>("isHidden", &W::isHidden);
    g_lua.bindClassMemberFunction<W>("isExplicitlyEnabled", &W::isExplicitlyEnabled);
    g_lua.bindClassMemberFunction<W>("isExplicitlyVisible", &W::isExplicitlyVisible);
    g_lua.bindClassMemberFunction<W>("isFocusable", &W::isFocusable);
    g_lua.bindClassMemberFunction<W>("isPhantom", &W::isPhantom);
    g_lua.bindClassMemberFunction<W>("isDraggable", &W::isDraggable);
    g_lua.bindClassMemberFunction<W>("isDestroyed", &W::isDestroyed);
    g_lua.bindClassMemberFunction<W>("isFirstOnStyle", &W::isFirstOnStyle);
    g_lua.bindClassMemberFunction<W>("hasChildren", &W::hasChildren);
    g_lua.bindClassMemberFunction<W>("getId", &W::getId);
    g_lua.bindClassMemberFunction<W>("getSource", &W::getSource);
    g_lua.bindClassMemberFunction<W>("getParent", &W::getParent);
    g_lua.bindClassMemberFunction<W>("getFocusedChild", &W::getFocusedChild);
    g_lua.bindClassMemberFunction<W>("getHoveredChild", &W::getHoveredChild);
    g_lua.bindClassMemberFunction<W>("getChildren", &W::getChildren);
    g_lua.bindClassMemberFunction<W>("getReverseChildren", &W::getReverseChildren);
    g_lua.bindClassMemberFunction<W>("getFirstChild", &W::getFirstChild);
    g_lua.bindClassMemberFunction<W>("getLastChild", &W::getLastChild);
    g_lua.bindClassMemberFunction<W>("getStyle", &W::getStyle);
    g_lua.bindClassMemberFunction<W>("getChildCount", &W::getChildCount);
    g_lua.bindClassMemberFunction<W>("getLastFocusReason", &W::getLastFocusReason);
    g_lua.bindClassMemberFunction<W>("getAutoFocusPolicy", &W::getAutoFocusPolicy);
    g_lua.bindClassMemberFunction<W>("getAutoRepeatDelay", &W::getAutoRepeatDelay);
    g_lua.bindClassMemberFunction<W>("getStyleName", &W::getStyleName);
    g_lua.bindClassMemberFunction<W>("getLastClickPosition", &W::getLastClickPosition);
    g_lua.bindClassMemberFunction<W>("getNextWidget", &W::getNextWidget);
    g_lua.bindClassMemberFunction<W>("getPrevWidget", &W::getPrevWidget);
}

// Sizes, margins and paddings from scripts stop where style lengths do; positions and scroll offsets take
// every int.
void registerWidgetGeometryFunctions()
{
    using W = UIWidget;
    // Anchor and layout calls are bound directly. The length and position setters further down go
    // through the scriptlengths helpers instead of bindClassMemberFunction.
    g_lua.bindClassMemberFunction<W>("addAnchor", &W::addAnchor);
    g_lua.bindClassMemberFunction<W>("removeAnchor", &W::removeAnchor);
    g_lua.bindClassMemberFunction<W>("fill", &W::fill);
    g_lua.bindClassMemberFunction<W>("centerIn", &W::centerIn);
    g_lua.bindClassMemberFunction<W>("breakAnchors", &W::breakAnchors);
    g_lua.bindClassMemberFunction<W>("updateParentLayout", &W::updateParentLayout);
    g_lua.bindClassMemberFunction<W>("updateLayout", &W::updateLayout);
    g_lua.bindClassMemberFunction<W>("bindRectToParent", &W::bindRectToParent);
    g_lua.bindClassMemberFunction<W>("setLayout", &W::setLayout);
    // setRect goes through bindPlacedRect, the rect helper from clamped_length_binding.h, rather
    // than through bindClampedLengths or bindPositions.
    bindPlacedRect<W>("setRect", &W::setRect);
    g_lua.bindClassMemberFunction<W>("setDisplay", &W::setDisplay);
    g_lua.bindClassMemberFunction<W>("getDisplay", &W::getDisplay);
    g_lua.bindClassMemberFunction<W>("setOverflow", &W::setOverflow);
    g_lua.bindClassMemberFunction<W>("getOverflow", &W::getOverflow);
    g_lua.bindClassMemberFunction<W>("setConditionIf", &W::setConditionIf);
    g_lua.bindClassMemberFunction<W>("setFixedSize", &W::setFixedSize);
    g_lua.bindClassMemberFunction<W>("setClipping", &W::setClipping);
    // setVirtualOffset is bound with bindPositions, like move, setX, setY and setPosition. It is
    // grouped with the positions, not the lengths.
    bindPositions<W>("setVirtualOffset", &W::setVirtualOffset);
    g_lua.bindClassMemberFunction<W>("getMarginRect", &W::getMarginRect);
    g_lua.bindClassMemberFunction<W>("getPaddingRect", &W::getPaddingRect);
    g_lua.bindClassMemberFunction<W>("getChildrenRect", &W::getChildrenRect);
    g_lua.bindClassMemberFunction<W>("getAnchoredLayout", &W::getAnchoredLayout);
    g_lua.bindClassMemberFunction<W>("getAnchors", &W::getAnchors);
    g_lua.bindClassMemberFunction<W>("getAnchorType", &W::getAnchorType);
    // resize is bound as a clamped length, not as a position, even though it sits next to move.
    bindClampedLengths<W>("resize", &W::resize);
    bindPositions<W>("move", &W::move);
    g_lua.bindClassMemberFunction<W>("isFixedSize", &W::isFixedSize);
    g_lua.bindClassMemberFunction<W>("isClipping", &W::isClipping);
    g_lua.bindClassMemberFunction<W>("containsMarginPoint", &W::containsMarginPoint);
    g_lua.bindClassMemberFunction<W>("containsPaddingPoint", &W::containsPaddingPoint);
    g_lua.bindClassMemberFunction<W>("containsPoint", &W::containsPoint);
    g_lua.bindClassMemberFunction<W>("intersects", &W::intersects);
    g_lua.bindClassMemberFunction<W>("intersectsMargin", &W::intersectsMargin);
    g_lua.bindClassMemberFunction<W>("intersectsPadding", &W::intersectsPadding);
    g_lua.bindClassMemberFunction<W>("getLayout", &W::getLayout);
    g_lua.bindClassMemberFunction<W>("getVirtualOffset", &W::getVirtualOffset);
    bindPositions<W>("setX", &W::setX);
    bindPositions<W>("setY", &W::setY);
    // Scripts give CSS lengths; a number arrives as its text.
    g_lua.bindClassMemberFunction<W>("setWidth", static_cast<void (W::*)(std::string_view)>(&W::setWidth));
    g_lua.bindClassMemberFunction<W>("setHeight", static_cast<void (W::*)(std::string_view)>(&W::setHeight));
    // setSize and every min and max size setter go through bindClampedLengths, as the sizes
    // described above.
    bindClampedLengths<W>("setSize", &W::setSize);
    bindClampedLengths<W>("setMinWidth", &W::setMinWidth);
    bindClampedLengths<W>("setMaxWidth", &W::setMaxWidth);
    bindClampedLengths<W>("setMinHeight", &W::setMinHeight);
    bindClampedLengths<W>("setMaxHeight", &W::setMaxHeight);
    bindClampedLengths<W>("setMinSize", &W::setMinSize);
    bindClampedLengths<W>("setMaxSize", &W::setMaxSize);
    bindPositions<W>("setPosition", &W::setPosition);
    // Every margin and padding setter, the horizontal and vertical shorthands included, is clamped
    // like the sizes.
    bindClampedLengths<W>("setMargin", &W::setMargin);
    bindClampedLengths<W>("setMarginHorizontal", &W::setMarginHorizontal);
    bindClampedLengths<W>("setMarginVertical", &W::setMarginVertical);
    bindClampedLengths<W>("setMarginTop", &W::setMarginTop);
    bindClampedLengths<W>("setMarginRight", &W::setMarginRight);
    bindClampedLengths<W>("setMarginBottom", &W::setMarginBottom);
    bindClampedLengths<W>("setMarginLeft", &W::setMarginLeft);
    bindClampedLengths<W>("setPadding", &W::setPadding);
    bindClampedLengths<W>("setPaddingHorizontal", &W::setPaddingHorizontal);
    bindClampedLengths<W>("setPaddingVertical", &W::setPaddingVertical);
    bindClampedLengths<W>("setPaddingTop", &W::setPaddingTop);
    bindClampedLengths<W>("setPaddingRight", &W::setPaddingRight);
    bindClampedLengths<W>("setPaddingBottom", &W::setPaddingBottom);
    bindClampedLengths<W>("setPaddingLeft", &W::setPaddingLeft);
    // setTop, setBottom, setRight and setLeft are bound as clamped lengths, not through
    // bindPositions.
    bindClampedLengths<W>("setTop", &W::setTop);
    bindClampedLengths<W>("setBottom", &W::setBottom);
    bindClampedLengths<W>("setRight", &W::setRight);
    bindClampedLengths<W>("setLeft", &W::setLeft);
    // setPlacement takes the plain binder, with no clamping or position step here.
    g_lua.bindClassMemberFunction<W>("setPlacement", &W::setPlacement);
    // The getters are plain members with no wrapping, so they return whatever the widget holds,
    // unchanged by the helpers the setters use.
    g_lua.bindClassMemberFunction<W>("getX", &W::getX);
    g_lua.bindClassMemberFunction<W>("getY", &W::getY);
    g_lua.bindClassMemberFunction<W>("getPosition", &W::getPosition);
    g_lua.bindClassMemberFunction<W>("getCenter", &W::getCenter);
    g_lua.bindClassMemberFunction<W>("getWidth", &W::getWidth);
    g_lua.bindClassMemberFunction<W>("getHeight", &W::getHeight);
    g_lua.bindClassMemberFunction<W>("getSize", &W::getSize);
    g_lua.bindClassMemberFunction<W>("getRect", &W::getRect);
    g_lua.bindClassMemberFunction<W>("getMinWidth", &W::getMinWidth);
    g_lua.bindClassMemberFunction<W>("getMaxWidth", &W::getMaxWidth);
    g_lua.bindClassMemberFunction<W>("getMinHeight", &W::getMinHeight);
    g_lua.bindClassMemberFunction<W>("getMaxHeight", &W::getMaxHeight);
    g_lua.bindClassMemberFunction<W>("getMinSize", &W::getMinSize);
    g_lua.bindClassMemberFunction<W>("getMaxSize", &W::getMaxSize);
    g_lua.bindClassMemberFunction<W>("getMarginTop", &W::getMarginTop);
    g_lua.bindClassMemberFunction<W>("getMarginRight", &W::getMarginRight);
    g_lua.bindClassMemberFunction<W>("getMarginBottom", &W::getMarginBottom);
    g_lua.bindClassMemberFunction<W>("getMarginLeft", &W::getMarginLeft);
    g_lua.bindClassMemberFunction<W>("getPaddingTop", &W::getPaddingTop);
    g_lua.bindClassMemberFunction<W>("getPaddingRight", &W::getPaddingRight);
    g_lua.bindClassMemberFunction<W>("getPaddingBottom", &W::getPaddingBottom);
    g_lua.bindClassMemberFunction<W>("getPaddingLeft", &W::getPaddingLeft);
    g_lua.bindClassMemberFunction<W>("disableUpdateTemporarily", &W::disableUpdateTemporarily);
    g_lua.bindClassMemberFunction<W>("hasAnchoredLayout", &W::hasAnchoredLayout);
}

// Registers UILayout and its subclasses. Each derived class is registered after the base it names
// in registerClass<Derived, Base>: UIVerticalLayout and UIHorizontalLayout on UIBoxLayout, and the
// grid and anchor layouts on UILayout.
void registerLayoutClasses()
{
    using L = UILayout;
    g_lua.registerClass<UILayout>();
    g_lua.bindClassMemberFunction<L>("update", &L::update);
    g_lua.bindClassMemberFunction<L>("updateLater", &L::updateLater);
    g_lua.bindClassMemberFunction<L>("applyStyle", &L::applyStyle);
    g_lua.bindClassMemberFunction<L>("addWidget", &L::addWidget);
    g_lua.bindClassMemberFunction<L>("removeWidget", &L::removeWidget);
    g_lua.bindClassMemberFunction<L>("disableUpdates", &L::disableUpdates);
    g_lua.bindClassMemberFunction<L>("enableUpdates", &L::enableUpdates);
    g_lua.bindClassMemberFunction<L>("setParent", &L::setParent);
    g_lua.bindClassMemberFunction<L>("getParentWidget", &L::getParentWidget);
    g_lua.bindClassMemberFunction<L>("isUpdateDisabled", &L::isUpdateDisabled);
    g_lua.bindClassMemberFunction<L>("isUpdating", &L::isUpdating);
    // These kind queries are bound on UILayout, so a script holding any layout object can test
    // which kind it is.
    g_lua.bindClassMemberFunction<L>("isUIAnchorLayout", &L::isUIAnchorLayout);
    g_lua.bindClassMemberFunction<L>("isUIBoxLayout", &L::isUIBoxLayout);
    g_lua.bindClassMemberFunction<L>("isUIHorizontalLayout", &L::isUIHorizontalLayout);
    g_lua.bindClassMemberFunction<L>("isUIVerticalLayout", &L::isUIVerticalLayout);
    g_lua.bindClassMemberFunction<L>("isUIGridLayout", &L::isUIGridLayout);

    using B = UIBoxLayout;
    // setSpacing and setFitChildren are bound on UIBoxLayout, so both the vertical and the
    // horizontal layouts, registered on it below, answer to them.
    g_lua.registerClass<UIBoxLayout, UILayout>();
    g_lua.bindClassMemberFunction<B>("setSpacing", &B::setSpacing);
    g_lua.bindClassMemberFunction<B>("setFitChildren", &B::setFitChildren);

    using V = UIVerticalLayout;
    g_lua.registerClass<UIVerticalLayout, UIBoxLayout>();
    // create builds the layout with the given parent widget and returns it in a std::shared_ptr.
    // This lambda does not call setLayout on the parent.
    g_lua.bindClassStaticFunction<V>(
        "create", [](const UIWidgetPtr& parent) { return std::make_shared<UIVerticalLayout>(parent); });
    g_lua.bindClassMemberFunction<V>("setAlignBottom", &V::setAlignBottom);
    g_lua.bindClassMemberFunction<V>("isAlignBottom", &V::isAlignBottom);

    using H = UIHorizontalLayout;
    g_lua.registerClass<UIHorizontalLayout, UIBoxLayout>();
    // The same pattern as the vertical create: the parent is passed to the constructor and the new
    // layout is returned in a shared_ptr.
    g_lua.bindClassStaticFunction<H>(
        "create", [](const UIWidgetPtr& parent) { return std::make_shared<UIHorizontalLayout>(parent); });
    g_lua.bindClassMemberFunction<H>("setAlignRight", &H::setAlignRight);

    using G = UIGridLayout;
    g_lua.registerClass<UIGridLayout, UILayout>();
    // The grid create follows the vertical and horizontal pattern, with the parent passed to the
    // constructor.
    g_lua.bindClassStaticFunction<G>(
        "create", [](const UIWidgetPtr& parent) { return std::make_shared<UIGridLayout>(parent); });
    // Cell sizes are lengths; the spacing and the counts keep the bits their fields hold.
    bindClampedLengths<G>("setCellSize", &G::setCellSize);
    // setCellWidth and setCellHeight are clamped the same way as setCellSize.
    bindClampedLengths<G>("setCellWidth", &G::setCellWidth);
    bindClampedLengths<G>("setCellHeight", &G::setCellHeight);
    g_lua.bindClassMemberFunction<G>("setCellSpacing", &G::setCellSpacing);
    g_lua.bindClassMemberFunction<G>("setFlow", &G::setFlow);
    g_lua.bindClassMemberFunction<G>("setNumColumns", &G::setNumColumns);
    g_lua.bindClassMemberFunction<G>("setNumLines", &G::setNumLines);
    g_lua.bindClassMemberFunction<G>("getNumColumns", &G::getNumColumns);
    g_lua.bindClassMemberFunction<G>("getNumLines", &G::getNumLines);
    g_lua.bindClassMemberFunction<G>("getCellSize", &G::getCellSize);
    g_lua.bindClassMemberFunction<G>("getCellSpacing", &G::getCellSpacing);
    // The same virtual query as UILayout's, found on the grid table itself too.
    g_lua.bindClassMemberFunction<G>("isUIGridLayout", &G::isUIGridLayout);

    using A = UIAnchorLayout;
    g_lua.registerClass<UIAnchorLayout, UILayout>();
    // The anchor layout's create follows the same pattern as the other layouts.
    g_lua.bindClassStaticFunction<A>(
        "create", [](const UIWidgetPtr& parent) { return std::make_shared<UIAnchorLayout>(parent); });
    // These are the anchor layout's own removeAnchors, centerIn and fill. UIWidget's fill and
    // centerIn are bound separately in the geometry group.
    g_lua.bindClassMemberFunction<A>("removeAnchors", &A::removeAnchors);
    g_lua.bindClassMemberFunction<A>("centerIn", &A::centerIn);
    g_lua.bindClassMemberFunction<A>("fill", &A::fill);
}

} // namespace

// Registers UIWidget, then has each helper add its group of members. The layout classes are
// registered from here too, after the widget members.
void registerWidgetClasses()
{
    // UIWidget is registered before any helper binds members to W.
    g_lua.registerClass<UIWidget>();
    // create is static and takes no parent, so the new widget is not attached to any parent by
    // this lambda. A script places it with addChild or setParent, both bound above.
    g_lua.bindClassStaticFunction<UIWidget>("create", [] { return UIWidget::create(); });
    registerWidgetTreeFunctions();
    registerWidgetGeometryFunctions();
    registerWidgetTextFunctions();
    registerWidgetLookFunctions();
    registerLayoutClasses();
    registerTextEditClass();
    registerQrCodeClass();
}

} // namespace frameworkapi
