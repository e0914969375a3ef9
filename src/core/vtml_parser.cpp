/*
 * Turns VTML text into a node tree line by line, then resolves variables. parse pulls each line
 * through nextLine, which can hand back one line that readBlock put back. handleLine checks the
 * indentation and moves m_currentParent down to the previous node or up through m_parents, since
 * nodes know no parent. parseNodeLine splits the line, builds the node and adds it by the unique
 * rule. Once the input ends, resolveVariables walks the tree: at each node it first collects the
 * "&" definitions into a scope, then replaces "$" references in the children and recurses; the
 * document's own top-level definitions also become its global variables.
 */
#include "core/vtml_parser.h"

#include <cctype>
#include <istream>
#include <optional>
#include <unordered_set>

#include "core/logger.h"
#include "core/string_utils.h"

namespace {

constexpr std::string_view LineWhiteSpace = " \t\n\v\f\r";

bool isBlankLine(std::string_view line)
{
    return line.find_first_not_of(LineWhiteSpace) == std::string_view::npos;
}

size_t leadingSpaces(std::string_view line)
{
    const size_t n = line.find_first_not_of(' ');
    return n == std::string_view::npos ? line.size() : n;
}

std::string trimmed(std::string text)
{
    stdext::trim(text);
    return text;
}

// Drops a matching pair of double quotes or apostrophes around a text of two or more characters.
std::string unquoted(std::string text)
{
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

// The name after "$" (one leading "&" dropped, trimmed). `text` must begin with "$".
std::string referencedName(std::string_view text)
{
    // Example: "$&color " gives color; "$" alone gives an empty name.
    std::string name(text.substr(1));
    if (!name.empty() && name.front() == '&')
        name.erase(0, 1);
    stdext::trim(name);
    return name;
}

// The referenced name when the value, trimmed, is "$name" with a name; nothing otherwise.
std::optional<std::string> referenceOf(const std::string& value)
{
    const std::string text = trimmed(value);
    if (text.empty() || text.front() != '$')
        return std::nullopt;
    std::string name = referencedName(text);
    if (name.empty())
        return std::nullopt;
    return name;
}

// Follows a chain of references to its final text. Each name of the chain may be visited once, so a cycle
// ends with an error instead of looping.
bool followReference(std::string name, const VTMLVariables& scope, std::string& out)
{
    std::unordered_set<std::string> visiting;
    for (;;) {
        // An empty name comes from a value in the chain that is only "$" or "$&".
        if (name.empty()) {
            g_logger.error("Undefined VTML variable: {}", name);
            return false;
        }
        // Example: with a = "$b" and b = "$a", a then b are visited, and the second visit of a
        // ends the walk.
        if (!visiting.insert(name).second) {
            g_logger.error("Circular VTML variable reference: {}", name);
            return false;
        }
        const auto it = scope.find(name);
        if (it == scope.end()) {
            g_logger.error("Undefined VTML variable: {}", name);
            return false;
        }
        // Each value is trimmed and unquoted before the check, so a quoted "$name" still continues
        // the chain here.
        std::string text = unquoted(trimmed(it->second));
        if (text.empty() || text.front() != '$') {
            out = std::move(text);
            return true;
        }
        name = referencedName(text);
    }
}

bool isUrl(std::string_view text)
{
    return text.starts_with("http://") || text.starts_with("https://");
}

// URLs hold colons of their own: only a trailing colon, or ": " / ":\t" after the scheme, separates.
size_t urlSeparator(std::string_view text)
{
    if (text.ends_with(':'))
        return text.size() - 1;
    const size_t afterScheme = text.find("://") + 3;
    const size_t separator = text.find(": ", afterScheme);
    return separator != std::string_view::npos ? separator : text.find(":\t", afterScheme);
}

bool startsWithAmpersand(const std::string& tag)
{
    return !tag.empty() && tag.front() == '&';
}

} // namespace

VTMLParser::VTMLParser(VTMLDocumentPtr document, std::istream& in, const VTMLVariables& outerVariables)
    : m_document(std::move(document)), m_in(in), m_outerVariables(outerVariables)
{
}

void VTMLParser::parse()
{
    if (!m_in.good())
        throw VTMLException(m_document, "cannot read from input stream");

    m_currentParent = m_document;
    std::string line;
    while (nextLine(line))
        handleLine(line);

    resolveVariables(m_document, m_outerVariables, m_document.get());
}

bool VTMLParser::nextLine(std::string& line)
{
    if (m_hasPendingLine) {
        line = std::move(m_pendingLine);
        m_hasPendingLine = false;
        ++m_lineNumber;
        return true;
    }
    if (!m_in.good())
        return false;
    // Nothing after the last line feed is no line.
    if (!std::getline(m_in, line))
        return false;
    ++m_lineNumber;
    return true;
}

void VTMLParser::putBack(std::string line)
{
    m_pendingLine = std::move(line);
    m_hasPendingLine = true;
    --m_lineNumber;
}

void VTMLParser::fail(std::string_view error) const
{
    throw VTMLException(m_document, error, m_lineNumber);
}

namespace {

// "#Name < Base" declares a unique style; every other "#" line is a comment.
bool isUniqueStyleDeclaration(std::string_view text)
{
    return text.size() > 1 && std::isalpha(static_cast<unsigned char>(text[1])) && text.find('<') != std::string_view::npos;
}

} // namespace

void VTMLParser::handleLine(const std::string& line)
{
    if (isBlankLine(line))
        return;

    const size_t spaces = leadingSpaces(line);
    if (line[spaces] == '\t')
        fail("indentation with tabs are not allowed");
    if (spaces % 2 != 0)
        fail("must indent every 2 spaces");
    const int depth = static_cast<int>(spaces / 2);

    std::string text = trimmed(line);
    // Comments are dropped only after the indentation checks, so a comment with odd or tab
    // indentation still fails.
    if (text.starts_with("//") || (text.starts_with("#") && !isUniqueStyleDeclaration(text)))
        return;

    // Going one level deeper makes the previous node the parent; on the first line there is none,
    // and parseNodeLine reports an orphan.
    if (depth == m_currentDepth + 1) {
        // Node lines of depth d sit d + 1 levels below the document.
        if (depth >= VTMLNode::MaxDepth)
            fail(fmt::format("nesting deeper than {} levels", VTMLNode::MaxDepth));
        m_currentParent = m_previousNode;
    } else if (depth < m_currentDepth) {
        // Each level climbed follows m_parents once. Example: from depth 3 back to depth 1 climbs
        // two parents; the document has no entry, so climbing past it leaves no parent.
        for (int level = depth; level < m_currentDepth && m_currentParent; ++level) {
            const auto parent = m_parents.find(m_currentParent.get());
            m_currentParent = parent != m_parents.end() ? parent->second : nullptr;
        }
    } else if (depth > m_currentDepth + 1) {
        fail("invalid indentation depth, are you indenting correctly?");
    }
    m_currentDepth = depth;

    parseNodeLine(std::move(text));
}

void VTMLParser::parseNodeLine(std::string text)
{
    // Taken before readBlock advances the line count, so the source names the node's own line.
    const int nodeLine = m_lineNumber;
    std::string tag;
    std::string value;
    bool unique = false;

    // List items keep an empty tag, so addChild appends them whatever the unique flag.
    if (text.front() == '-') {
        value = text.substr(1);
        unique = text.find(':') != std::string::npos;
    } else {
        // Example: "size: 10 20" gives tag size, value "10 20", unique; a line without a separator
        // is a tag alone, not unique and without a value.
        const size_t separator = isUrl(text) ? urlSeparator(text) : text.find(':');
        if (separator == std::string::npos) {
            tag = text;
        } else {
            tag = text.substr(0, separator);
            value = text.substr(separator + 1);
            unique = true;
        }
    }
    stdext::trim(tag);
    stdext::trim(value);

    if (value == "|" || value == "|-" || value == "|+")
        value = readBlock(value);

    const VTMLNodePtr node = VTMLNode::create(tag, unique);
    node->setSource(fmt::format("{}:{}", m_document->source(), nodeLine));

    // A null node is still added, so it replaces an earlier entry with its tag by the unique rule,
    // and findChild then finds none.
    if (value == "~") {
        node->setNull(true);
    } else if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
        const std::string_view items = std::string_view(value).substr(1, value.size() - 2);
        size_t start = 0;
        // Example: "[a, , b,]" gives the items a, an empty item and b; "[]" gives no items and no
        // value.
        for (;;) {
            const size_t comma = items.find(',', start);
            const size_t length = comma == std::string_view::npos ? std::string_view::npos : comma - start;
            const std::string_view piece = items.substr(start, length);
            // Pieces of zero length are dropped; a piece of blanks becomes an empty item.
            if (!piece.empty())
                node->appendValue(trimmed(std::string(piece)));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
    } else {
        node->setValue(std::move(value));
    }

    if (!m_currentParent)
        fail(fmt::format("orphaned node detected (indentation error?): '{}'", tag));

    m_currentParent->addChild(node);
    m_parents[node.get()] = m_currentParent;
    m_previousNode = node;
}

std::string VTMLParser::readBlock(const std::string& header)
{
    // Block lines are deeper than the node line; they lose the indentation of one level below it.
    const size_t strip = 2 * static_cast<size_t>(m_currentDepth + 1);
    std::string text;
    std::string line;
    while (nextLine(line)) {
        if (isBlankLine(line)) {
            text += '\n';
            continue;
        }
        if (leadingSpaces(line) < strip) {
            putBack(std::move(line));
            break;
        }
        // Example: under a node at depth 1 the strip is 4, so a line of six spaces and x keeps two
        // spaces and x.
        text.append(line, strip);
        text += '\n';
    }

    // Example: the lines a and two blank lines give "a\n\n\n"; "|" makes it "a\n", "|-" makes it
    // "a", and "|+" keeps all three line feeds.
    if (header != "|+") {
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (header == "|")
            text += '\n';
    }
    return text;
}

void VTMLParser::resolveVariables(const VTMLNodePtr& node, const VTMLVariables& scope, VTMLDocument* document)
{
    resolveVariablesAt(node, scope, document, 0);
}

void VTMLParser::resolveVariablesAt(const VTMLNodePtr& node, const VTMLVariables& scope, VTMLDocument* document,
                                    int level)
{
    // The children would lie deeper than the bound.
    if (level >= VTMLNode::MaxDepth && !node->allChildren().empty()) {
        g_logger.error("VTML nesting deeper than {} levels: variables below '{}' are left unresolved",
                       VTMLNode::MaxDepth, node->source());
        return;
    }
    // The given scope is copied only when this node defines something.
    std::optional<VTMLVariables> ownScope;
    const VTMLVariables* visible = &scope;

    // First pass: this node's definitions, in order, so a definition can refer only to outer ones
    // and to those above it; the second pass resolves the other children against all of them,
    // wherever they stand.
    for (const VTMLNodePtr& child : node->allChildren()) {
        const std::string tag = child->tag();
        if (child->isNull() || !startsWithAmpersand(tag))
            continue;

        const std::string name = trimmed(tag.substr(1));
        child->setUnique(true);
        if (name.empty()) {
            g_logger.error("Malformed VTML variable: {}", tag);
            continue;
        }
        if (!ownScope) {
            ownScope = scope;
            visible = &*ownScope;
        }

        std::string text = unquoted(trimmed(child->value()));
        // Example: with &a: 5 defined earlier, &b: $a stores 5 under b.
        if (const auto reference = referenceOf(text)) {
            std::string resolved;
            if (!followReference(*reference, *ownScope, resolved)) {
                // Kept as written, and not made global.
                (*ownScope)[name] = text;
                continue;
            }
            text = std::move(resolved);
        }
        (*ownScope)[name] = text;

        // Only the top call gets the document, so only definitions directly below the document
        // become global.
        if (document) {
            if (document->m_globalVariables.contains(name))
                g_logger.warning("Overriding global VTML variable: {}", name);
            document->m_globalVariables[name] = text;
        }
    }

    for (const VTMLNodePtr& child : node->allChildren()) {
        if (child->isNull())
            continue;
        if (!startsWithAmpersand(child->tag())) {
            // A reference that cannot be followed leaves the value as written; a value in quotes,
            // such as "$a", is not a reference here.
            if (const auto reference = referenceOf(child->value())) {
                std::string resolved;
                if (followReference(*reference, *visible, resolved))
                    child->setValue(std::move(resolved));
            }
        }
        // Every child, definitions included, is resolved with this node's full scope, so nested
        // nodes see their ancestors' definitions but not those of other branches.
        resolveVariablesAt(child, *visible, nullptr, level + 1);
    }
}
