// What the UI asks of the HTML manager, which is built above the UI toolkit and installs these at its
// start: building HTML text into a widget, and the module name of a loaded document. Until installed, the
// widgets' HTML operations build nothing and no document is known.
//
// Threads: the logic thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/ui_declarations.h"

struct HtmlDocumentLink
{
    // Builds `html` under `parent` inside the document `documentId`; the widget built for it, or null.
    std::function<UIWidgetPtr(const std::string& html, const UIWidgetPtr& parent, uint32_t documentId)> buildFragment;
    // The module name of a loaded document; null when no document has that id.
    std::function<const std::string*(uint32_t documentId)> findDocumentModule;
};

// An empty link uninstalls it.
void setHtmlDocumentLink(HtmlDocumentLink link);
const HtmlDocumentLink& htmlDocumentLink();
