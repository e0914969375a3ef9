// Scripts that take screenshots of the client's window, a run of the client until its script is done, and
// reading the screenshots back: the image, and the RGB of a pixel counted from the top-left.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "support/child_process.h"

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

// A finished run of the real client: what it printed, its exit status (none when its script never printed
// "done" or it did not end) and the write directory the script printed as "writedir <path>" (empty if none).
struct ClientRun
{
    std::string out;
    std::string err;
    std::optional<int> status;
    std::string writeDir;
};

// Runs the client on `workDir` under the X server `display`, with the software renderer, until its script
// prints "done" and the client ends.
inline ClientRun runClientUntilDone(const std::filesystem::path& workDir, const std::string& display)
{
    using namespace std::chrono_literals;
    ChildProcess client(MORLIXA_BINARY, {}, {workDir, {{"DISPLAY", display}, {"MORLIXA_RENDERER", "cpu"}}});
    ClientRun run;
    if (client.waitForOutput("done", 60s))
        run.status = client.wait(20s);
    run.out = client.out();
    run.err = client.err();
    std::smatch match;
    if (std::regex_search(run.out, match, std::regex("writedir ([^\n]*)")))
        run.writeDir = match[1].str();
    return run;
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
