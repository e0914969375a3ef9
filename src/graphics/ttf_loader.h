// TTFLoader: turns a TrueType or OpenType file into a BitmapFont at a pixel size, optionally with a coloured
// outline, by rendering glyphs 32..255 with FreeType into one RGBA atlas of 16 x 16 equal cells.
//
// Owns the process's FreeType library handle. init runs in Graphics::init and terminate in
// FontManager::terminate (render thread); load and loadAll run on the thread that runs Lua. The handle is not
// locked: loads never overlap each other or init/terminate (loadAll's other threads use libraries of their
// own). No GL call: the font's texture is made at first replay.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/color.h"

class BitmapFont;
struct FT_LibraryRec_;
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

    struct Request
    {
        std::string file;
        int pixelSize = 0;
        int strokeWidth = 0;
        Color strokeColor = Color::black;
    };
    // load for each request, the fonts in the requests' order (null where a load fails, logged). The files
    // are read on the calling thread; the glyphs are drawn on it and on the thread pool's free workers, each
    // font with a FreeType library of its own.
    static std::vector<BitmapFontPtr> loadAll(const std::vector<Request>& requests);

    // The name a load of that file with those settings gives its font: the file's base name, "_" and the
    // size, then "_s<width>_<rrggbbaa>" when stroked.
    static std::string fontName(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor);

private:
    // A request's file read and its limits known.
    struct Source;
    // Files already read, by path, shared by the sources of one batch: its fonts are mostly one file in
    // several sizes.
    using ReadFiles = std::map<std::string, std::shared_ptr<const std::string>>;
    // The file's bytes and the limits of one load, read on the thread that runs Lua (or taken from `files`,
    // which keeps what is read): names without a leading "/" resolve against the calling script's folder.
    // Nothing (logged) when the sizes are refused or the file cannot be found or is empty.
    static std::optional<Source> read(const Request& request, ReadFiles& files);
    // load without the initialisation check and the exception guard.
    static BitmapFontPtr build(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor);
    // The font drawn from a read file with that FreeType library, on any thread: a library is not used by
    // two threads at once.
    static BitmapFontPtr render(FT_LibraryRec_* library, const Source& source);
};
