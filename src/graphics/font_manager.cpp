/*
 * Imports fonts into a list keyed by name and serves lookups over it. A descriptor file is parsed
 * and its bitmap font loaded, while a TrueType or OpenType file goes through TTFLoader. Every
 * addition passes through replaceFont, so a newer font of a name drops the older one. Lookups by
 * name fall back to the default font, and the first font added becomes that default.
 */
#include "graphics/font_manager.h"

#include <algorithm>

#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/vtml_document.h"
#include "graphics/ttf_loader.h"

FontManager g_fonts;

namespace {

// Matches anywhere in the name, so "a.ttf.vtfont" contains ".vtfont" and takes the descriptor
// route.
bool isTrueTypeFile(const std::string& file)
{
    return (file.find(".ttf") != std::string::npos || file.find(".otf") != std::string::npos) &&
           file.find(".vtfont") == std::string::npos;
}

} // namespace

bool FontManager::importFontWithSize(const std::string& file, int size)
{
    // Success here means loadTTF gave a non-empty name; no stroke is asked for.
    if (isTrueTypeFile(file))
        return !loadTTF(file, size, 0, Color::black).empty();

    const std::string path = ResourceManager::guessFilePath(file, "vtfont");
    // A missing child, a parse error or a failed load lands in the catch, before replaceFont, so
    // the list is unchanged.
    try {
        const VTMLDocumentPtr document = VTMLDocument::parse(path);
        const VTMLNodePtr fontNode = document->requireChild("Font");
        const std::string name = fontNode->requireChild("name")->valueAs<std::string>();
        // Loaded before it replaces anything, so a failed re-import keeps the working font.
        auto font = std::make_shared<BitmapFont>(name);
        font->load(*fontNode);
        replaceFont(font);
        // The first import becomes the default font, and the second becomes the widget default
        // because there is none yet. A third without flags becomes neither, and a font made the
        // default here is never also made the widget default.
        if (!m_defaultFont || fontNode->childValueOr<bool>("default", false))
            m_defaultFont = font;
        else if (!m_defaultWidgetFont || fontNode->childValueOr<bool>("widget-default", false))
            m_defaultWidgetFont = font;
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Unable to load font from file '{}': {}", path, e.what());
        return false;
    }
}

std::string FontManager::loadTTF(const std::string& file, int size, int strokeWidth, const Color& strokeColor)
{
    try {
        return addTTF(TTFLoader::load(file, size, strokeWidth, strokeColor), file);
    } catch (const std::exception& e) {
        g_logger.error("Unable to load TTF font from file '{}': {}", file, e.what());
        return {};
    }
}

std::vector<std::string> FontManager::loadTTFs(const std::vector<TTFLoader::Request>& requests)
{
    // Each font is paired with the request at its index, only for the file named in a failure's
    // log.
    const std::vector<BitmapFontPtr> fonts = TTFLoader::loadAll(requests);
    std::vector<std::string> names;
    names.reserve(fonts.size());
    for (size_t i = 0; i < fonts.size(); ++i)
        names.push_back(addTTF(fonts[i], requests[i].file));
    return names;
}

std::string FontManager::addTTF(const BitmapFontPtr& font, const std::string& file)
{
    // A null font leaves the list and the defaults as they were.
    if (!font) {
        g_logger.error("Failed to load TTF font: {}", file);
        return {};
    }
    replaceFont(font);
    if (!m_defaultFont)
        m_defaultFont = font;
    return font->getName();
}

BitmapFontPtr FontManager::findFont(const std::string& name) const
{
    // Linear search; replaceFont keeps names unique, so at most one font matches.
    const auto it = std::find_if(m_fonts.begin(), m_fonts.end(),
                                 [&](const BitmapFontPtr& font) { return font->getName() == name; });
    return it != m_fonts.end() ? *it : nullptr;
}

void FontManager::replaceFont(const BitmapFontPtr& font)
{
    std::erase_if(m_fonts, [&](const BitmapFontPtr& old) { return old->getName() == font->getName(); });
    m_fonts.push_back(font);
}

BitmapFontPtr FontManager::getFont(const std::string& name) const
{
    // An unknown name is logged and answered with the default font, which is null after
    // clearFonts.
    if (BitmapFontPtr font = findFont(name))
        return font;
    g_logger.error("Font '{}' not found", name);
    return m_defaultFont;
}

bool FontManager::fontExists(const std::string& name) const { return findFont(name) != nullptr; }

void FontManager::clearFonts()
{
    // Defaults go too, so nothing keeps a font of the old list reachable through this manager.
    m_fonts.clear();
    m_defaultFont.reset();
    m_defaultWidgetFont.reset();
}

void FontManager::terminate()
{
    clearFonts();
    // After the fonts are cleared, so no font of this list is left when FreeType stops.
    TTFLoader::terminate();
}
