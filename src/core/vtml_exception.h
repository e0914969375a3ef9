// The error of the whole VTML layer: parser errors name the document and the line, node errors name the
// node's source (which for a parsed node is "<file>:<line>"). Stateless; any thread.
#pragma once

#include <memory>
#include <string_view>

#include "core/exception.h"

class VTMLNode;
class VTMLDocument;

class VTMLException : public stdext::exception
{
public:
    // "VTML error in '<source>': <error>" ("VTML error: <error>" when the node has no source).
    VTMLException(const VTMLNode& node, std::string_view error);
    // "VTML error in '<source>' at line <line>: <error>"; the part in quotes needs a document with a source,
    // and the line is shown only with it and when it is 0 or more.
    VTMLException(const std::shared_ptr<VTMLDocument>& document, std::string_view error, int line = -1);
};
