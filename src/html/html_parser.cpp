/*
 * Turns HTML text into a tree under a node tagged "root" in one forward pass: run() reads markup
 * at each '<' and a text run otherwise, and keeps a stack of open elements. The top of that stack
 * receives each new node through appendHtmlNode, which also links siblings and lists elements in
 * the root's indexes. Start tags first close the elements they imply, end tags pop the stack, and
 * nesting stops getting deeper once the stack reaches MaxHtmlNestingDepth. Text is entity-decoded
 * and split into plain pieces and {{ }} expression nodes. Raw-scan elements found below the root
 * are held aside and put at the front of the root once all the text is read.
 */
#include "html/html_parser.h"

#include <cstdint>
#include <limits>

#include "html/html_vocabulary.h"

namespace {

// The bounded loop of implied end tags: a start tag closes at most this many open elements.
constexpr int MaxImpliedClosings = 32;
constexpr uint32_t MaxCodePoint = 0x10FFFF;
constexpr uint32_t ReplacementCharacter = 0xFFFD;

bool isHtmlSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isTagNameChar(char c) { return isAsciiAlnum(c) || c == '-' || c == ':' || c == '_'; }

// Besides letters and digits these marks are name bytes, so a name written with them is read as
// one name by parseHtmlAttributes rather than skipped byte by byte.
bool isAttributeNameChar(char c)
{
    switch (c) {
    case '#': case '(': case ')': case '*': case '-': case '.': case ':': case '@': case '[': case ']': case '_':
        return true;
    default:
        return isAsciiAlnum(c);
    }
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerName(std::string_view name)
{
    std::string lowered(name);
    for (char& c : lowered)
        c = lowerAscii(c);
    return lowered;
}

size_t skipSpace(std::string_view text, size_t position)
{
    while (position < text.size() && isHtmlSpace(text[position]))
        ++position;
    return position;
}

// Letters count from 10, so 'f' is 15 and 'g' is 16, outside base 16; 99 for any other byte is
// above both bases used, so the callers' `< base` test ends the number there.
int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// The C library's white space, which adds '\v' to the HTML set; used only for the leading skip in
// readReferenceNumber.
bool isCSpace(char c) { return isHtmlSpace(c) || c == '\v'; }

// The number a standard string-to-integer conversion reads from `digits` in `base` (leading white space, a
// sign and, in base 16, a "0x" prefix accepted; stops at the first non-digit); false without a digit or
// outside the signed 32-bit range.
bool readReferenceNumber(std::string_view digits, int base, int64_t& result)
{
    size_t i = 0;
    while (i < digits.size() && isCSpace(digits[i]))
        ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
        negative = digits[i++] == '-';
    // The prefix is skipped only when a hex digit follows it, so "0x" alone reads as 0 with the
    // 'x' left unread.
    if (base == 16 && i + 2 < digits.size() + 0 && digits[i] == '0' && (digits[i + 1] == 'x' || digits[i + 1] == 'X') &&
        digitValue(digits[i + 2]) < 16)
        i += 2;
    int64_t value = 0;
    bool anyDigit = false;
    for (; i < digits.size() && digitValue(digits[i]) < base; ++i) {
        anyDigit = true;
        value = value * base + digitValue(digits[i]);
        // Stops once the value passes 2147483648, the size of the most negative 32-bit number, so
        // a long digit run cannot overflow the 64-bit accumulator; the final check then admits
        // -2147483648 but not +2147483648.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return false;
    }
    if (!anyDigit)
        return false;
    result = negative ? -value : value;
    return result >= std::numeric_limits<int32_t>::min() && result <= std::numeric_limits<int32_t>::max();
}

// Writes a code point of at most MaxCodePoint as one to four UTF-8 bytes; surrogate halves become
// U+FFFD. For example 0xE9 takes the two-byte branch: 0xC0|3 gives 0xC3, then 0x80|0x29 gives
// 0xA9.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code >= 0xD800 && code <= 0xDFFF)
        code = ReplacementCharacter;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Appends the replacement of the reference named `name` (between '&' and ';'); false when it is none.
bool appendReference(std::string& out, std::string_view name)
{
    if (name == "amp")
        out += '&';
    else if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name == "nbsp")
        out += '\xA0';
    else if (name.starts_with('#')) {
        // Numeric reference: "#65" and "#x41" both give 65, written as the byte 'A'. Zero,
        // negatives and values above MaxCodePoint are refused, and the caller then keeps the '&'
        // as text.
        name.remove_prefix(1);
        int base = 10;
        if (!name.empty() && (name[0] == 'x' || name[0] == 'X')) {
            base = 16;
            name.remove_prefix(1);
        }
        int64_t code = 0;
        if (!readReferenceNumber(name, base, code) || code < 1 || code > MaxCodePoint)
            return false;
        appendUtf8(out, static_cast<uint32_t>(code));
    } else
        return false;
    return true;
}

// True when a start tag `tag` ends the open element `open` without an end tag. For example, an
// "optgroup" start closes an open "option" and an open "optgroup", while an open "td" yields only
// to "td" or "th"; unlisted elements are never closed this way.
bool closesInnermost(std::string_view open, std::string_view tag)
{
    if (open == "p")
        return isHtmlParagraphCloser(tag);
    if (open == "li")
        return tag == "li";
    if (open == "dt" || open == "dd")
        return tag == "dt" || tag == "dd";
    if (open == "tr")
        return tag == "tr" || tag == "tbody" || tag == "thead" || tag == "tfoot";
    if (open == "th" || open == "td")
        return tag == "td" || tag == "th";
    if (open == "option")
        return tag == "option" || tag == "optgroup";
    if (open == "optgroup")
        return tag == "optgroup";
    return false;
}

bool isAllHtmlSpace(std::string_view text)
{
    for (char c : text) {
        if (!isHtmlSpace(c))
            return false;
    }
    return true;
}

// Strips bytes up to 0x20 (space and control bytes) from both ends; bytes of multi-byte UTF-8
// sequences are above 0x7F as unsigned and stay.
std::string_view trimControlBytes(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    return text;
}

class HtmlParser
{
public:
    explicit HtmlParser(std::string_view text) : m_text(text), m_root(HtmlNode::create())
    {
        m_root->tag = "root";
        m_open.push_back(m_root);
    }

    // Each call to a read method moves m_position forward, so the loop ends at the end of the
    // text.
    HtmlNodePtr run()
    {
        while (m_position < m_text.size()) {
            if (m_text[m_position] == '<')
                readMarkup();
            else
                readTextRun();
        }
        // Clearing the stack closes every element still open: an unclosed element keeps all that
        // followed it as its descendants.
        m_open.clear();
        moveDeferredToRoot();
        return m_root;
    }

private:
    const HtmlNodePtr& current() const { return m_open.back(); }

    void append(HtmlNodePtr node) { appendHtmlNode(*m_root, current(), std::move(node)); }

    HtmlNodePtr makeNode(HtmlNode::NodeType type, std::string_view text)
    {
        HtmlNodePtr node = HtmlNode::create();
        node->type = type;
        node->text = text;
        return node;
    }

    void readMarkup()
    {
        const std::string_view rest = m_text.substr(m_position);
        // "<!--" is tested before "<!", so a comment is not read as a declaration ending at its
        // first '>'.
        if (rest.starts_with("<!--"))
            readDelimited(HtmlNode::Comment, 4, "-->");
        else if (rest.size() > 2 && rest[1] == '!')
            readDelimited(HtmlNode::Declaration, 2, ">");
        else if (rest.size() > 1 && rest[1] == '/')
            readEndTag();
        else
            readStartTag();
    }

    // The text from `opening` bytes past the '<' up to the closing mark becomes the node's text;
    // without a closing mark the node runs to the end and reading stops.
    void readDelimited(HtmlNode::NodeType type, size_t opening, std::string_view closing)
    {
        const size_t start = m_position + opening;
        const size_t end = m_text.find(closing, start);
        const size_t stop = end == std::string_view::npos ? m_text.size() : end;
        append(makeNode(type, m_text.substr(start, stop - start)));
        m_position = end == std::string_view::npos ? m_text.size() : end + closing.size();
    }

    size_t readTagName(size_t start, std::string& name) const
    {
        size_t end = start;
        while (end < m_text.size() && isTagNameChar(m_text[end]))
            ++end;
        name = lowerName(m_text.substr(start, end - start));
        return end;
    }

    // Skips anything after the name up to '>', then pops open elements up to and including the
    // innermost one with that name. With root, div, p open, "</div>" pops p and div; a name that
    // no open element has pops every element but the root.
    void readEndTag()
    {
        std::string name;
        const size_t nameEnd = readTagName(m_position + 2, name);
        const size_t close = m_text.find('>', nameEnd);
        m_position = close == std::string_view::npos ? m_text.size() : close + 1;
        while (m_open.size() > 1) {
            const bool matches = current()->tag == name;
            m_open.pop_back();
            if (matches)
                break;
        }
    }

    void readStartTag()
    {
        std::string name;
        size_t position = readTagName(m_position + 1, name);
        // Implied closings come first, so the new node goes to the element that is innermost after
        // them.
        closeImpliedHtmlElements(name, m_open);
        HtmlNodePtr node = HtmlNode::create();
        node->tag = std::move(name);
        position = skipSpace(m_text, position);
        parseHtmlAttributes(node->attributes, node->classes, m_text, position);
        bool selfClosing = false;
        // parseHtmlAttributes stops on the '/' of "/>", so it is read here; the '>' is missing
        // only when the text ends inside the tag.
        if (position < m_text.size() && m_text[position] == '/') {
            selfClosing = true;
            ++position;
        }
        if (position < m_text.size() && m_text[position] == '>')
            ++position;
        m_position = position;

        // The open elements other than the root are the levels above the new node.
        const bool atDeepestLevel = m_open.size() >= MaxHtmlNestingDepth;
        // Void and self-closing elements are appended but never opened, so the content after them
        // goes to their parent.
        if (selfClosing || isHtmlVoidElement(node->tag)) {
            append(std::move(node));
        } else if (isHtmlRawScanElement(node->tag)) {
            // The text up to the first exact lower-case "</tag>" is kept unparsed: for a raw-scan
            // tag t, "<t>a<b</t>" gives the text "a<b". Below the root the element is deferred,
            // not appended to its open parent.
            const std::string closing = "</" + node->tag + ">";
            const size_t end = m_text.find(closing, m_position);
            const size_t stop = end == std::string_view::npos ? m_text.size() : end;
            node->text = m_text.substr(m_position, stop - m_position);
            m_position = end == std::string_view::npos ? m_text.size() : end + closing.size();
            if (current() == m_root)
                append(std::move(node));
            else
                m_deferred.push_back(std::move(node));
        } else if (atDeepestLevel) {
            // At the depth limit the element is appended but not opened, so its content lands
            // beside it in the same parent and no deeper.
            append(std::move(node));
        } else {
            append(node);
            m_open.push_back(std::move(node));
        }
    }

    void readTextRun()
    {
        const size_t end = std::min(m_text.find('<', m_position), m_text.size());
        std::string decoded = decodeHtmlEntities(m_text.substr(m_position, end - m_position));
        m_position = end;
        // Inside a raw-text parent the decoded text goes onto the parent's own text, not into
        // child nodes, and no {{ }} is looked for.
        if (isHtmlRawTextParent(current()->tag)) {
            current()->text += decoded;
            return;
        }
        const std::string_view run = decoded;
        if (run.find("{{") == std::string_view::npos) {
            addTextPiece(std::move(decoded));
            return;
        }
        // Splits "a {{ x }} b" into the text "a ", an expression node "x" and the text " b"; an
        // empty "{{ }}" adds nothing, and a "{{" with no "}}" after it stays plain text to the end
        // of the run.
        size_t scan = 0;
        while (true) {
            const size_t open = run.find("{{", scan);
            if (open == std::string_view::npos) {
                addTextPiece(std::string(run.substr(scan)));
                return;
            }
            if (open > scan)
                addTextPiece(std::string(run.substr(scan, open - scan)));
            const size_t close = run.find("}}", open + 2);
            if (close == std::string_view::npos) {
                addTextPiece(std::string(run.substr(open)));
                return;
            }
            const std::string_view expression = trimControlBytes(run.substr(open + 2, close - open - 2));
            if (!expression.empty()) {
                HtmlNodePtr node = makeNode(HtmlNode::Text, expression);
                node->isExpression = true;
                append(std::move(node));
            }
            scan = close + 2;
        }
    }

    void addTextPiece(std::string piece)
    {
        const auto& siblings = current()->children;
        const bool afterPlainText =
            !siblings.empty() && siblings.back()->type == HtmlNode::Text && !siblings.back()->isExpression;
        // A piece after plain text is joined to it even when it is only white space; white space
        // is dropped only when it would start a new node.
        if (afterPlainText) {
            siblings.back()->text += piece;
            return;
        }
        // White space between elements is dropped.
        if (isAllHtmlSpace(piece))
            return;
        HtmlNodePtr node = HtmlNode::create();
        node->type = HtmlNode::Text;
        node->text = std::move(piece);
        append(std::move(node));
    }

    void moveDeferredToRoot()
    {
        // Puts the deferred nodes, in document order, before every other child of the root. The
        // last of them is linked to the old first child, each is linked to its predecessor and
        // given the root as parent, and each is listed in the root's indexes.
        if (m_deferred.empty())
            return;
        auto& children = m_root->children;
        if (!children.empty()) {
            children.front()->prev = m_deferred.back();
            m_deferred.back()->next = children.front();
        }
        for (size_t i = 0; i < m_deferred.size(); ++i) {
            HtmlNode& node = *m_deferred[i];
            node.parent = m_root;
            if (i > 0) {
                node.prev = m_deferred[i - 1];
                m_deferred[i - 1]->next = m_deferred[i];
            }
        }
        // Registered last to first, as each is put at the front in turn.
        for (auto it = m_deferred.rbegin(); it != m_deferred.rend(); ++it)
            HtmlNode::registerElement(*m_root, *it);
        children.insert(children.begin(), m_deferred.begin(), m_deferred.end());
    }

    // A view only: the text must outlive the parser, which parseHtmlDocument ensures by running it
    // at once.
    std::string_view m_text;
    size_t m_position = 0;
    HtmlNodePtr m_root;
    // Open elements, innermost at the back; the root stays at the bottom until run() clears the
    // stack.
    std::deque<HtmlNodePtr> m_open;
    // Raw-scan elements met below the root, in document order, waiting for moveDeferredToRoot.
    std::vector<HtmlNodePtr> m_deferred;
};

} // namespace

HtmlNodePtr parseHtmlDocument(std::string_view text) { return HtmlParser(text).run(); }

// Replaces each reference appendReference knows between '&' and the next ';' and keeps any other
// '&' as a literal byte; text without '&' is returned as it is.
std::string decodeHtmlEntities(std::string_view text)
{
    size_t amp = text.find('&');
    if (amp == std::string_view::npos)
        return std::string(text);
    std::string out(text.substr(0, amp));
    out.reserve(text.size());
    size_t semicolon = 0;
    bool semicolonKnown = false;
    size_t i = amp;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        // The next ';' is looked up once and reused until it is passed, so many '&' cost one scan.
        if (!semicolonKnown || (semicolon != std::string_view::npos && semicolon <= i)) {
            semicolon = text.find(';', i + 1);
            semicolonKnown = true;
        }
        // With "a & b &lt; c", the first '&' tries the name " b &lt", fails and stays; the second
        // '&' reuses the same ';', finds "lt" and yields '<'.
        if (semicolon == std::string_view::npos || !appendReference(out, text.substr(i + 1, semicolon - i - 1))) {
            out += '&';
            ++i;
            continue;
        }
        i = semicolon + 1;
    }
    return out;
}

// Pops at most MaxImpliedClosings elements and never the root. With select, optgroup, option open,
// an "optgroup" start pops option and optgroup and stops at select.
void closeImpliedHtmlElements(std::string_view tag, std::deque<HtmlNodePtr>& stack)
{
    for (int step = 0; step < MaxImpliedClosings && stack.size() > 1; ++step) {
        if (!closesInnermost(stack.back()->tag, tag))
            return;
        stack.pop_back();
    }
}

// Leaves `position` on the '>' or the '/' of "/>" that ends the tag, or at the end of the text. A
// byte that cannot start a name is skipped, and a name without '=' gets an empty value. A repeated
// name keeps its last value, while every class attribute adds its space-separated names to
// `classes`.
void parseHtmlAttributes(std::unordered_map<std::string, std::string>& attributes,
                         std::vector<std::string>& classes, std::string_view text, size_t& position)
{
    while (true) {
        position = skipSpace(text, position);
        if (position >= text.size() || text[position] == '>')
            return;
        if (text[position] == '/' && position + 1 < text.size() && text[position + 1] == '>')
            return;
        const size_t nameStart = position;
        while (position < text.size() && isAttributeNameChar(text[position]))
            ++position;
        if (position == nameStart) {
            ++position;
            continue;
        }
        std::string name = lowerName(text.substr(nameStart, position - nameStart));
        position = skipSpace(text, position);
        std::string_view value;
        if (position < text.size() && text[position] == '=') {
            position = skipSpace(text, position + 1);
            if (position < text.size() && (text[position] == '"' || text[position] == '\'')) {
                const char quote = text[position];
                // An unclosed quote takes the value to the end of the text.
                const size_t end = text.find(quote, position + 1);
                const size_t stop = end == std::string_view::npos ? text.size() : end;
                value = text.substr(position + 1, stop - position - 1);
                position = end == std::string_view::npos ? text.size() : end + 1;
            } else {
                const size_t start = position;
                // An unquoted value ends at white space, '>' or '/'.
                while (position < text.size() && !isHtmlSpace(text[position]) && text[position] != '>' &&
                       text[position] != '/')
                    ++position;
                value = text.substr(start, position - start);
            }
        }
        std::string decoded = decodeHtmlEntities(value);
        if (name == "class") {
            size_t start = 0;
            while (start < decoded.size()) {
                while (start < decoded.size() && isHtmlSpace(decoded[start]))
                    ++start;
                size_t end = start;
                while (end < decoded.size() && !isHtmlSpace(decoded[end]))
                    ++end;
                if (end > start)
                    classes.emplace_back(decoded, start, end - start);
                start = end;
            }
        }
        attributes.insert_or_assign(std::move(name), std::move(decoded));
    }
}

// A plain text node after a plain text last child is joined into that child instead of being
// added. Otherwise the node is linked after the last child and given `parent`, and an element is
// also listed in `root`'s indexes.
void appendHtmlNode(HtmlNode& root, const HtmlNodePtr& parent, HtmlNodePtr node)
{
    auto& siblings = parent->children;
    if (node->type == HtmlNode::Text && !node->isExpression && !siblings.empty() &&
        siblings.back()->type == HtmlNode::Text && !siblings.back()->isExpression) {
        siblings.back()->text += node->text;
        return;
    }
    if (!siblings.empty()) {
        siblings.back()->next = node;
        node->prev = siblings.back();
    }
    node->parent = parent;
    if (node->type == HtmlNode::Element)
        HtmlNode::registerElement(root, node);
    siblings.push_back(std::move(node));
}
