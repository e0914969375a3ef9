/*
 * Implements one settings file: a VTML document loaded from and saved to a single named file,
 * whose top-level children are the keys. Every write path (setValue, setList, setNode, mergeNode,
 * getOrCreateNode) goes through store. store first writes the key and reads it back, then checks
 * each value and nested entry, so nothing is added that the file could not give back. load and
 * save share m_keepOriginal and m_unparsedOriginal: a failed parse fills them, and the next save
 * writes the kept bytes to "<name>.bak" before overwriting the file. Const readers treat a null
 * document as empty; writers go through document(), which recreates it.
 */
#include "core/config.h"

#include <sstream>

#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/vtml_emitter.h"

namespace {

// Whether the key, written to a settings file and read again, is the same key. Keys such as "window:size"
// (cut at the colon), "-x" (a list item), "#x" (a comment) or " x" (bad indentation) are not.
bool keyReadsBack(const std::string& key)
{
    // The value "1" stays fixed so that only the key can make the read-back differ; the trailing
    // newline ends the emitted line as it would end in a file.
    const VTMLNodePtr probe = VTMLNode::create(key, std::string("1"));
    std::istringstream text(VTMLEmitter::emitNode(*probe, 0) + "\n");
    try {
        const VTMLDocumentPtr read = VTMLDocument::parse(text, "settings key");
        const VTMLNodeList& children = read->allChildren();
        return children.size() == 1 && children.front()->tag() == key && children.front()->value() == "1";
    } catch (const std::exception&) {
        return false;
    }
}

// The first part of the entry's subtree that the file would not give back as it is: the name of an entry
// that would read back as another, or a value that would change; empty when the whole subtree reads back.
std::string subtreeProblem(const VTMLNode& entry)
{
    // Walks the subtree depth-first, checking each child's name, then its value, then its own
    // children, and stops at the first problem found.
    for (const VTMLNodePtr& child : entry.allChildren()) {
        const std::string tag = child->tag();
        // An empty tag is a list item, as setList appends them; it has no name to check, only a
        // value.
        if (!tag.empty() && !keyReadsBack(tag))
            return fmt::format("a settings file cannot hold the name '{}' of an entry in it", tag);
        if (const std::string problem = VTMLEmitter::valueProblem(*child); !problem.empty()) {
            if (tag.empty())
                return fmt::format("a settings file cannot hold the value of a list item in it: {}", problem);
            return fmt::format("a settings file cannot hold the value of its entry '{}': {}", tag, problem);
        }
        // A problem found in a deeper entry is returned unchanged, so the caller gets the first
        // failing entry in document order.
        if (std::string problem = subtreeProblem(*child); !problem.empty())
            return problem;
    }
    return {};
}

} // namespace

Config::Config() : m_document(VTMLDocument::create())
{
}

const VTMLDocumentPtr& Config::document()
{
    // unload leaves m_document null; writers come through here, so a set or clear after an unload
    // starts from an empty document.
    if (!m_document)
        m_document = VTMLDocument::create();
    return m_document;
}

bool Config::load(const std::string& file)
{
    // The name is recorded before the existence check, so even a missing file leaves the Config a
    // name that a later save will create.
    m_fileName = file;
    if (!g_resources.fileExists(file))
        return false;

    try {
        // On success the previous document is replaced, and any original kept from an earlier
        // failed load is dropped, since the file now parses.
        m_document = VTMLDocument::parse(file, {});
        m_keepOriginal = false;
        m_unparsedOriginal.reset();
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Unable to parse configuration file '{}': ", e.what());
    }

    // The next save would write over the only copy of what the user had.
    m_keepOriginal = true;
    // If the bytes cannot be read, m_unparsedOriginal stays empty while m_keepOriginal is true, so
    // every save fails until a load succeeds and the unparsable file is never overwritten without
    // a backup.
    try {
        m_unparsedOriginal = g_resources.readFileContents(file);
    } catch (const std::exception& e) {
        m_unparsedOriginal.reset();
        g_logger.error("Unable to read configuration file '{}': {}", file, e.what());
    }
    return false;
}

bool Config::unload()
{
    // Returns false for a Config never loaded or already unloaded; either condition alone counts
    // as nothing to drop.
    if (m_fileName.empty() || !m_document)
        return false;
    m_document = nullptr;
    m_fileName.clear();
    m_keepOriginal = false;
    m_unparsedOriginal.reset();
    return true;
}

bool Config::save()
{
    if (m_fileName.empty())
        return false;

    // The flags are cleared only after the backup is written; if the main write below then fails,
    // the backup already exists and a later save writes only the document.
    if (m_keepOriginal) {
        const std::string backup = m_fileName + ".bak";
        if (!m_unparsedOriginal || !g_resources.writeFileContents(backup, *m_unparsedOriginal)) {
            g_logger.error("Unable to save configuration file '{}': its unparsable original could not be kept as '{}'",
                           m_fileName, backup);
            return false;
        }
        g_logger.warning("Configuration file '{}' did not parse; its original is kept as '{}'", m_fileName, backup);
        m_keepOriginal = false;
        m_unparsedOriginal.reset();
    }

    if (!document()->save(m_fileName)) {
        g_logger.error("Unable to save configuration file '{}'", m_fileName);
        return false;
    }
    return true;
}

void Config::clear()
{
    document()->clear();
}

bool Config::exists(const std::string& key) const
{
    // Const readers cannot call document(), so a missing document is checked here and answers
    // false.
    return m_document && m_document->findChild(key) != nullptr;
}

std::string Config::getValue(const std::string& key) const
{
    const VTMLNodePtr node = getNode(key);
    return node ? node->valueAs<std::string>() : std::string();
}

bool Config::store(const VTMLNodePtr& entry, Placement placement)
{
    const std::string key = entry->tag();
    std::string problem;
    // The key is checked first, then the entry's own value, then every nested entry. On refusal
    // nothing is removed or added, so a refused AfterRemoving store leaves the old value in place.
    if (!keyReadsBack(key))
        problem = "a settings file cannot hold that key";
    else if (const std::string valueProblem = VTMLEmitter::valueProblem(*entry); !valueProblem.empty())
        problem = "a settings file cannot hold that value: " + valueProblem;
    else
        problem = subtreeProblem(*entry);
    if (!problem.empty()) {
        g_logger.error("Unable to set '{}' in configuration file '{}': {}", key, m_fileName, problem);
        return false;
    }

    // AfterRemoving deletes the old node before adding, so the new one lands at the end and
    // nothing of the old survives; ByUniqueRule leaves replacing or merging to addChild.
    if (placement == Placement::AfterRemoving)
        remove(key);
    document()->addChild(entry);
    return true;
}

void Config::setValue(const std::string& key, const std::string& value)
{
    // An empty string is never stored, so a missing key and a cleared one both read back as empty
    // through getValue.
    if (value.empty()) {
        remove(key);
        return;
    }
    (void)store(VTMLNode::create(key, value), Placement::ByUniqueRule);
}

std::vector<std::string> Config::getList(const std::string& key) const
{
    std::vector<std::string> list;
    // Each direct child's text becomes one item, in stored order; a key with a plain value and no
    // children gives an empty list.
    if (const VTMLNodePtr node = getNode(key)) {
        for (const VTMLNodePtr& child : node->children())
            list.push_back(child->valueAs<std::string>());
    }
    return list;
}

void Config::setList(const std::string& key, const std::vector<std::string>& list)
{
    if (list.empty()) {
        remove(key);
        return;
    }
    // Each item is appended as a value child; AfterRemoving makes a shorter list fully replace a
    // longer one instead of being merged into it.
    const VTMLNodePtr node = VTMLNode::create(key, true);
    for (const std::string& item : list)
        node->appendValue(item);
    (void)store(node, Placement::AfterRemoving);
}

void Config::remove(const std::string& key)
{
    // getNode answers null when there is no document, so removing from an unloaded Config does
    // nothing.
    if (const VTMLNodePtr node = getNode(key))
        m_document->removeChild(node);
}

VTMLNodePtr Config::getNode(const std::string& key) const
{
    return m_document ? m_document->findChild(key) : nullptr;
}

int Config::getNodeSize(const std::string& key) const
{
    const VTMLNodePtr node = getNode(key);
    return node ? static_cast<int>(node->allChildren().size()) : 0;
}

VTMLNodePtr Config::copyAs(const std::string& key, const VTMLNodePtr& node)
{
    // setTag and setUnique act on the node returned by clone(), not on the node the caller passed.
    VTMLNodePtr copy = node->clone();
    copy->setTag(key);
    // Marked unique so that, under ByUniqueRule, addChild takes it as the one entry for its key
    // and replaces or merges into an existing node rather than adding a second one.
    copy->setUnique(true);
    return copy;
}

void Config::setNode(const std::string& key, const VTMLNodePtr& node)
{
    if (!node) {
        remove(key);
        return;
    }
    (void)store(copyAs(key, node), Placement::AfterRemoving);
}

void Config::mergeNode(const std::string& key, const VTMLNodePtr& node)
{
    // A null node does nothing here, unlike setNode, where null removes the key.
    if (node)
        (void)store(copyAs(key, node), Placement::ByUniqueRule);
}

VTMLNodePtr Config::getOrCreateNode(const std::string& key, const VTMLNodePtr& defaultNode)
{
    if (VTMLNodePtr node = getNode(key))
        return node;
    if (!defaultNode)
        return nullptr;
    // Saves only when the store succeeded and the Config has a file name; a refused default is not
    // stored, yet the default itself is still returned.
    if (store(copyAs(key, defaultNode), Placement::AfterRemoving) && !m_fileName.empty())
        (void)save();
    return defaultNode;
}
