// GameConfig's fonts: loading the TrueType settings and resolving the five font names through g_fonts.
#include <charconv>
#include <exception>
#include <optional>
#include <vector>

#include "client/world/game_config.h"
#include "core/color.h"
#include "core/logger.h"
#include "graphics/bitmap_font.h"
#include "graphics/font_manager.h"
#include "graphics/ttf_loader.h"

namespace {

// Every "|"-separated part, empty ones included.
std::vector<std::string> splitParts(const std::string& text)
{
    // Always yields at least one part. "a||b" gives "a", "", "b"; text with no bar gives the whole
    // string; "" gives a single empty part.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        // For the last part, bar is npos and substr takes the rest of the text.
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
    // Requiring last == end rejects trailing characters, so "12px" fails. from_chars also fails on
    // a leading '+', whitespace and out-of-range values.
    return error == std::errc() && last == end && !text.empty();
}

// The TrueType font a setting "file|size[|stroke width[|stroke colour]]" asks for; nothing for any other
// setting, which stays as it is.
std::optional<TTFLoader::Request> trueTypeRequest(const std::string& setting)
{
    // Text without a bar is a plain font name and is left for g_fonts.getFont to look up.
    if (setting.find('|') == std::string::npos)
        return std::nullopt;
    const std::vector<std::string> parts = splitParts(setting);
    if (parts.size() < 2)
        return std::nullopt;
    int size = 0;
    if (!parseInt(parts[1], size)) {
        g_logger.debug("Invalid TTF size in font descriptor: {}", setting);
        return std::nullopt;
    }
    // For example, "f.ttf|0" yields nothing. The setting keeps its descriptor text, which is then
    // looked up as a name.
    if (size <= 0) {
        g_logger.debug("TTF size must be > 0 in font descriptor: {}", setting);
        return std::nullopt;
    }
    int strokeWidth = 0;
    // Unlike the size, a bad or negative stroke width falls back to 0 silently, so "f.ttf|12|-1"
    // loads with no stroke.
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
    // Parts after the fourth are ignored.
    return TTFLoader::Request{parts[0], size, strokeWidth, strokeColor};
}

// The TrueType settings are loaded (side by side) and replaced by their fonts' names.
void loadTrueTypeSettings(const std::vector<std::string*>& settings)
{
    // requests and requested stay index-aligned so each returned name can be written back to the
    // setting it came from.
    std::vector<TTFLoader::Request> requests;
    std::vector<std::string*> requested;
    for (std::string* setting : settings) {
        if (std::optional<TTFLoader::Request> request = trueTypeRequest(*setting)) {
            requests.push_back(std::move(*request));
            requested.push_back(setting);
        }
    }
    const std::vector<std::string> names = g_fonts.loadTTFs(requests);
    // names[i] goes to requested[i], so the results are read in request order. An empty name
    // leaves that setting as its descriptor.
    for (size_t i = 0; i < names.size(); ++i) {
        if (!names[i].empty())
            *requested[i] = names[i];
    }
}

std::string nameOf(const BitmapFontPtr& font, const std::string& setting)
{
    // Before loadFonts has run, or when getFont found nothing, this returns the stored setting
    // text.
    return font ? font->getName() : setting;
}

} // namespace

void GameConfig::loadFonts()
{
    // Must come before the getFont calls so that they look up the loaded TrueType fonts' names
    // rather than the descriptor strings.
    loadTrueTypeSettings({&m_creatureTextFontName, &m_animatedTextFontName, &m_staticTextFontName,
                          &m_widgetTextFontName, &m_itemCountFontName});

    // Each store is published separately, so a concurrent reader may briefly see some fonts new
    // and others old.
    m_creatureTextFont.store(g_fonts.getFont(m_creatureTextFontName));
    m_animatedTextFont.store(g_fonts.getFont(m_animatedTextFontName));
    m_staticTextFont.store(g_fonts.getFont(m_staticTextFontName));
    m_widgetTextFont.store(g_fonts.getFont(m_widgetTextFontName));
    m_itemCountFont.store(g_fonts.getFont(m_itemCountFontName));

    // The default widget font is changed only when the widget name resolved to a font.
    if (BitmapFontPtr widgetFont = m_widgetTextFont.load())
        g_fonts.setDefaultWidgetFont(widgetFont);
}

void GameConfig::releaseFonts()
{
    // Afterwards the name getters fall back to the setting strings.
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
