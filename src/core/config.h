// One settings file: a VTML document whose top-level nodes are the keys. Made by the configuration
// manager (one of them is the client's settings object); scripts read, change and save it.
//
// A settings file that exists but does not parse is not lost: its bytes are kept and written as
// "<name>.bak" before the first save replaces it. A Config without a document (after unload) acts as an
// empty one. What the file's text form cannot hold is refused with an error naming the key, the problem
// and the file, and the refused set changes nothing: a key that would read back as another key or break
// the file, a value that would read back as another (values that would be trimmed or taken for "~",
// a list, a block or a "$" reference are written in quotes, so only values that quotes cannot hold
// either are refused), and entries of a stored node with such names or values.
// Lua thread only (the main thread during start-up and shutdown).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/vtml_document.h"
#include "lua/lua_object.h"

class Config : public LuaObject
{
public:
    Config();

    // Records the name; false when the file is missing or does not parse (the error is logged and the
    // current document stays).
    bool load(const std::string& file);
    // Drops the document and the name; false when there was nothing to drop.
    bool unload();
    // Writes the document to its file; false, with the error logged, when there is no name or the write
    // (or the keeping of an unparsable original) failed.
    bool save();
    // Removes every key.
    void clear();

    const std::string& getFileName() const { return m_fileName; }
    bool exists(const std::string& key) const;
    // The key's text (quotes and escapes interpreted); empty when missing.
    std::string getValue(const std::string& key) const;
    // An empty value removes the key; otherwise the key is set in place.
    void setValue(const std::string& key, const std::string& value);
    std::vector<std::string> getList(const std::string& key) const;
    // An empty list removes the key.
    void setList(const std::string& key, const std::vector<std::string>& list);
    void remove(const std::string& key);

    // The stored node itself, or null.
    VTMLNodePtr getNode(const std::string& key) const;
    // Children of the key's node, null ones included; 0 when missing.
    int getNodeSize(const std::string& key) const;
    // Stores a copy of the node under the key, replacing what was there.
    void setNode(const std::string& key, const VTMLNodePtr& node);
    // Stores a copy of the node under the key, merged into the node already there.
    void mergeNode(const std::string& key, const VTMLNodePtr& node);
    // The key's node; when missing and a default is given, stores a copy of it, saves (with a file name)
    // and returns the default itself.
    VTMLNodePtr getOrCreateNode(const std::string& key, const VTMLNodePtr& defaultNode = nullptr);

private:
    enum class Placement
    {
        ByUniqueRule, // in place of the key's node, or merged into it (VTMLNode::addChild)
        AfterRemoving, // the key's node removed first, the entry added at the end
    };

    // Adds the entry, tagged with its key, when it reads back from the file as it is; otherwise logs the
    // refusal and returns false.
    [[nodiscard]] bool store(const VTMLNodePtr& entry, Placement placement);
    // The document, made fresh when there is none.
    const VTMLDocumentPtr& document();
    // A unique copy of the node tagged with the key.
    static VTMLNodePtr copyAs(const std::string& key, const VTMLNodePtr& node);

    std::string m_fileName;
    VTMLDocumentPtr m_document;
    // Bytes of a file that did not parse, written as "<name>.bak" before the first save.
    std::optional<std::string> m_unparsedOriginal;
    bool m_keepOriginal = false;
};

using ConfigPtr = std::shared_ptr<Config>;
