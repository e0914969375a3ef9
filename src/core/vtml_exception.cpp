/*
 * Builds the message for both VTMLException constructors before the stdext::exception base takes
 * it: each starts with "VTML error", adds the source in quotes when one is known, and ends with ":
 * " and the error.
 */
#include "core/vtml_exception.h"

#include "core/vtml_document.h"

namespace {

std::string nodeMessage(const VTMLNode& node, std::string_view error)
{
    std::string message = "VTML error";
    if (!node.source().empty())
        message += fmt::format(" in '{}'", node.source());
    return message + fmt::format(": {}", error);
}

std::string documentMessage(const VTMLDocument* document, std::string_view error, int line)
{
    std::string message = "VTML error";
    if (document && !document->source().empty()) {
        message += fmt::format(" in '{}'", document->source());
        // A line below 0, such as the default -1, is left out of the message.
        if (line >= 0)
            message += fmt::format(" at line {}", line);
    }
    return message + fmt::format(": {}", error);
}

} // namespace

VTMLException::VTMLException(const VTMLNode& node, std::string_view error)
    : stdext::exception(nodeMessage(node, error))
{
}

VTMLException::VTMLException(const std::shared_ptr<VTMLDocument>& document, std::string_view error, int line)
    : stdext::exception(documentMessage(document.get(), error, line))
{
}
