// The client's process entry: rebuilds the command line, finds the work directory, answers a help
// request, and drives the application's whole life on the main thread.
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/graphical_application.h"
#include "app/platform/platform.h"
#include "client/api/client.h"
#include "core/clock.h"
#include "core/exception.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/time_utils.h"
#include "lua/lua_interface.h"
#include "net/http.h"

namespace {

// The game configuration's sprite size before the client has loaded its configuration.
constexpr uint8_t DefaultSpriteSize = 32;

void printUsage(const std::string& program)
{
    std::cout << "Usage: " << program << " [options]\n"
              << "\n"
              << "General options:\n"
              << "  --help, -h, /?              Show this help message and exit\n"
              << "  --user-dir=<path>           Use <path> for configs/profiles instead of the default user dir\n"
              << "\n"
              << "DAT debugging:\n"
              << "  --dump-dat-to-json=<path|ver> Dump the specified Velna DAT file or version as JSON (requires FRAMEWORK_EDITOR build)\n"
              << "    --dump-dat-output=<path>    Write JSON to file instead of stdout\n"
              << "    --dump-dat-compact          Emit compact (single-line) JSON\n";
}

bool isHelpRequest(const std::vector<std::string>& args)
{
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h" || arg == "/?")
            return true;
    }
    return false;
}

std::string startTime()
{
    try {
        return stdext::date_time_string("%b %d %Y %H:%M:%S");
    } catch (const stdext::exception&) {
        return "unknown";
    }
}

// Only the first "--user-dir=" counts, and only when it names something.
void applyUserDirOption(const std::vector<std::string>& args)
{
    static constexpr std::string_view prefix = "--user-dir=";
    for (const auto& arg : args) {
        if (arg.starts_with(prefix)) {
            if (arg.size() > prefix.size())
                g_resources.setUserDirOverride(arg.substr(prefix.size()));
            return;
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> args(argv, argv + argc);
    g_platform.init(args);

    g_logger.info("Application started at {}", startTime());

    g_resources.init(args.empty() ? nullptr : args.front().c_str());
    applyUserDirOption(args);

    if (g_resources.launchNewerExecutable(args))
        return 0;

    if (!g_resources.discoverWorkDir("init.lua"))
        g_logger.fatal("Unable to find work directory, the application cannot be initialized.");

    if (isHelpRequest(args)) {
        printUsage(args.empty() ? std::string() : args.front());
        return 0;
    }

    // The application takes ownership of the context. The client is a static object: its pointer never
    // deletes it.
    const std::shared_ptr<ApplicationDrawEvents> drawEvents(&g_client, [](ApplicationDrawEvents*) {});
    auto* context = new GraphicalApplicationContext(DefaultSpriteSize, drawEvents);
    g_app.init(args, context);
    Client::init();
    g_http.init();

    // Delays that init.lua schedules count from now, not from the start of the process.
    g_clock.update();
    if (!g_lua.safeRunScript("init.lua"))
        g_logger.fatal("Unable to run script init.lua!");

    const auto terminate = [] {
        g_app.deinit();
        Client::terminate();
        g_app.terminate();
        g_http.terminate();
    };
    g_app.setTerminationSteps(terminate);

    int status = 0;
    try {
        g_app.run();
    } catch (const std::exception& e) {
        g_logger.error("The application stopped on an error: {}", e.what());
        status = 1;
    }

    terminate();
    return status;
}
