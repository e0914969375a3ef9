// GameConfig's fonts: loading the TrueType settings and resolving the five font names through g_fonts.
#include <charconv>
#include <exception>
#include <vector>

#include "client/world/game_config.h"
#include "core/color.h"
#include "core/logger.h"
#include "graphics/bitmap_font.h"
#include "graphics/font_manager.h"

namespace {

// Every "|"-separated part, empty ones included.
std::vector<std::string> splitParts(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}

// A whole decimal integer, or nothing.
bool parseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && last == end && !text.empty();
}

// A setting "file|size[|stroke width[|stroke colour]]" is loaded as a TrueType font and replaced by the
// font's name; any other setting is left as it is.
void loadTrueTypeSetting(std::string& setting)
{
    if (setting.find('|') == std::string::npos)
        return;
    const std::vector<std::string> parts = splitParts(setting);
    if (parts.size() < 2)
        return;
    int size = 0;
    if (!parseInt(parts[1], size)) {
        g_logger.debug("Invalid TTF size in font descriptor: {}", setting);
        return;
    }
    if (size <= 0) {
        g_logger.debug("TTF size must be > 0 in font descriptor: {}", setting);
        return;
    }
    int strokeWidth = 0;
    if (parts.size() > 2 && (!parseInt(parts[2], strokeWidth) || strokeWidth < 0))
        strokeWidth = 0;
    Color strokeColor = Color::black;
    if (parts.size() > 3) {
        try {
            strokeColor = Color::fromString(parts[3]);
        } catch (const std::exception&) {
            g_logger.debug("Invalid stroke color in font descriptor: {}", setting);
            strokeColor = Color::black;
        }
    }
    const std::string name = g_fonts.loadTTF(parts[0], size, strokeWidth, strokeColor);
    if (!name.empty())
        setting = name;
}

std::string nameOf(const BitmapFontPtr& font, const std::string& setting)
{
    return font ? font->getName() : setting;
}

} // namespace

void GameConfig::loadFonts()
{
    loadTrueTypeSetting(m_creatureTextFontName);
    loadTrueTypeSetting(m_animatedTextFontName);
    loadTrueTypeSetting(m_staticTextFontName);
    loadTrueTypeSetting(m_widgetTextFontName);
    loadTrueTypeSetting(m_itemCountFontName);

    m_creatureTextFont.store(g_fonts.getFont(m_creatureTextFontName));
    m_animatedTextFont.store(g_fonts.getFont(m_animatedTextFontName));
    m_staticTextFont.store(g_fonts.getFont(m_staticTextFontName));
    m_widgetTextFont.store(g_fonts.getFont(m_widgetTextFontName));
    m_itemCountFont.store(g_fonts.getFont(m_itemCountFontName));

    if (BitmapFontPtr widgetFont = m_widgetTextFont.load())
        g_fonts.setDefaultWidgetFont(widgetFont);
}

void GameConfig::releaseFonts()
{
    m_creatureTextFont.store(nullptr);
    m_animatedTextFont.store(nullptr);
    m_staticTextFont.store(nullptr);
    m_widgetTextFont.store(nullptr);
    m_itemCountFont.store(nullptr);
}

std::string GameConfig::getCreatureNameFontName() const
{
    return nameOf(m_creatureTextFont.load(), m_creatureTextFontName);
}

std::string GameConfig::getAnimatedTextFontName() const
{
    return nameOf(m_animatedTextFont.load(), m_animatedTextFontName);
}

std::string GameConfig::getStaticTextFontName() const { return nameOf(m_staticTextFont.load(), m_staticTextFontName); }
std::string GameConfig::getWidgetTextFontName() const { return nameOf(m_widgetTextFont.load(), m_widgetTextFontName); }
