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

} // namespace

Config::Config() : m_document(VTMLDocument::create())
{
}

const VTMLDocumentPtr& Config::document()
{
    if (!m_document)
        m_document = VTMLDocument::create();
    return m_document;
}

bool Config::load(const std::string& file)
{
    m_fileName = file;
    if (!g_resources.fileExists(file))
        return false;

    try {
        m_document = VTMLDocument::parse(file, {});
        m_keepOriginal = false;
        m_unparsedOriginal.reset();
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Unable to parse configuration file '{}': ", e.what());
    }

    // The next save would write over the only copy of what the user had.
    m_keepOriginal = true;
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
    return m_document && m_document->findChild(key) != nullptr;
}

std::string Config::getValue(const std::string& key) const
{
    const VTMLNodePtr node = getNode(key);
    return node ? node->valueAs<std::string>() : std::string();
}

bool Config::acceptsKey(const std::string& key) const
{
    if (keyReadsBack(key))
        return true;
    g_logger.error("Unable to set '{}' in configuration file '{}': a settings file cannot hold that key", key,
                   m_fileName);
    return false;
}

void Config::setValue(const std::string& key, const std::string& value)
{
    if (value.empty()) {
        remove(key);
        return;
    }
    if (!acceptsKey(key))
        return;
    document()->addChild(VTMLNode::create(key, value));
}

std::vector<std::string> Config::getList(const std::string& key) const
{
    std::vector<std::string> list;
    if (const VTMLNodePtr node = getNode(key)) {
        for (const VTMLNodePtr& child : node->children())
            list.push_back(child->valueAs<std::string>());
    }
    return list;
}

void Config::setList(const std::string& key, const std::vector<std::string>& list)
{
    remove(key);
    if (list.empty() || !acceptsKey(key))
        return;
    const VTMLNodePtr node = VTMLNode::create(key, true);
    for (const std::string& item : list)
        node->appendValue(item);
    document()->addChild(node);
}

void Config::remove(const std::string& key)
{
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
    VTMLNodePtr copy = node->clone();
    copy->setTag(key);
    copy->setUnique(true);
    return copy;
}

void Config::setNode(const std::string& key, const VTMLNodePtr& node)
{
    remove(key);
    if (node && acceptsKey(key))
        document()->addChild(copyAs(key, node));
}

void Config::mergeNode(const std::string& key, const VTMLNodePtr& node)
{
    if (node && acceptsKey(key))
        document()->addChild(copyAs(key, node));
}

VTMLNodePtr Config::getOrCreateNode(const std::string& key, const VTMLNodePtr& defaultNode)
{
    if (VTMLNodePtr node = getNode(key))
        return node;
    if (!defaultNode)
        return nullptr;
    if (!acceptsKey(key))
        return defaultNode;
    setNode(key, defaultNode);
    if (!m_fileName.empty())
        (void)save();
    return defaultNode;
}
