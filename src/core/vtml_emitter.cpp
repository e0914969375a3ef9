#include "core/vtml_emitter.h"

#include "core/vtml_node.h"

namespace {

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
            if (text.find('\n') == std::string::npos) {
                out += text;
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
