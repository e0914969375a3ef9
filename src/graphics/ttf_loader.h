// TTFLoader: turns a TrueType or OpenType file into a BitmapFont at a pixel size, optionally with a coloured
// outline, by rendering glyphs 32..255 with FreeType into one RGBA atlas of 16 x 16 equal cells.
//
// Owns the process's FreeType library handle. init runs in Graphics::init and terminate in
// FontManager::terminate (render thread); load runs on the thread that runs Lua. The handle is not locked:
// loads never overlap each other or init/terminate. No GL call: the font's texture is made at first replay.
#pragma once

#include <memory>
#include <string>

#include "core/color.h"

class BitmapFont;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

class TTFLoader
{
public:
    static void init();
    static void terminate();
    static bool isInitialized();

    // Null on failure (logged). The size must be above 0 and the stroke not negative; a font whose atlas
    // would pass the maximum texture size, or with a glyph several times larger than its size, is refused
    // before anything is drawn.
    static BitmapFontPtr load(const std::string& file, int pixelSize, int strokeWidth = 0,
                              const Color& strokeColor = Color::black);

    // The name a load of that file with those settings gives its font: the file's base name, "_" and the
    // size, then "_s<width>_<rrggbbaa>" when stroked.
    static std::string fontName(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor);

private:
    // load without the initialisation check and the exception guard.
    static BitmapFontPtr build(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor);
};
