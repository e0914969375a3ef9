// What the UI benchmarks read through the resource manager: a write folder of their own under the temporary
// folder, a 16 x 16 tile image in it (see writeTilePng), and DejaVu Sans at 11 px loaded through the font
// manager, so widgets find it by its name. Made after g_graphics; its end terminates the resource manager and
// removes the folder, so it goes after the draw pools. Benchmarks only, main thread.
#pragma once

#include <filesystem>
#include <string>

#include "graphics/bitmap_font.h"

class BenchUiResources
{
public:
    // `name` names the folder; `tilePath` is where the tile image goes in the write folder.
    BenchUiResources(const std::string& name, const std::string& tilePath);
    ~BenchUiResources();
    BenchUiResources(const BenchUiResources&) = delete;
    BenchUiResources& operator=(const BenchUiResources&) = delete;

    // Null when something was missing: the constructor printed what on the standard error stream.
    const BitmapFontPtr& font() const { return m_font; }

private:
    std::filesystem::path m_folder;
    BitmapFontPtr m_font;
};
