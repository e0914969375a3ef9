#include "core/vtml_emitter.h"

#include "core/vtml_node.h"

namespace {

enum class ValueForm { Line, Quoted, Block };

// The parser reads a line that begins with a URL and ends with a colon (blanks at the end are trimmed) as
// one tag without value, so a URL key's value ending in a colon cannot follow it on its line.
bool misreadAfterUrlKey(const std::string& tag, const std::string& text)
{
    if (!tag.starts_with("http://") && !tag.starts_with("https://"))
        return false;
    const size_t last = text.find_last_not_of(" \t\r\v\f");
    return last != std::string::npos && text[last] == ':';
}

// The text in double quotes with its quotes and backslashes escaped; empty when the text cast would not give
// back exactly `text` (it reads some backslash pairs as tabs or line feeds).
std::string quotedExactly(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return VTMLNode::create({}, quoted)->valueAs<std::string>() == text ? quoted : std::string();
}

ValueForm valueForm(const VTMLNode& node, const std::string& tag, const std::string& text)
{
    if (text.find('\n') != std::string::npos)
        return ValueForm::Block;
    if (!misreadAfterUrlKey(tag, text))
        return ValueForm::Line;
    // A block keeps the text exactly, but the lines of children below it would read as part of it.
    if (node.allChildren().empty() || quotedExactly(text).empty())
        return ValueForm::Block;
    return ValueForm::Quoted;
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
            const ValueForm form = valueForm(node, tag, text);
            if (form == ValueForm::Line) {
                out += text;
            } else if (form == ValueForm::Quoted) {
                out += quotedExactly(text);
            } else {
                // A block: the header tells the parser how many final line feeds to keep.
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
