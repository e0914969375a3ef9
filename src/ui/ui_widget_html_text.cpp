// The HTML side of a widget's text: the white-space mode of its node, the text's natural size, and an
// element that takes its children's text as its own ("inherit-text").
#include "ui/html_document_link.h"
#include "ui/html_node_queries.h"
#include "ui/html_white_space.h"
#include "ui/ui_widget.h"

namespace {

struct WhiteSpaceRule
{
    bool stripNewline; // one leading newline dropped
    bool keepAll;      // the white space stays as written
    bool keepNewlines; // collapsed, but line feeds kept
    bool wrap;
    bool autoResize;
};

// "normal" and any unknown mode collapse everything and wrap.
WhiteSpaceRule whiteSpaceRule(const std::string& mode)
{
    if (mode == "nowrap")
        return {false, false, false, false, true};
    if (mode == "pre")
        return {true, true, false, false, true};
    if (mode == "pre-wrap")
        return {true, true, false, true, false};
    if (mode == "pre-line")
        return {true, false, true, true, false};
    return {false, false, false, true, false};
}

} // namespace

void UIWidget::setHtmlNode(const HtmlNodePtr& node)
{
    m_htmlNode = node;
    // A child on HTML can take requests its parent's note does not cover.
    if (m_parent)
        m_parent->m_flags &= ~PropChildrenFlowQueued;
    if (m_htmlNode)
        updateNaturalTextSize();
}

void UIWidget::applyWhiteSpace()
{
    if (!m_htmlNode)
        return;
    const WhiteSpaceRule rule = whiteSpaceRule(m_htmlNode->getStyle("white-space"));

    TextWrapOptions& wrapStyle = wrapStyleInUse();
    if (m_htmlNode->getStyle("overflow-wrap").empty())
        wrapStyle.overflowWrap = 0;
    if (m_htmlNode->getStyle("word-break").empty())
        wrapStyle.wordBreak = 0;

    setProperty(PropTextVerticalAutoResize | PropTextHorizontalAutoResize, false);
    // A blank at an end that touches an inline neighbour separates the two and must survive collapsing.
    const auto [keepLeading, keepTrailing] = inlineSpaceJoins(m_htmlNode, m_text);

    std::string text = rule.stripNewline ? stripLeadingNewline(m_text) : m_text;
    if (!rule.keepAll) {
        text = collapseWhiteSpace(text, rule.keepNewlines);
        if (text.empty()) {
            if (keepLeading || keepTrailing)
                text = " ";
        } else {
            if (keepLeading)
                text.insert(text.begin(), ' ');
            if (keepTrailing)
                text += ' ';
        }
    }
    m_text = std::move(text);
    setProperty(PropTextWrap, rule.wrap);
    setProperty(PropTextVerticalAutoResize | PropTextHorizontalAutoResize, rule.autoResize);
    updateNaturalTextSize();
}

void UIWidget::relayoutHtmlText()
{
    // What the relayout left: the sizes the ancestors measure from, the box, and the auto-resize bits it set.
    constexpr uint64_t TextLayoutBits = PropTextWrap | PropTextVerticalAutoResize | PropTextHorizontalAutoResize;
    const Size naturalSize = m_naturalTextSize;
    const Size textSize = m_textSize;
    const Rect rect = m_rect;
    const uint64_t layoutBits = m_flags & TextLayoutBits;
    const bool settled = rect.isValid() && textSize.width() >= 0 &&
                         !testFlag(PropDisplayRelayoutPending | PropSizeUpdatePending);

    applyWhiteSpace();
    const uint64_t whiteSpaceBits = m_flags & TextLayoutBits;
    if (settled && m_naturalTextSize == naturalSize && (whiteSpaceBits & PropTextWrap) == (layoutBits & PropTextWrap)) {
        // A text node's size update sets its auto-resize bits again, as they were.
        if (m_htmlNode && takesHtmlTextBranch())
            m_flags = (m_flags & ~TextLayoutBits) | layoutBits;
        updateText();
        // Same box, same measured sizes: the relayout would place everything where it is.
        if (m_rect == rect && m_textSize == textSize)
            return;
        m_flags = (m_flags & ~TextLayoutBits) | whiteSpaceBits;
    }
    // The HTML relayout lays the text out once its box is known.
    scheduleLayoutUpdate(PropSizeUpdatePending);
    refreshFlowAncestors(true);
}

TextWrapOptions& UIWidget::wrapStyleInUse()
{
    // A text node wraps with its element's rules.
    if (m_htmlNode && m_htmlNode->type == HtmlNode::Text && m_parent)
        return m_parent->m_textWrapStyle;
    return m_textWrapStyle;
}

void UIWidget::updateNaturalTextSize()
{
    if (!m_font)
        return;
    std::vector<Point> positions;
    m_font->calculateGlyphsPositions(m_text, Fw::AlignTopLeft, positions, &m_naturalTextSize);
}

void UIWidget::applyInheritedText()
{
    if (!m_htmlNode)
        return;
    // Keeps this widget alive through the script hook and the destruction of its children.
    const UIWidgetPtr self = asUIWidget();
    const auto& children = m_htmlNode->children;
    if (!children.empty() && children.front()->type == HtmlNode::Text && children.front()->isExpression) {
        const auto& findModule = htmlDocumentLink().findDocumentModule;
        if (const std::string* module = findModule ? findModule(m_htmlDocumentId) : nullptr) {
            // A copy: the hook may load or destroy documents.
            const std::string moduleName = *module;
            callLuaField("__applyOrBindHtmlAttribute", "*text", m_htmlNode->getTextContent(), false, moduleName,
                         m_htmlNode->toHtml());
        }
    }
    // The hook may have destroyed the widget, which drops its node.
    if (!m_htmlNode)
        return;
    setText(m_htmlNode->getTextContent());
    destroyChildren();
}
