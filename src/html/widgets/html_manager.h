// HtmlManager (g_html): loads the HTML documents of script modules into widgets and keeps each under a
// numeric id, builds HTML text into widgets of a loaded document, finds and destroys a document's widgets,
// and holds the global style sheets every later instantiation receives. Building a document is
// html_widget_builder.cpp, the attributes of a widget html_attributes.cpp.
//
// Threads: the logic thread only (it runs Lua hooks and creates widgets). Nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "html/css_style_sheet.h"
#include "html/html_node.h"
#include "html/widgets/html_flow_layout.h"
#include "ui/ui_declarations.h"

// One loaded document. A fragment build works on a copy whose fragmentRoot holds the parsed text; what that
// build adds to the copy's sheets and groups never reaches the stored document.
struct HtmlDocumentState
{
    HtmlNodePtr root;
    HtmlNodePtr fragmentRoot;
    std::string moduleName;
    std::vector<css::StyleSheet> styleSheets;
    absl::flat_hash_map<std::string, UIWidgetPtr> radioGroups;
};

class HtmlManager
{
public:
    // Installs the UI's links to the manager (fragment builds, document lookup) and the flow and table
    // layouts of the relayout queue. The application calls it after the UI manager's init.
    void init();
    // Forgets every document without destroying widgets, and uninstalls the links. Sheets and the id
    // counter stay.
    void terminate();

    // Reads "/modules/<module>/<file>" and builds it under `parent` (the UI root when null); the document id,
    // 0 when the file holds no node. Throws stdext::exception when the file or a linked sheet cannot be read
    // (a document stored before a linked sheet failed stays).
    uint32_t load(const std::string& moduleName, const std::string& file, const UIWidgetPtr& parent);
    // Builds `html` (trimmed; wrapped in <html> unless it starts with it) under `parent` inside the document;
    // the last top-level widget built, or null (unknown document, no parent, or a parent without a node).
    UIWidgetPtr createWidgetFromHTML(std::string html, const UIWidgetPtr& parent, uint32_t documentId);
    // Destroys the widgets of the document's <html> children and its radio groups, and forgets it.
    void destroy(uint32_t documentId);
    // The widget of the first element under <html>, or null.
    UIWidgetPtr getRootWidget(uint32_t documentId);
    // Reads and parses the CSS file at `path`; instantiations that start later receive it.
    void addGlobalStyle(const std::string& path);

    // The stored document, or null.
    HtmlDocumentState* findDocument(uint32_t documentId);
    size_t getDocumentCount() const { return m_documents.size(); }

    // The steps of one instantiation (html_widget_builder.cpp).
    UIWidgetPtr instantiateDocument(HtmlDocumentState& state, const UIWidgetPtr& parent,
                                    const std::string& moduleName, uint32_t documentId);
    UIWidgetPtr createWidgetFromNode(const HtmlNodePtr& node, const UIWidgetPtr& parent, uint32_t documentId,
                                     const std::string& moduleName, std::vector<UIWidgetPtr>& created,
                                     int depth = 0);

    // Deeper elements are not built: the tree would exhaust the stack.
    static constexpr int MaxBuildDepth = 256;

private:
    // Held by shared pointers: a script hook run by an instantiation may destroy the document or load
    // another, and the instantiation keeps working on its state.
    absl::flat_hash_map<uint32_t, std::shared_ptr<HtmlDocumentState>> m_documents;
    std::vector<css::StyleSheet> m_globalStyleSheets;
    uint32_t m_documentIdCounter = 0;
    // Where the flow layout's last walk over a parent's children stopped.
    FlowCursor m_flowCursor;
};

extern HtmlManager g_html;
