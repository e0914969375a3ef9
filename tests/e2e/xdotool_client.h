// A fixture for driving the real client with xdotool: a private X server, a work directory holding the
// test's files and a copy of DejaVu Sans Mono, the client started in it on the software renderer, its window
// found and focused once the client printed "ready".
#pragma once

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/image.h"
#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"
#include "support/test_time.h"

class XdotoolClientTest : public ::testing::Test
{
protected:
    // Skips the test without a display to start the private server from.
    void startClient(const std::map<std::string, std::string>& files)
    {
        using namespace std::chrono_literals;
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        m_server = std::make_unique<PrivateXServer>(false);
        for (const auto& [name, content] : files)
            m_workDir.write(name, content);
        m_workDir.write("DejaVuSansMono.ttf", readFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
        m_client = std::make_unique<ChildProcess>(
            MORLIXA_BINARY, std::vector<std::string>{},
            ChildProcess::Options{m_workDir.path(), {{"DISPLAY", m_server->display()}, {"MORLIXA_RENDERER", "cpu"}}});
        ASSERT_TRUE(m_client->waitForOutput("ready\n", 30s)) << m_client->out() << m_client->err();
        const auto found =
            m_server->run("xdotool", {"search", "--sync", "--onlyvisible", "--pid", std::to_string(m_client->pid())});
        ASSERT_EQ(found.status, 0) << found.err;
        m_window = found.out.substr(0, found.out.find('\n'));
        xdotool({"windowfocus", "--sync", m_window});
    }

    // An init script around its body: before it, say(...) to print its arguments as one line at once and
    // at(pos) to write a point as "(x,y)"; after it, the window shown at 800 x 600.
    static std::string reportingInitScript(std::string_view body)
    {
        constexpr std::string_view helpers = R"lua(
local function say(...)
  local parts = {}
  for i = 1, select('#', ...) do parts[i] = tostring(select(i, ...)) end
  print(table.concat(parts, ' '))
  io.stdout:flush()
end
local function at(pos) return '(' .. pos.x .. ',' .. pos.y .. ')' end
)lua";
        constexpr std::string_view showWindow = R"lua(
g_window.show()
g_window.resize({width = 800, height = 600})
)lua";
        return std::string(helpers) + std::string(body) + std::string(showWindow);
    }

    void xdotool(std::vector<std::string> args)
    {
        const auto result = m_server->run("xdotool", args);
        ASSERT_EQ(result.status, 0) << result.err;
    }

    // Moves the pointer to a point of the client area.
    void pointTo(int x, int y) { xdotool({"mousemove", "--window", m_window, std::to_string(x), std::to_string(y)}); }

    // Waits for a line of the client's output, or of the output after its byte `from`.
    bool said(const std::string& line, size_t from = 0)
    {
        using namespace std::chrono_literals;
        return m_client->waitForOutput(line + "\n", 20s, from);
    }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The client writes screenshots on its render thread after the request: reads the PNG once it decodes
    // whole, or gives nullptr after the timeout.
    static ImagePtr waitForImage(const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + scaledTestTime(timeout);
        for (;;) {
            const std::string bytes = readFile(path);
            if (ImagePtr image = Image::loadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
                return image;
            if (std::chrono::steady_clock::now() > deadline)
                return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::unique_ptr<PrivateXServer> m_server;
    TempDir m_workDir;
    std::unique_ptr<ChildProcess> m_client;
    std::string m_window;
};
