// Scripts that take screenshots of the client's window, and reading them back: the image, and the RGB of a
// pixel counted from the top-left.
#pragma once

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/image.h"

// A script that runs `body` once the window shows an empty 800 x 600 root widget (`root`), with the work
// directory as write directory, printed as "writedir <path>".
inline std::string onAnEmptyWindow(const std::string& body)
{
    return R"(
local dir = g_resources.getWorkDir()
if dir:sub(-1) ~= '/' then dir = dir .. '/' end
g_resources.setWriteDir(dir, false)
print('writedir ' .. g_resources.getWriteDir())
io.stdout:flush()
local root = g_ui.getRootWidget()
g_window.show()
g_window.resize({width = 800, height = 600})
local started = false
g_dispatcher.cycleEvent(function()
  local size = root:getSize()
  if started or size.width ~= 800 or size.height ~= 600 then return end
  started = true
)" + body + "end, 20)\n";
}

inline ImagePtr loadScreenshot(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return Image::loadFromMemory(bytes.data(), bytes.size());
}

inline std::array<int, 3> rgbAt(const Image& image, int x, int y)
{
    const auto& pixels = image.getPixels();
    const size_t at = (static_cast<size_t>(y) * image.getWidth() + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}
