// The root of a VTML file: parsed from a file or a stream, or made empty to be filled and saved. Its
// children are the file's top-level nodes; it also keeps the file's top-level "&" variables. Held by shared
// pointer like every node; one thread at a time.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/vtml_node.h"

class VTMLDocument;
using VTMLDocumentPtr = std::shared_ptr<VTMLDocument>;
// Variable name -> value text.
using VTMLVariables = std::unordered_map<std::string, std::string>;

class VTMLDocument : public VTMLNode
{
public:
    ~VTMLDocument() override = default;

    // An empty document tagged "doc".
    static VTMLDocumentPtr create();
    // Reads the file through the resource manager (a relative name is taken relative to the running script)
    // and parses it with its resolved path as source. Throws VTMLException on malformed text and the
    // resource manager's exception when the file cannot be read. `outerVariables` is only read.
    static VTMLDocumentPtr parse(const std::string& fileName, const VTMLVariables& outerVariables = {});
    static VTMLDocumentPtr parse(std::istream& in, const std::string& source,
                                 const VTMLVariables& outerVariables = {});

    // The top-level children as VTML text, followed by one line feed.
    std::string emit() override;
    // Emits, takes the file name as source and writes the text to the write directory. False, with the
    // reason logged, when the tree is too deep to write or the write failed.
    [[nodiscard]] bool save(const std::string& fileName);

    const VTMLVariables& globalVariables() const { return m_globalVariables; }

private:
    friend class VTMLParser;

    VTMLDocument() = default;

    VTMLVariables m_globalVariables;
};
