#include "core/vtml_emitter.h"

#include <vector>

#include "core/string_utils.h"
#include "core/vtml_node.h"

namespace {

enum class ValueForm { Line, Quoted, Block };

constexpr std::string_view WhiteSpace = " \t\n\v\f\r";

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(WhiteSpace) == std::string_view::npos;
}

bool isBlank(char c)
{
    return WhiteSpace.find(c) != std::string_view::npos;
}

// The parser reads a line that begins with a URL and ends with a colon (blanks at the end are trimmed) as
// one tag without value, so a URL key's value ending in a colon cannot follow it on its line.
bool misreadAfterUrlKey(const std::string& tag, const std::string& text)
{
    if (!tag.starts_with("http://") && !tag.starts_with("https://"))
        return false;
    const size_t last = text.find_last_not_of(" \t\r\v\f");
    return last != std::string::npos && text[last] == ':';
}

// Whether the parser takes the value for a "$name" reference and puts the variable's text in its place.
// Definitions ("&" tags) keep their own value in the tree.
bool readAsReference(const std::string& tag, std::string text)
{
    if (tag.starts_with('&'))
        return false;
    stdext::trim(text);
    if (!text.starts_with('$'))
        return false;
    std::string name = text.substr(1);
    if (name.starts_with('&'))
        name.erase(0, 1);
    stdext::trim(name);
    return !name.empty();
}

// What the parser makes of a value it has read (from its line or its block) other than the same text;
// empty when the text stays.
std::string misreading(const std::string& tag, const std::string& text)
{
    if (text == "~")
        return "it would read back as a null value";
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        return "it would read back as a list";
    if (readAsReference(tag, text))
        return "it would read back as a variable reference";
    // The text cast would take them for quotes around an escaped text.
    if (!text.empty() && text.front() == '"' && text.back() == '"')
        return "it would lose the double quotes around it";
    return {};
}

// The text in double quotes with its quotes and backslashes escaped and its line feeds as "\n"; empty when
// the text cast would not give back exactly `text` (it reads some backslash pairs as tabs or line feeds).
std::string quotedExactly(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return VTMLNode::create({}, quoted)->valueAs<std::string>() == text ? quoted : std::string();
}

// Why the form would not give back `text` as the node's value; empty when it would.
std::string problemOf(ValueForm form, const VTMLNode& node, const std::string& tag, const std::string& text)
{
    switch (form) {
    case ValueForm::Line:
        // The parser trims the line, and some whole values have meanings of their own.
        if (!text.empty() && (isBlank(text.front()) || isBlank(text.back())))
            return "it has blanks at its ends";
        if (text == "|" || text == "|-" || text == "|+")
            return "it would read back as a block header";
        return misreading(tag, text);
    case ValueForm::Quoted:
        if (quotedExactly(text).empty())
            return "quoting cannot hold its backslash sequences";
        return {};
    case ValueForm::Block: {
        if (!node.allChildren().empty())
            return "as a block it would take in the entries below it";
        // A line of nothing but blanks reads back as an empty one.
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start && isBlank(std::string_view(text).substr(start, end - start)))
                return "it has a line of nothing but blanks";
            start = end + 1;
        }
        return misreading(tag, text);
    }
    }
    return {};
}

struct FormChoice
{
    ValueForm form;
    // Why the value does not read back even in the chosen form; empty when it does.
    std::string problem;
};

// The first form, in the order of preference, that gives the text back. The preferred form is the one every
// value that reads back from it has always been written in; quotes (or, failing them, a block) are kept for
// the values it would change. When no form holds the value, it is written in the preferred form.
FormChoice chooseForm(const VTMLNode& node, const std::string& tag, const std::string& text)
{
    // A line holds no line feed, and a URL key's line cannot end in a colon.
    const bool block = text.find('\n') != std::string::npos || misreadAfterUrlKey(tag, text);
    const std::vector<ValueForm> order = block ? std::vector{ValueForm::Block, ValueForm::Quoted}
                                               : std::vector{ValueForm::Line, ValueForm::Quoted, ValueForm::Block};
    std::string preferredProblem;
    for (const ValueForm form : order) {
        std::string problem = problemOf(form, node, tag, text);
        if (problem.empty())
            return {form, {}};
        if (preferredProblem.empty())
            preferredProblem = std::move(problem);
    }
    // Quotes are among the forms tried, so they failed too.
    return {order.front(), preferredProblem + ", and " + problemOf(ValueForm::Quoted, node, tag, text)};
}

void emitBlock(std::string& out, const std::string& text, int depth)
{
    // The header tells the parser how many final line feeds to keep.
    if (text.ends_with("\n\n"))
        out += "|+";
    else if (text.ends_with('\n'))
        out += '|';
    else
        out += "|-";
    const std::string indent(2 * static_cast<size_t>(depth + 1), ' ');
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out += '\n';
        out += indent;
        out.append(text, start, end - start);
        start = end + 1;
    }
}

// `level` counts the levels below the node the emission started at.
void emitInto(std::string& out, const VTMLNode& node, int depth, int level)
{
    if (level > VTMLNode::MaxDepth)
        node.throwTooDeep();
    if (depth >= 0) {
        out.append(2 * static_cast<size_t>(depth), ' ');
        const std::string tag = node.tag();
        if (!tag.empty()) {
            out += tag;
            if (node.hasValue() || node.isUnique() || node.isNull())
                out += ':';
        } else {
            out += '-';
        }

        if (node.isNull()) {
            out += " ~";
        } else if (node.hasValue()) {
            const std::string text = node.valueAs<std::string>();
            out += ' ';
            switch (chooseForm(node, tag, text).form) {
            case ValueForm::Line:
                out += text;
                break;
            case ValueForm::Quoted:
                out += quotedExactly(text);
                break;
            case ValueForm::Block:
                emitBlock(out, text, depth);
                break;
            }
        }
    }

    bool first = true;
    for (const VTMLNodePtr& child : node.allChildren()) {
        if (!first || depth >= 0)
            out += '\n';
        first = false;
        emitInto(out, *child, depth + 1, level + 1);
    }
}

} // namespace

std::string VTMLEmitter::emitNode(const VTMLNode& node, int depth)
{
    std::string out;
    emitInto(out, node, depth, 0);
    return out;
}

std::string VTMLEmitter::valueProblem(const VTMLNode& node)
{
    if (node.isNull() || !node.hasValue())
        return {};
    return chooseForm(node, node.tag(), node.valueAs<std::string>()).problem;
}
