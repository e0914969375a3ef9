/*
 * Turns a parsed HTML element into settings on its bound widget, in a fixed order. First the style
 * attribute is parsed into the node's inline styles. Next, presentational attributes of table,
 * image and block tags become further inline values, unless a sheet value outranks them. Then the
 * sheet groups and the inline values are merged into one style node for the widget, and the
 * remaining attributes go to layout, to class styles or to the widget's Lua hook. Inherited
 * properties set here are handed down the node tree with this widget's html id as their source.
 * Setting attributesApplied at the end makes later style sheets pass the node by.
 */
#include "html/widgets/html_attributes.h"

#include <map>
#include <utility>
#include <vector>

#include "core/string_utils.h"
#include "core/vtml_node.h"
#include "html/html_inline_style.h"
#include "html/html_style_cascade.h"
#include "html/html_vocabulary.h"
#include "lua/lua_interface.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

constexpr std::string_view StylesKey = "styles";
constexpr std::string_view HintBorderColor = "#808080";

bool isPresentationalTag(const std::string& tag)
{
    static const std::unordered_set<std::string> tags{"table", "td", "th", "tr", "img", "p", "div",
                                                     "h1", "h2", "h3", "h4", "h5", "h6"};
    return tags.contains(tag);
}

bool isOneOf(const std::string& value, std::initializer_list<std::string_view> words)
{
    for (const std::string_view word : words) {
        if (value == word)
            return true;
    }
    return false;
}

// True only when stdext::parseRoundedInt gives more than zero, so "0" and negative values never
// yield a hint.
bool isPositiveInteger(const std::string& value) { return stdext::parseRoundedInt(value) > 0; }

using Hints = std::vector<std::pair<std::string, std::string>>;

// Gathers the CSS pairs that the element's legacy attributes stand for, in a fixed order.
// Attributes read through takeAttrKeyword are passed `consumed`, which the generic attribute loop
// later checks.
Hints presentationalHints(const HtmlNode& node, std::unordered_set<std::string>& consumed)
{
    Hints hints;
    const std::string& tag = node.tag;
    const bool tableOrCell = isOneOf(tag, {"table", "td", "th"});
    const bool tablePart = tableOrCell || tag == "tr";
    const bool cell = isOneOf(tag, {"td", "th"});
    const auto add = [&](std::string property, std::string value) { hints.emplace_back(std::move(property), std::move(value)); };

    if (tableOrCell) {
        if (const std::string width = node.takeAttrKeyword("width", consumed); !width.empty())
            add("width", normalizeHtmlLength(width));
    }
    if (tablePart) {
        if (const std::string height = node.takeAttrKeyword("height", consumed); !height.empty())
            add("height", normalizeHtmlLength(height));
        if (const std::string color = node.takeAttrKeyword("bgcolor", consumed); !color.empty())
            add("background-color", color);
    }
    if (node.hasAttr("align")) {
        const std::string align = node.getAttrKeyword("align");
        if (isOneOf(tag, {"img", "table"}) && isOneOf(align, {"left", "right"}))
            add("float", align);
        if (tag == "table" && align == "center") {
            add("margin-left", "auto");
            add("margin-right", "auto");
        }
        if (tag == "img" && isOneOf(align, {"middle", "top", "bottom"}))
            add("vertical-align", align);
        if (isOneOf(tag, {"td", "th", "tr", "p", "div", "h1", "h2", "h3", "h4", "h5", "h6"}) &&
            isOneOf(align, {"left", "right", "center", "justify"}))
            add("text-align", align);
        // "align" is consumed for these tags even when its value yields no hint, as with
        // align="foo" on a div. On any other tag it reaches the Lua hook.
        if (isOneOf(tag, {"img", "table", "td", "th", "tr", "p", "div", "h1", "h2", "h3", "h4", "h5", "h6"}))
            consumed.insert("align");
    }
    if (tablePart && tag != "table") {
        if (const std::string valign = node.takeAttrKeyword("valign", consumed); !valign.empty())
            add("vertical-align", valign);
    }
    if (tag == "img") {
        // These are read with getAttrKeyword, not through `consumed`. So width and height still
        // reach the attribute loop, renamed to image-width and image-height, besides giving a hint
        // when positive.
        for (const std::string_view side : {"width", "height"}) {
            const std::string value = node.getAttrKeyword(side);
            if (isPositiveInteger(value))
                add(std::string(side), normalizeHtmlLength(value));
        }
        if (const std::string space = node.takeAttrKeyword("hspace", consumed); !space.empty()) {
            add("margin-left", normalizeHtmlLength(space));
            add("margin-right", normalizeHtmlLength(space));
        }
        if (const std::string space = node.takeAttrKeyword("vspace", consumed); !space.empty()) {
            add("margin-top", normalizeHtmlLength(space));
            add("margin-bottom", normalizeHtmlLength(space));
        }
    }
    if (tag == "table") {
        (void)node.takeAttrKeyword("cellpadding", consumed);
        (void)node.takeAttrKeyword("cellspacing", consumed);
        // border="0" gives no hint.
        if (const std::string border = node.takeAttrKeyword("border", consumed); isPositiveInteger(border)) {
            add("border-width", normalizeHtmlLength(border));
            add("border-color", std::string(HintBorderColor));
        }
    }
    if (cell) {
        if (const HtmlNodePtr table = node.closestTable()) {
            if (const std::string padding = table->getAttr("cellpadding"); !padding.empty())
                add("padding", normalizeHtmlLength(padding));
            // Each cell of a table with a positive border gets a fixed 1px border, whatever the
            // table's own border width.
            if (isPositiveInteger(table->getAttrKeyword("border"))) {
                add("border-width", "1px");
                add("border-color", std::string(HintBorderColor));
            }
        }
    }
    return hints;
}

void handDownInherited(const UIWidgetPtr& widget, const HtmlNodePtr& node, const std::string& property,
                       const std::string& value)
{
    // Handed down under the unconditional group. The widget's html id becomes the source that
    // applyHtmlAttributes later reports.
    if (isInheritedCssProperty(property))
        propagateInheritedStyle(widget->getHtmlId(), node, std::string(StylesKey), property, value);
}

// The widget's style node: the state groups of the sheets, then the unconditional values with the inline
// styles over them. `merged` receives the unconditional values.
VTMLNodePtr buildStyleNode(const HtmlNode& node, std::map<std::string, HtmlStyleValue>& merged)
{
    const VTMLNodePtr style = VTMLNode::create("html");
    std::vector<const std::string*> stateKeys;
    for (const auto& [key, values] : node.sheetStyles) {
        if (key != StylesKey)
            stateKeys.push_back(&key);
    }
    // A fixed order whatever the hashing.
    std::sort(stateKeys.begin(), stateKeys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    for (const std::string* key : stateKeys) {
        const VTMLNodePtr group = VTMLNode::create(*key);
        for (const auto& [property, value] : node.sheetStyles.at(*key))
            group->addChild(VTMLNode::create(property, value.value));
        style->addChild(group);
    }
    if (const auto plain = node.sheetStyles.find(std::string(StylesKey)); plain != node.sheetStyles.end())
        merged = plain->second;
    // Inline values replace sheet values of the same property even when those are important, and
    // they carry no source.
    for (const auto& [property, value] : node.inlineStyles)
        merged[property] = HtmlStyleValue{value, {}, false, false};
    // std::map emits the properties in name order.
    for (const auto& [property, value] : merged)
        style->addChild(VTMLNode::create(property, value.value));
    return style;
}

} // namespace

std::unordered_set<std::string> translatePresentationalAttributes(const UIWidgetPtr& widget, const HtmlNodePtr& node)
{
    std::unordered_set<std::string> consumed;
    if (node->type != HtmlNode::Element || !isPresentationalTag(node->tag))
        return consumed;
    for (auto& [property, value] : presentationalHints(*node, consumed)) {
        // The style attribute was parsed before this runs, so its values beat any hint.
        if (node->inlineStyles.contains(property))
            continue;
        const auto plain = node->sheetStyles.find(std::string(StylesKey));
        if (plain != node->sheetStyles.end()) {
            const auto stored = plain->second.find(property);
            // An important sheet value, or a value set on this node by a non-universal rule, beats
            // the hint. A universal or inherited value gives way. Example: td bgcolor="red" under
            // "td { background-color: blue }" stays blue, but under "* { background-color: blue }"
            // it turns red.
            if (stored != plain->second.end() && (stored->second.important ||
                                                  (!stored->second.universal && stored->second.source.empty())))
                continue;
        }
        node->inlineStyles[property] = value;
        handDownInherited(widget, node, property, value);
    }
    return consumed;
}

std::string translateHtmlAttributeName(const std::string& styleName, const std::string& tag, const std::string& name)
{
    std::string renamed = name;
    if (renamed == "*style")
        renamed = "*mergeStyle";
    else if (renamed == "*if")
        renamed = "*condition-if";
    // CheckBox and ComboBox keep "value" as it is. Other widgets receive it as text.
    if (styleName != "CheckBox" && styleName != "ComboBox") {
        if (renamed == "*value")
            renamed = "*text";
        else if (renamed == "value")
            renamed = "text";
    }
    // This runs after the value rename, so an img's value becomes "text", while src becomes
    // "image-source".
    if (tag == "img")
        renamed = std::string(imageAttributeStyleKey(renamed));
    return renamed;
}

void joinRadioGroup(const HtmlNodePtr& node, HtmlRadioGroups& radioGroups)
{
    const std::string name = node->getAttr("name");
    const UIWidgetPtr widget = node->getWidget();
    if (name.empty() || !widget)
        return;
    UIWidgetPtr& group = radioGroups[name];
    // If creation fails, the entry stays null, and the next radio with that name tries again.
    if (!group)
        group = g_lua.callGlobalField<UIWidgetPtr>("UIRadioGroup", "create");
    if (group)
        group->callLuaField("addWidget", widget);
}

void applyHtmlAttributes(const UIWidgetPtr& widget, const HtmlNodePtr& node, HtmlRadioGroups& radioGroups,
                         const std::string& moduleName)
{
    // This must run before translatePresentationalAttributes, which skips properties already set
    // inline.
    if (const std::string style = node->getAttr("style"); !style.empty()) {
        parseInlineStyle(style, node->inlineStyles);
        for (const auto& [property, value] : node->inlineStyles)
            handDownInherited(widget, node, property, value);
    }
    const std::unordered_set<std::string> consumed = translatePresentationalAttributes(widget, node);
    if (!node->text.empty())
        widget->setText(node->text);

    std::map<std::string, HtmlStyleValue> merged;
    const VTMLNodePtr style = buildStyleNode(*node, merged);
    g_ui.parseVariables(style);
    widget->mergeStyle(style);

    if (node->tag == "input" && node->getAttr("type") == "radio")
        joinRadioGroup(node, radioGroups);

    const std::string styleName = widget->getStyleName();
    std::string html;
    // A copy: a hook may change the node's attributes.
    const auto attributes = node->attributes;
    for (const auto& [name, value] : attributes) {
        // A hook may destroy the widget. Returning here also skips the finish call and leaves
        // attributesApplied false.
        if (widget->isDestroyed())
            return;
        const std::string renamed = translateHtmlAttributeName(styleName, node->tag, name);
        // The consumed set holds original names, so it is tested with `name`, while the other
        // tests use the renamed one. "*style" passes through as "*mergeStyle".
        if (renamed.starts_with("on") || renamed.starts_with("*for") || consumed.contains(name) ||
            renamed == "anchor" || renamed == "style" || renamed == "id")
            continue;
        if (renamed == "layout") {
            std::map<std::string, std::string> layoutValues;
            // The layout attribute is read with inline style syntax and merged as a "layout"
            // group.
            parseInlineStyle(value, layoutValues);
            const VTMLNodePtr layoutStyle = VTMLNode::create("html");
            const VTMLNodePtr layout = VTMLNode::create("layout");
            for (const auto& [property, entry] : layoutValues)
                layout->addChild(VTMLNode::create(property, entry));
            layoutStyle->addChild(layout);
            widget->mergeStyle(layoutStyle);
        } else if (renamed == "class") {
            // The registered UI style of each class is merged in the order written. Names with no
            // style are skipped.
            for (const std::string& className : stdext::split(value, " ")) {
                if (const VTMLNodePtr classStyle = g_ui.getStyle(className))
                    widget->mergeStyle(classStyle);
            }
        } else {
            // The node is serialized once, and only if some attribute reaches the hook.
            if (html.empty())
                html = node->toHtml();
            widget->callLuaField("__applyOrBindHtmlAttribute", renamed, value, isInheritedCssProperty(renamed),
                                 moduleName, html);
        }
    }

    // Only values that still carry a source came from an ancestor. An inline value cleared the
    // source in buildStyleNode.
    std::map<std::string, std::string> inheritedSources;
    for (const auto& [property, value] : merged) {
        if (isInheritedCssProperty(property) && !value.source.empty())
            inheritedSources[property] = value.source;
    }
    widget->callLuaField("__onHtmlProcessFinished", inheritedSources);
    // applyStyleSheet skips nodes marked this way, so sheets applied later leave this widget
    // alone.
    node->attributesApplied = true;
}
