// The style registry and the building of widget trees from vtui layouts.
#include <sstream>

#include <fmt/format.h>

#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/string_utils.h"
#include "core/vtml_parser.h"
#include "lua/lua_interface.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// A style that declares a child of its own style would otherwise build widgets until the stack ran out.
constexpr int MaxWidgetDepth = 256;

// Every vtui file read here is located through this one call, which hands the resource manager the
// bare name together with "vtui" as the extension to guess.
std::string vtuiPath(const std::string& fileName) { return ResourceManager::guessFilePath(fileName, "vtui"); }

// A top-level node whose tag starts with '&' defines a variable, so it is never taken for a style
// or for the main widget.
bool isVariableNode(const VTMLNodePtr& node) { return node->tag().starts_with('&'); }
// A tag that contains '<', as in "MyButton < UIButton", declares a style derived from the named
// base; importStyleFromVTML splits the tag on that character.
bool isStyleDeclaration(const VTMLNodePtr& node) { return node->tag().find('<') != std::string::npos; }

// The text is taken by value, so the caller's string keeps its case. Each style is also registered
// under this lowered name, so a lookup by the lower-case name finds the same node.
std::string lowerCase(std::string text)
{
    stdext::tolower(text);
    return text;
}

} // namespace

// After this, getStyle finds only the styles it builds itself for "UI" class names, until files
// are imported again.
void UIManager::clearStyles()
{
    m_styles.clear();
    m_variables.clear();
}

VTMLNodePtr UIManager::getStyle(std::string_view styleName)
{
    // A registered name wins. An unknown name that starts with "UI" is taken as a widget class: a
    // style with a __class child holding that name is built and registered under both spellings,
    // so the next lookup finds it directly. For example, "UIButton" yields a style whose __class
    // is "UIButton". Every other unknown name yields null.
    const std::string name(styleName);
    if (const auto it = m_styles.find(name); it != m_styles.end())
        return it->second;
    if (name.size() > 1 && name.starts_with("UI")) {
        VTMLNodePtr style = VTMLNode::create(name);
        style->addChild(VTMLNode::create("__class", name));
        m_styles[name] = style;
        m_styles[lowerCase(name)] = style;
        return style;
    }
    return nullptr;
}

std::string UIManager::getStyleName(const std::string& styleName)
{
    // This returns the tag the style was declared with, so asking by the lowered alias still gives
    // the original spelling. It is empty when no such style exists.
    const VTMLNodePtr style = getStyle(styleName);
    return style ? style->tag() : std::string();
}

std::string UIManager::getStyleClass(const std::string& styleName)
{
    // __class names the Lua class that createWidgetAt asks to create the widget. The result is
    // empty when the style is unknown or has no __class key.
    const VTMLNodePtr style = getStyle(styleName);
    return style ? style->childValueOr("__class", "") : std::string();
}

void UIManager::importStyleFromVTML(const VTMLNodePtr& styleNode)
{
    // A declaration must split into exactly two parts: a tag with several '<' is rejected. For
    // example, "MyButton < UIButton" gives the name "MyButton" and the base "UIButton" once both
    // are trimmed.
    const std::vector<std::string> parts = stdext::split(styleNode->tag(), "<");
    if (parts.size() != 2)
        throw VTMLException(*styleNode, "not a valid style declaration");
    std::string name = parts[0];
    std::string base = parts[1];
    stdext::trim(name);
    stdext::trim(base);

    // A leading '#' declares a unique style. The '#' is dropped, the node is renamed in place and
    // marked with __unique. While a unique style of a name is registered, later plain declarations
    // of that name are ignored, but a new '#' declaration replaces it.
    const bool unique = name.starts_with('#');
    if (unique) {
        name.erase(0, 1);
        styleNode->setTag(name);
        styleNode->addChild(VTMLNode::create("__unique", "true"));
    }

    if (const auto it = m_styles.find(name); !unique && it != m_styles.end() && it->second) {
        const VTMLNodePtr uniqueNode = it->second->findChild("__unique");
        if (uniqueNode && uniqueNode->valueAs<bool>())
            return;
    }

    // The base must already be registered, by an earlier declaration in this file or by a file
    // imported before, or it must be a "UI" class name that getStyle can build.
    const VTMLNodePtr baseStyle = getStyle(base);
    if (!baseStyle)
        throw stdext::exception(fmt::format("base style '{}', is not defined", base));

    // The base is cloned before the merge, so the registered base stays as it was. The
    // declaration's keys override the keys of the base, and registering the same name again
    // replaces the node stored before.
    VTMLNodePtr style = baseStyle->clone();
    style->mergeFrom(*styleNode);
    style->setTag(name);
    m_styles[name] = style;
    m_styles[lowerCase(name)] = style;
}

void UIManager::importVariables(const VTMLDocumentPtr& document)
{
    // A variable of the same name from a later document overwrites the earlier value.
    for (const auto& [name, value] : document->globalVariables())
        m_variables[name] = value;
}

void UIManager::importStylesFromDocument(const VTMLDocumentPtr& document)
{
    // Only style declarations are imported; a main widget node in the document is ignored. The
    // document's variables are merged in after all of its styles are registered.
    for (const VTMLNodePtr& node : document->children()) {
        if (!isVariableNode(node) && isStyleDeclaration(node))
            importStyleFromVTML(node);
    }
    importVariables(document);
}

VTMLNodePtr UIManager::findMainWidgetNode(const VTMLDocumentPtr& document)
{
    // This only finds the node and registers nothing. It returns null when the document has no
    // main node and throws when it has two.
    VTMLNodePtr mainNode;
    for (const VTMLNodePtr& node : document->children()) {
        if (isVariableNode(node) || isStyleDeclaration(node))
            continue;
        if (mainNode)
            throw stdext::exception("cannot have multiple main widgets in vtui files");
        mainNode = node;
    }
    return mainNode;
}

VTMLNodePtr UIManager::importLayoutDocument(const VTMLDocumentPtr& document)
{
    // One pass: importing a unique declaration renames its node, which a later look for the main widget
    // would then take for one.
    VTMLNodePtr mainNode;
    // Every declaration is registered before the main node is returned, so the main widget may use
    // styles declared above or below it.
    for (const VTMLNodePtr& node : document->children()) {
        if (isVariableNode(node))
            continue;
        if (isStyleDeclaration(node)) {
            importStyleFromVTML(node);
            continue;
        }
        if (mainNode)
            throw stdext::exception("cannot have multiple main widgets in vtui files");
        mainNode = node;
    }
    importVariables(document);
    return mainNode;
}

// The registry's current variables are substituted into the node by the parser.
void UIManager::parseVariables(const VTMLNodePtr& node) { VTMLParser::resolveVariables(node, m_variables); }

bool UIManager::importStyle(const std::string& fileName, bool checkDeviceStyles)
{
    const std::string path = vtuiPath(fileName);
    // A parse or import failure is logged as an error and returns false. Styles the file
    // registered before the failure stay registered.
    try {
        const VTMLDocumentPtr document = VTMLDocument::parse(path, m_variables);
        importStylesFromDocument(document);
    } catch (const std::exception& e) {
        g_logger.error("Failed to import UI styles from '{}': {}", path, e.what());
        return false;
    }

    // The device and OS variants are then imported one by one, without looking for further
    // variants. Their results are ignored, so a missing variant file is only logged. Because they
    // are imported later, their declarations replace those of the base file.
    if (checkDeviceStyles) {
        for (const std::string& variant : {g_platform.getDeviceShortName(), g_platform.getOsShortName()}) {
            if (!variant.empty())
                importStyle(variantStyleFileName(fileName, variant), false);
        }
    }
    return true;
}

std::string UIManager::variantStyleFileName(const std::string& fileName, const std::string& variant)
{
    // The variant goes before the base name and the extension is dropped: "styles/buttons.vtui"
    // with "mobile" gives "styles/mobile.buttons", and "buttons" alone gives "mobile.buttons".
    const size_t slash = fileName.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    std::string baseName = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (const size_t dot = baseName.rfind('.'); dot != std::string::npos)
        baseName.erase(dot);
    return directory + variant + "." + baseName;
}

std::string UIManager::variantFileName(const std::string& fileName, const std::string& variant)
{
    // Here the variant replaces the extension of the file name: "ui/login.vtui" gives
    // "ui/login.mobile". A dot in a directory name is not taken for an extension: "dir.x/login"
    // gives "dir.x/login.mobile".
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    const bool dotInName = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (dotInName ? fileName.substr(0, dot) : fileName) + "." + variant;
}

VTMLNodePtr UIManager::loadDeviceUI(const std::string& fileName, DeviceType deviceType)
{
    // This throws when the variant file cannot be parsed, which loadUI treats as having no device
    // layout. The info line is logged only after a successful parse, and the file's styles are
    // registered like those of the base file.
    const std::string variant = g_platform.getDeviceShortName(deviceType);
    const VTMLDocumentPtr document = VTMLDocument::parse(vtuiPath(variantFileName(fileName, variant)), m_variables);
    g_logger.info("Found device style '{}' for '{}'", variant, fileName);
    return importLayoutDocument(document);
}

VTMLNodePtr UIManager::loadOsUI(const std::string& fileName, OperatingSystem os)
{
    // This works like loadDeviceUI, with the operating system's short name as the variant.
    const std::string variant = g_platform.getOsShortName(os);
    const VTMLDocumentPtr document = VTMLDocument::parse(vtuiPath(variantFileName(fileName, variant)), m_variables);
    g_logger.info("Found os style '{}' for '{}'", variant, fileName);
    return importLayoutDocument(document);
}

UIWidgetPtr UIManager::loadUI(const std::string& fileName, const UIWidgetPtr& parent)
{
    try {
        // The base layout is imported first, so its styles exist before the variants are parsed. A
        // device variant's main widget replaces the base one, and an OS variant's then replaces
        // either. A variant that has only style declarations returns null and leaves the earlier
        // main node in place.
        const VTMLDocumentPtr document = VTMLDocument::parse(vtuiPath(fileName), m_variables);
        VTMLNodePtr mainNode = importLayoutDocument(document);

        try {
            if (VTMLNodePtr deviceNode = loadDeviceUI(fileName, g_platform.getDevice().type))
                mainNode = std::move(deviceNode);
        } catch (const std::exception& e) {
            g_logger.log(Fw::LogFine, fmt::format("No device ui found for '{}', reason: '{}'", fileName, e.what()));
        }
        try {
            if (VTMLNodePtr osNode = loadOsUI(fileName, g_platform.getDevice().os))
                mainNode = std::move(osNode);
        } catch (const std::exception& e) {
            g_logger.log(Fw::LogFine, fmt::format("No os ui found for '{}', reason: '{}'", fileName, e.what()));
        }

        // A file with only styles and variables yields no widget. This is logged at debug level,
        // not as an error.
        if (!mainNode) {
            g_logger.log(Fw::LogDebug, fmt::format("Failed to load a widget from '{}'", fileName));
            return nullptr;
        }
        // An exception thrown while the widget is built reaches the outer handler below, after
        // createWidgetFromVTML has destroyed what it built, so the caller gets null.
        return createWidgetFromVTML(mainNode, parent);
    } catch (const std::exception& e) {
        g_logger.error("Failed to load UI from '{}': {}", fileName, e.what());
        return nullptr;
    }
}

UIWidgetPtr UIManager::loadUIFromString(const std::string& data, const UIWidgetPtr& parent)
{
    try {
        std::istringstream in(data);
        // No device or OS variants are looked for here; "(string)" is passed to the parser as the
        // name of the source.
        const VTMLDocumentPtr document = VTMLDocument::parse(in, "(string)", m_variables);
        const VTMLNodePtr mainNode = importLayoutDocument(document);
        return mainNode ? createWidgetFromVTML(mainNode, parent) : nullptr;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load UI from string: {}", e.what());
        return nullptr;
    }
}

// The loaded widget is attached to the root widget, which render draws in the foreground pass.
UIWidgetPtr UIManager::displayUI(const std::string& fileName) { return loadUI(fileName, m_rootWidget); }

UIWidgetPtr UIManager::createWidget(std::string_view styleName, const UIWidgetPtr& parent)
{
    try {
        // A bare node whose tag is the style name gives a widget with exactly the style's keys and
        // children.
        return createWidgetFromVTML(VTMLNode::create(std::string(styleName)), parent);
    } catch (const std::exception& e) {
        g_logger.error("Failed to create widget from style '{}': {}", styleName, e.what());
        return nullptr;
    }
}

UIWidgetPtr UIManager::createWidgetFromVTML(const VTMLNodePtr& widgetNode, const UIWidgetPtr& parent)
{
    UIWidgetPtr made;
    try {
        // Only the top-level call receives made. It is set as soon as the root widget exists, so
        // on a failure deeper in the tree the root built so far can be destroyed before the
        // exception is rethrown.
        return createWidgetAt(widgetNode, parent, 0, &made);
    } catch (...) {
        // Nobody gets the half-built tree, yet under the parent it would be drawn and take clicks.
        if (made && !made->isDestroyed())
            made->destroy();
        throw;
    }
}

UIWidgetPtr UIManager::createWidgetAt(const VTMLNodePtr& widgetNode, const UIWidgetPtr& parent, int depth,
                                      UIWidgetPtr* made)
{
    // Nested children are built with depth + 1. A chain of 256 levels, which a style naming itself
    // as a child would produce, ends here with an exception.
    if (depth >= MaxWidgetDepth)
        throw stdext::exception(
            fmt::format("widget tree of '{}' nests deeper than {} levels", widgetNode->tag(), MaxWidgetDepth));

    // The node's tag names its style. An unknown name throws, except a "UI" class name, for which
    // getStyle builds a style.
    const VTMLNodePtr style = getStyle(widgetNode->tag());
    if (!style)
        throw stdext::exception(fmt::format("'{}' is not a defined style", widgetNode->tag()));

    // Registered styles are never changed in place (an import registers a new node, and a widget replaces
    // the keys it evaluates), so the widget's style shares their keys. The child declarations are only read
    // below to build the children, then leave the style.
    const VTMLNodePtr mergedStyle = style->cloneSharingChildren();
    mergedStyle->mergeFromSharingNonUnique(*widgetNode);

    // This throws when neither the style nor the node supplies __class. The Lua global table of
    // that name must provide a create function that returns the widget.
    const std::string className = mergedStyle->requireChild("__class")->valueAs<std::string>();
    const auto widget = g_lua.callGlobalField<UIWidgetPtr>(className, "create");
    if (!widget)
        throw stdext::exception(fmt::format("unable to create widget of type '{}'", className));
    if (made)
        *made = widget;

    if (parent) {
        // A pending insert index on the parent places only this one widget at that position and is
        // then reset, so the following children are appended again.
        if (parent->m_pendingInsertIndex >= 0) {
            parent->insertChild(parent->m_pendingInsertIndex, widget);
            parent->m_pendingInsertIndex = -1;
        } else {
            parent->addChild(widget);
        }
    }

    // onCreate runs once the widget is in its parent but before any style key is applied. The
    // style is applied next, then the children are built, and onSetup runs last, when the whole
    // subtree exists.
    static const LuaEventKey createEvent("onCreate");
    widget->callLuaField(createEvent);
    widget->setStyleFromNode(mergedStyle);

    for (const VTMLNodePtr& child : mergedStyle->children()) {
        // Children that report themselves unique are not built as widgets.
        if (child->isUnique())
            continue;
        createWidgetAt(child, widget, depth + 1);
        mergedStyle->removeChild(child);
    }

    static const LuaEventKey setupEvent("onSetup");
    widget->callLuaField(setupEvent);
    return widget;
}
