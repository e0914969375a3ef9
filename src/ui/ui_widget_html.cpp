// The widget's side of HTML documents: its html id, building HTML text into it, selector queries from its
// node, and keeping its node's children in step with its own.
#include <algorithm>

#include "core/logger.h"
#include "core/string_utils.h"
#include "ui/html_document_link.h"
#include "ui/ui_widget.h"

namespace {

HtmlDocumentLink documentLink;
// Html ids grow for the whole run: every document shares the counter.
uint32_t htmlIdCounter = 0;

// Spans past this count would only make empty columns.
constexpr int64_t MaxHtmlSpan = 1000;

} // namespace

void setHtmlDocumentLink(HtmlDocumentLink link) { documentLink = std::move(link); }

const HtmlDocumentLink& htmlDocumentLink() { return documentLink; }

void UIWidget::registerHtmlId()
{
    if (!m_htmlNode)
        return;
    m_htmlId = "html_" + std::to_string(++htmlIdCounter);
    const std::string id = m_htmlNode->getAttr("id");
    if (id.empty())
        return;
    bool duplicate = false;
    if (m_parent && m_parent->m_htmlNode) {
        const HtmlNodePtr holder = m_parent->m_htmlNode->getElementById(id);
        duplicate = holder && holder != m_htmlNode;
    }
    // Siblings of one fragment are not in the document's index yet; sibling anchors name them by id.
    if (m_parent && !duplicate) {
        const UIWidgetPtr sibling = m_parent->getChildById(id);
        duplicate = sibling && sibling.get() != this;
    }
    if (!duplicate) {
        setId(id);
        return;
    }
    setId(m_htmlId);
    const std::string* module =
        documentLink.findDocumentModule ? documentLink.findDocumentModule(m_htmlDocumentId) : nullptr;
    if (module)
        g_logger.warning("[{}] Duplicate id '{}' detected. Widget id reassigned to '{}'.", *module, id, m_htmlId);
}

UIWidgetPtr UIWidget::buildHtmlText(const std::string& html)
{
    if (!m_htmlNode)
        return nullptr;
    const UIWidgetPtr self = asUIWidget();
    // The position is this build's alone, however it ends: the UI manager clears it at the first widget it
    // inserts, but a text that builds none, or raises, would leave it to the next build.
    struct InsertPositionReset
    {
        int32_t& position;
        ~InsertPositionReset() { position = -1; }
    } resetPosition{m_pendingInsertIndex};
    if (!documentLink.buildFragment)
        return nullptr;
    return documentLink.buildFragment(html, self, m_htmlDocumentId);
}

UIWidgetPtr UIWidget::append(const std::string& html) { return buildHtmlText(html); }

UIWidgetPtr UIWidget::prepend(const std::string& html) { return insert(1, html); }

UIWidgetPtr UIWidget::insert(int32_t index, const std::string& html)
{
    if (!m_htmlNode)
        return nullptr;
    m_pendingInsertIndex = index;
    return buildHtmlText(html);
}

UIWidgetPtr UIWidget::html(const std::string& html)
{
    destroyChildren();
    return buildHtmlText(html);
}

uint64_t UIWidget::remove(const std::string& selector)
{
    if (!m_htmlNode)
        return 0;
    uint64_t destroyed = 0;
    for (const HtmlNodePtr& node : m_htmlNode->querySelectorAll(selector)) {
        // An earlier match may have been an ancestor: its widgets are gone already.
        if (const UIWidgetPtr widget = node->getWidget(); widget && !widget->isDestroyed()) {
            widget->destroy();
            ++destroyed;
        }
    }
    return destroyed;
}

UIWidgetPtr UIWidget::querySelector(const std::string& selector)
{
    if (!m_htmlNode)
        return nullptr;
    const HtmlNodePtr node = m_htmlNode->querySelector(selector);
    return node ? node->getWidget() : nullptr;
}

std::vector<UIWidgetPtr> UIWidget::querySelectorAll(const std::string& selector)
{
    std::vector<UIWidgetPtr> widgets;
    if (!m_htmlNode)
        return widgets;
    for (const HtmlNodePtr& node : m_htmlNode->querySelectorAll(selector)) {
        if (UIWidgetPtr widget = node->getWidget())
            widgets.push_back(std::move(widget));
    }
    return widgets;
}

int UIWidget::applyHtmlAttribute(const HtmlNodePtr& node, std::string_view name, std::string_view fallbackName)
{
    if (!node)
        return 1;
    for (const std::string_view attribute : {name, fallbackName}) {
        if (attribute.empty())
            continue;
        const std::string value = node->getAttr(attribute);
        if (!value.empty())
            return static_cast<int>(std::clamp<int64_t>(stdext::parseRoundedInt(value), 1, MaxHtmlSpan));
    }
    return 1;
}

bool UIWidget::mirrorsHtmlChild(const UIWidgetPtr& child) const
{
    return m_htmlNode && child && child->m_htmlNode && child->m_htmlNode != m_htmlNode;
}

void UIWidget::insertHtmlChildNode(const UIWidgetPtr& child, size_t position)
{
    m_htmlNode->insertChild(child->m_htmlNode, position);
    if (const UIWidgetPtr widget = m_htmlNode->getWidget())
        widget->registerHtmlId();
}
