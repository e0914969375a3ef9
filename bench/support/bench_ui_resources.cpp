/*
 * Sets up and tears down the UI benchmarks' resources. The constructor makes the folder, starts
 * g_resources writing into it, writes the tile, adds the DejaVu folder and loads the 11 px font;
 * any failure returns early with m_font still null. The destructor drops the font before
 * terminating the manager, then deletes the folder.
 */
#include "support/bench_ui_resources.h"

#include <cstdio>

#include <unistd.h>

#include "core/resource_manager.h"
#include "graphics/font_manager.h"
#include "support/bench_graphics.h"

namespace {

const char* const FontFolder = "/usr/share/fonts/truetype/dejavu";
const char* const FontName = "DejaVuSans.ttf";

} // namespace

BenchUiResources::BenchUiResources(const std::string& name, const std::string& tilePath)
    : m_folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid())))
{
    std::filesystem::create_directories(m_folder);
    g_resources.init(nullptr);
    if (!g_resources.setWriteDir(m_folder.string(), true)) {
        std::fprintf(stderr, "cannot write into %s\n", m_folder.c_str());
        return;
    }
    writeTilePng(tilePath);
    if (!g_resources.addSearchPath(FontFolder, true)) {
        std::fprintf(stderr, "no %s (fonts-dejavu-core)\n", FontFolder);
        return;
    }
    m_font = g_fonts.getFont(g_fonts.loadTTF(FontName, 11));
    if (!m_font)
        std::fprintf(stderr, "%s at 11 px did not load\n", FontName);
}

BenchUiResources::~BenchUiResources()
{
    m_font.reset();
    g_resources.terminate();
    std::filesystem::remove_all(m_folder);
}
