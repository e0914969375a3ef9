/*
 * Builds documents and writes them back out. parse resolves a file name through g_resources, reads
 * the file into a stream and passes it with a new document to VTMLParser, which fills the tree.
 * save emits the text first and writes only when emission succeeded.
 */
#include "core/vtml_document.h"

#include <sstream>

#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/vtml_emitter.h"
#include "core/vtml_parser.h"

VTMLDocumentPtr VTMLDocument::create()
{
    VTMLDocumentPtr document(new VTMLDocument());
    document->setTag("doc");
    return document;
}

VTMLDocumentPtr VTMLDocument::parse(const std::string& fileName, const VTMLVariables& outerVariables)
{
    const std::string source = g_resources.resolvePath(fileName);
    std::stringstream in;
    g_resources.readFileStream(source, in);
    return parse(in, source, outerVariables);
}

VTMLDocumentPtr VTMLDocument::parse(std::istream& in, const std::string& source, const VTMLVariables& outerVariables)
{
    VTMLDocumentPtr document(new VTMLDocument());
    document->setSource(source);
    VTMLParser parser(document, in, outerVariables);
    parser.parse();
    return document;
}

std::string VTMLDocument::emit()
{
    // Depth -1 writes no line for the document node itself, so its children start at column 0 with
    // no leading line feed.
    return VTMLEmitter::emitNode(*this, -1) + "\n";
}

bool VTMLDocument::save(const std::string& fileName)
{
    std::string text;
    try {
        text = emit();
    } catch (const VTMLException& e) {
        g_logger.error("Unable to write '{}': {}", fileName, e.what());
        return false;
    }
    // The source changes only after emission succeeded, even if the write that follows then fails.
    setSource(fileName);
    return g_resources.writeFileContents(fileName, text);
}
