// Turning a parsed document, or a fragment of one, into widgets: sheets and script first, one widget per
// element and text, then the style sheets, then each widget's attributes and its "onCreateByHTML".
#include "html/widgets/html_widget_builder.h"

#include <algorithm>

#include "core/resource_manager.h"
#include "html/html_style_cascade.h"
#include "html/widgets/html_attributes.h"
#include "html/widgets/html_manager.h"
#include "lua/lua_interface.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// Top-left, the alignment of a text widget.
constexpr Fw::AlignmentFlag HtmlTextAlignment = static_cast<Fw::AlignmentFlag>(Fw::AlignLeft | Fw::AlignTop);

// The id resolver handed to applyStyleSheet: the html id of the node's widget, or empty for a node
// without a widget.
std::string htmlIdOfNode(const HtmlNode& node)
{
    const UIWidgetPtr widget = node.getWidget();
    return widget ? widget->getHtmlId() : std::string();
}

// An inherited value may be written when the node holds none for the property, or holds one that
// is not important and is either universal or was itself written by inheritance with a non-empty
// source.
bool mayInherit(const std::map<std::string, HtmlStyleValue>& values, const std::string& property)
{
    const auto it = values.find(property);
    return it == values.end() || (!it->second.important && (it->second.universal || !it->second.source.empty()));
}

// A fragment's top-level node inherits what the node of the widget it is built into hands down.
void inheritFromParentNode(const HtmlNodePtr& child, const UIWidgetPtr& parent)
{
    // The parent must have a node. The child takes all of the parent node's inherited styles. Each
    // one is copied into the child's sheet styles unless an own value blocks it, and is propagated
    // below with the parent's html id as its source.
    const HtmlNodePtr& parentNode = parent->getHtmlNode();
    child->inheritedStyles = parentNode->inheritedStyles;
    for (const auto& [key, values] : child->inheritedStyles) {
        for (const auto& [property, value] : values) {
            auto& stored = child->sheetStyles[key];
            if (!mayInherit(stored, property))
                continue;
            stored[property] = HtmlStyleValue{value, parent->getHtmlId(), false, false};
            propagateInheritedStyle(parent->getHtmlId(), child, key, property, value);
        }
    }
}

} // namespace

// Checkbox and radio inputs map to QtCheckBox, and any other input type, including none, maps to
// TextEdit. Other tags pass through unchanged to getStyleName, and createWidgetFromNode uses
// "UIHTML" when that name comes back empty.
std::string htmlTagToWidgetStyle(const std::string& tag, const HtmlNode& node)
{
    if (tag == "select")
        return "QtComboBox";
    if (tag == "hr")
        return "HorizontalSeparator";
    if (tag == "input") {
        const std::string type = node.getAttr("type");
        return type == "checkbox" || type == "radio" ? "QtCheckBox" : "TextEdit";
    }
    if (tag == "textarea")
        return "MultilineTextEdit";
    if (tag == "table")
        return "UIHTML";
    return tag;
}

// False means a Lua hook has consumed the node and no widget is built for it. The *for attributes
// are removed before toHtml, so the markup handed to __childFor no longer carries them, and the
// parent's current child count goes with it. Every child of a select becomes an option.
bool expandForDirective(const HtmlNodePtr& node, const UIWidgetPtr& parent, const std::string& moduleName)
{
    if (!parent || !parent->getHtmlNode())
        return true;
    const std::string forValue = node->getAttr("*for");
    if (!forValue.empty()) {
        const std::string finished = node->getAttr("*for-finished");
        node->removeAttr("*for");
        node->removeAttr("*for-finished");
        const int32_t childCount = parent->getChildCount();
        parent->callLuaField("__childFor", moduleName, forValue, node->toHtml(), childCount, finished);
        return false;
    }
    if (parent->getHtmlNode()->tag == "select") {
        parent->callLuaField("addOptionFromHtml", node->getTextContent(), node->getAttr("value"));
        return false;
    }
    return true;
}

UIWidgetPtr HtmlManager::createWidgetFromNode(const HtmlNodePtr& node, const UIWidgetPtr& parent,
                                              uint32_t documentId, const std::string& moduleName,
                                              std::vector<UIWidgetPtr>& created, int depth)
{
    // Nodes at depth MaxBuildDepth and beyond are dropped with their subtrees. Nodes other than
    // elements and text, such as comments, build nothing.
    if (depth >= MaxBuildDepth || !expandForDirective(node, parent, moduleName))
        return nullptr;
    if (node->type != HtmlNode::Element && node->type != HtmlNode::Text)
        return nullptr;
    std::string styleName = g_ui.getStyleName(htmlTagToWidgetStyle(node->tag, *node));
    if (styleName.empty())
        styleName = "UIHTML";
    // A node whose widget cannot be made is left out with its subtree: its children need a parent.
    const UIWidgetPtr widget = g_ui.createWidget(styleName, parent);
    if (!widget)
        return nullptr;
    created.push_back(widget);
    node->setWidget(widget);
    widget->setHtmlNode(node);
    widget->setHtmlDocumentId(documentId);
    widget->registerHtmlId();
    // Text nodes become phantom, unfocusable widgets aligned top-left.
    if (node->type == HtmlNode::Text) {
        widget->setTextAlign(HtmlTextAlignment);
        widget->setFocusable(false);
        widget->setPhantom(true);
    }
    // The expression's text becomes the "*text" attribute before any attribute is applied to the
    // widget.
    if (node->isExpression)
        node->attributes["*text"] = node->text;
    // A copy: the hooks that expand directives may edit the node's children.
    const std::vector<HtmlNodePtr> children(node->children.begin(), node->children.end());
    for (const HtmlNodePtr& child : children) {
        // A hook run while expanding a child's directive may destroy this widget, and the
        // remaining children are then not built.
        if (widget->isDestroyed())
            break;
        createWidgetFromNode(child, widget, documentId, moduleName, created, depth + 1);
    }
    return widget;
}

// Sheets, links and the script are gathered while the <html> children are built. Then come the
// script hook, the fragment's insertion, every sheet over the whole stored root, and finally
// attributes and onCreateByHTML per widget. Sheets run only after all widgets exist, so selectors
// reach them. Global sheets are applied before the document's own.
UIWidgetPtr HtmlManager::instantiateDocument(HtmlDocumentState& state, const UIWidgetPtr& parent,
                                             const std::string& moduleName, uint32_t documentId)
{
    const std::string prefix = "/modules/" + moduleName + "/";
    const bool fragment = state.fragmentRoot != nullptr;
    const HtmlNodePtr top = fragment ? state.fragmentRoot : state.root;
    // A negative pending index means no insert position was requested. The fragment's node then
    // goes after the parent node's children.
    const int32_t insertIndex = parent->getPendingInsertIndex();
    const bool insertSet = insertIndex >= 0;

    std::string scriptText;
    std::string scriptHtml;
    UIWidgetPtr result;
    std::vector<UIWidgetPtr> created;
    const std::vector<HtmlNodePtr> topNodes(top->children.begin(), top->children.end());
    for (const HtmlNodePtr& node : topNodes) {
        if (node->type != HtmlNode::Element)
            continue;
        if (node->tag == "style") {
            state.styleSheets.push_back(css::parse(node->getTextContent()));
        } else if (node->tag == "link") {
            if (node->hasAttr("href"))
                state.styleSheets.push_back(css::parse(g_resources.readFileContents(prefix + node->getAttr("href"))));
        } else if (node->tag == "script") {
            // Only the last script element's text and markup are kept.
            scriptText = node->text;
            scriptHtml = node->toHtml();
        } else if (node->tag == "html") {
            const std::vector<HtmlNodePtr> children(node->children.begin(), node->children.end());
            for (const HtmlNodePtr& child : children) {
                if (fragment)
                    inheritFromParentNode(child, parent);
                // A trailing comment or directive builds nothing; the widgets before it still need the result.
                if (UIWidgetPtr built = createWidgetFromNode(child, parent, documentId, moduleName, created))
                    result = std::move(built);
            }
        }
    }
    if (!result)
        return result;
    if (!scriptText.empty())
        result->callLuaField("__scriptHtml", moduleName, scriptText, scriptHtml);
    // Only the last built widget's node joins the parent's node, at insertIndex - 1 clamped to the
    // child count. Example: index 3 among 5 children gives position 2. The parent's widget then
    // registers its id again.
    if (fragment && result->getHtmlNode() && parent->getHtmlNode()) {
        const HtmlNodePtr& parentNode = parent->getHtmlNode();
        const size_t count = parentNode->children.size();
        const size_t position =
            insertSet ? std::min(count, static_cast<size_t>(std::max(0, insertIndex - 1))) : count;
        parentNode->insertChild(result->getHtmlNode(), position);
        if (const UIWidgetPtr parentNodeWidget = parentNode->getWidget())
            parentNodeWidget->registerHtmlId();
    }
    for (const css::StyleSheet& sheet : m_globalStyleSheets)
        applyStyleSheet(state.root, sheet, htmlIdOfNode);
    for (const css::StyleSheet& sheet : state.styleSheets)
        applyStyleSheet(state.root, sheet, htmlIdOfNode);

    // created lists widgets parents-first in build order. Widgets destroyed by an earlier hook, or
    // left without a node, are skipped.
    static const LuaEventKey createEvent("onCreateByHTML");
    for (const UIWidgetPtr& widget : created) {
        const HtmlNodePtr node = widget->getHtmlNode();
        if (widget->isDestroyed() || !node)
            continue;
        applyHtmlAttributes(widget, node, state.radioGroups, moduleName);
        widget->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);
        widget->requestTableLayout();
        // Offsets from a style turn into margins only in a size update, which a fixed size never asks for.
        if (widget->getPositionKind() == PositionKind::Absolute)
            widget->scheduleLayoutUpdate(UIWidget::PropSizeUpdatePending);
        widget->callLuaField(createEvent, node->tag, node->attributes, moduleName, node->toHtml());
    }
    // Only fragments refresh the flow of their ancestors. The flag tells whether a pending insert
    // position was in use.
    if (fragment && !result->isDestroyed())
        result->refreshFlowAncestors(insertSet);
    return result;
}
