// FontManager (`g_fonts`): the registry of every loaded font. Imports font descriptors (".vtfont" VTML files
// describing a bitmap font) and TrueType/OpenType files, finds fonts by name with a fallback to the default
// font, and keeps the font new widgets start with. Its terminate also ends FreeType's life.
//
// Every operation runs on the thread that runs Lua (the logic loop, or the main thread during start-up and
// shutdown), except terminate, which Graphics::terminate runs on the render thread once Lua is gone. No lock:
// fonts handed out are read-only and may be used on any thread.
#pragma once

#include <string>
#include <vector>

#include "core/color.h"
#include "graphics/bitmap_font.h"
#include "graphics/ttf_loader.h"

class FontManager
{
public:
    // importFontWithSize with size 12.
    bool importFont(const std::string& file) { return importFontWithSize(file, 12); }
    // True when a font was added. The size is used for TrueType files only.
    bool importFontWithSize(const std::string& file, int size);
    // The new font's name (it encodes size and stroke); empty on failure.
    std::string loadTTF(const std::string& file, int size, int strokeWidth = 0,
                        const Color& strokeColor = Color::black);
    // loadTTF for each request, in order, with the glyphs of the fonts drawn side by side; the new fonts'
    // names (empty where one failed).
    std::vector<std::string> loadTTFs(const std::vector<TTFLoader::Request>& requests);

    // The font of that name, else the default font (logged; null when no font was ever imported).
    BitmapFontPtr getFont(const std::string& name) const;
    bool fontExists(const std::string& name) const;

    void clearFonts();
    // clearFonts, then FreeType stops.
    void terminate();

    const BitmapFontPtr& getDefaultFont() const { return m_defaultFont; }
    const BitmapFontPtr& getDefaultWidgetFont() const { return m_defaultWidgetFont; }
    void setDefaultWidgetFont(const BitmapFontPtr& font) { m_defaultWidgetFont = font; }

private:
    BitmapFontPtr findFont(const std::string& name) const;
    // A font of the same name leaves the list; the new one goes at its end.
    void replaceFont(const BitmapFontPtr& font);
    // A loaded TrueType font joins the list (and becomes the default font when there is none); its name, or
    // empty (logged) for no font.
    std::string addTTF(const BitmapFontPtr& font, const std::string& file);

    std::vector<BitmapFontPtr> m_fonts;
    BitmapFontPtr m_defaultFont;
    BitmapFontPtr m_defaultWidgetFont;
};

extern FontManager g_fonts;
