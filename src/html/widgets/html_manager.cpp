/*
 * Holds the loaded HTML documents, keyed by ids that rise from 1, and connects the HTML layer to
 * the UI. init registers callbacks for building fragments, looking up a document's module name,
 * flow layout and table layout, and terminate removes them again. load parses a module file,
 * stores its state and builds it under a parent or the UI root. createWidgetFromHTML builds a
 * fragment into an existing document from a copy of its state, and destroy forgets a document
 * before destroying its top-level widgets and radio groups.
 */
#include "html/widgets/html_manager.h"

#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/string_utils.h"
#include "html/html_parser.h"
#include "html/widgets/html_flow_layout.h"
#include "html/widgets/html_table_layout.h"
#include "ui/html_document_link.h"
#include "ui/html_layout_queue.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

HtmlManager g_html;

void HtmlManager::init()
{
    setHtmlDocumentLink({
        [this](const std::string& html, const UIWidgetPtr& parent, uint32_t documentId) {
            return createWidgetFromHTML(html, parent, documentId);
        },
        [this](uint32_t documentId) -> const std::string* {
            const HtmlDocumentState* state = findDocument(documentId);
            return state ? &state->moduleName : nullptr;
        },
    });
    // All flow layouts share one cursor, so consecutive layouts of one parent's children resume
    // the sibling walk.
    setHtmlFlowLayout([this](const UIWidgetPtr& widget) { layoutHtmlFlow(widget, m_flowCursor); });
    setHtmlTableLayout([](const UIWidgetPtr& table, bool fitColumns) {
        layoutHtmlTable(table);
        // Column fitting runs only if the table survived the table layout.
        if (fitColumns && !table->isDestroyed())
            computeAndApplyTableColumns(table);
    });
}

void HtmlManager::terminate()
{
    m_documents.clear();
    setHtmlDocumentLink({});
    setHtmlFlowLayout({});
    // Reset so that no parent or walk from before the shutdown is resumed.
    m_flowCursor = FlowCursor();
    setHtmlTableLayout({});
}

HtmlDocumentState* HtmlManager::findDocument(uint32_t documentId)
{
    const auto it = m_documents.find(documentId);
    return it == m_documents.end() ? nullptr : it->second.get();
}

uint32_t HtmlManager::load(const std::string& moduleName, const std::string& file, const UIWidgetPtr& parent)
{
    const std::string text = g_resources.readFileContents("/modules/" + moduleName + "/" + file);
    HtmlNodePtr root = parseHtmlDocument(text);
    // A file that parses to no children registers nothing and returns 0; real ids start at 1
    // because the counter is pre-incremented.
    if (root->children.empty())
        return 0;
    auto state = std::make_shared<HtmlDocumentState>();
    state->root = std::move(root);
    state->moduleName = moduleName;
    const UIWidgetPtr target = parent ? parent : g_ui.getRootWidget();
    const uint32_t documentId = ++m_documentIdCounter;
    m_documents[documentId] = state;
    // With neither a parent nor a UI root, the document is registered but not built.
    if (target)
        instantiateDocument(*state, target, moduleName, documentId);
    return documentId;
}

UIWidgetPtr HtmlManager::createWidgetFromHTML(std::string html, const UIWidgetPtr& parent, uint32_t documentId)
{
    const HtmlDocumentState* stored = findDocument(documentId);
    if (!stored)
        return nullptr;
    if (!parent || !parent->getHtmlNode()) {
        g_logger.warning("cannot build HTML into document {} of module '{}': {}", documentId, stored->moduleName,
                         parent ? fmt::format("widget '{}' was not built from HTML", parent->getId())
                                : std::string("no parent widget"));
        return nullptr;
    }
    stdext::trim(html);
    // After trimming, a fragment is wrapped in an html element unless it already starts with one.
    if (!html.starts_with("<html>"))
        html = "<html>" + html + "</html>";
    // Builds from a local state holding the stored document's fields plus the parsed fragment, so
    // the stored state's fields are not reassigned.
    HtmlDocumentState copy;
    copy.root = stored->root;
    copy.moduleName = stored->moduleName;
    copy.styleSheets = stored->styleSheets;
    copy.radioGroups = stored->radioGroups;
    copy.fragmentRoot = parseHtmlDocument(html);
    return instantiateDocument(copy, parent, copy.moduleName, documentId);
}

void HtmlManager::destroy(uint32_t documentId)
{
    const auto it = m_documents.find(documentId);
    if (it == m_documents.end())
        return;
    const std::shared_ptr<HtmlDocumentState> state = it->second;
    // Forgotten first: a destroy hook that asks for the document finds it gone.
    m_documents.erase(it);
    if (const HtmlNodePtr html = state->root->querySelector("html")) {
        // Widgets are collected first and destroyed afterwards, so the loop over the node's
        // children is finished before any destroy runs.
        std::vector<UIWidgetPtr> widgets;
        for (const HtmlNodePtr& child : html->children) {
            if (UIWidgetPtr widget = child->getWidget())
                widgets.push_back(std::move(widget));
        }
        for (const UIWidgetPtr& widget : widgets) {
            if (!widget->isDestroyed())
                widget->destroy();
        }
    }
    for (const auto& [name, group] : state->radioGroups) {
        if (group && !group->isDestroyed())
            group->destroy();
    }
}

UIWidgetPtr HtmlManager::getRootWidget(uint32_t documentId)
{
    const HtmlDocumentState* state = findDocument(documentId);
    if (!state)
        return nullptr;
    // The widget of the html element's first child, or null if either is missing.
    const HtmlNodePtr node = state->root->querySelector("html > :first");
    return node ? node->getWidget() : nullptr;
}

void HtmlManager::addGlobalStyle(const std::string& path)
{
    // Each sheet is parsed once, when added, and the sheets are kept in the order they were added.
    m_globalStyleSheets.push_back(css::parse(g_resources.readFileContents(path)));
}
