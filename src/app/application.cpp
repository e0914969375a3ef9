#include "app/application.h"

#include <csignal>
#include <locale>

#include "api/framework_api.h"
#include "app/crash_handler.h"
#include "app/platform/platform.h"
#include "app/thread_pool.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/config_manager.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/module_manager.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"
#include "net/connection.h"
#include "net/login_http.h"
#include "net/proxy_manager.h"

namespace {

// The only state a signal handler may touch: the poll on the logic thread does the rest.
std::atomic<bool> exitSignalReceived{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void exitSignalHandler(int signal)
{
    if (signal == SIGINT || signal == SIGTERM)
        exitSignalReceived.store(true);
}

} // namespace

Application::Application() = default;

Application::~Application() = default;

void Application::init(std::vector<std::string>& args, ApplicationContext* context)
{
    m_context.reset(context);

    // A signal that an earlier application of this process received is not this one's exit request.
    exitSignalReceived.store(false);
    std::signal(SIGTERM, exitSignalHandler);
    std::signal(SIGINT, exitSignalHandler);

    installCrashHandler();

    std::locale::global(std::locale::classic());

    const size_t bufferCount = g_threadPool ? g_threadPool->size() : 1;
    g_dispatcher.init(bufferCount);
    g_mapTextDispatcher.init(bufferCount);
    g_renderDispatcher.init(bufferCount);

    std::string options;
    for (size_t i = 1; i < args.size(); ++i)
        options.append(" ").append(args[i]);
    if (!options.empty())
        g_logger.info("Startup options: {}", options);

    m_startupOptions = options;
    m_startupArgs = args;

    if (options.find("-mobile") != std::string::npos)
        g_platform.setDevice({DeviceType::Mobile, OperatingSystem::Android});

    g_configs.setSettings(std::make_shared<Config>());
    g_configs.readConfigIni("config.ini");

    g_lua.init();
    registerFrameworkLuaFunctions();
    g_proxy.init();
}

void Application::setName(std::string_view name)
{
    m_name = name;
    updateCrashReportIdentity();
}

void Application::poll()
{
    handleExitSignal();
    g_clock.update();
    Connection::poll();
    g_dispatcher.poll();
    Connection::poll();
    g_clock.update();
}

void Application::handleExitSignal()
{
    if (!exitSignalReceived.load() || m_exitSignalHandled || m_terminated || m_stopping)
        return;
    m_exitSignalHandled = true;
    g_dispatcher.addEvent([this] { close(); });
}

void Application::exit()
{
    g_lua.callGlobalField("g_app", "onExit");
    m_stopping = true;
}

bool Application::close()
{
    // Scripts keep the application open by returning true.
    const bool vetoed = g_lua.callGlobalField<bool>("g_app", "onClose");
    if (!vetoed)
        exit();
    return vetoed;
}

void Application::restart()
{
    g_lua.callGlobalField("g_app", "onRestart");
    const std::string executable = g_resources.getExecutablePath().string();
    // The new process gets its own program path from the system: passing ours too would add one more copy
    // of it to the arguments on every restart.
    const std::vector<std::string> arguments(m_startupArgs.begin() + (m_startupArgs.empty() ? 0 : 1),
                                             m_startupArgs.end());
    if (!g_platform.spawnProcess(executable, arguments)) {
        g_logger.error("Unable to restart: failed to start '{}'", executable);
        return;
    }
    exit();
}

void Application::deinit()
{
    g_lua.callGlobalField("g_app", "onTerminate");

    // Events posted by the scripts' shutdown still run.
    poll();
    Application::poll();

    g_mapTextDispatcher.shutdown();
    g_dispatcher.shutdown();
    g_renderDispatcher.shutdown();

    // Modules hold references into the Lua state: they go before it is collected and closed.
    g_modules.unloadModules();
    g_modules.clear();

    g_lua.collectGarbage();
}

void Application::terminate()
{
    Connection::terminate();
    // The pool's work may still write files (a screenshot asked for just before the exit): it finishes
    // before the file system goes. A login stuck on a silent server must not hold the exit.
    LoginHttp::cancelPendingLogins();
    if (g_threadPool)
        g_threadPool->waitForIdle();
    g_configs.terminate();
    g_resources.terminate();
    g_lua.closeLuaState();
    g_proxy.terminate();

    g_threadPool.reset();

    m_terminated = true;

    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

std::string Application::getBuildRevision() const { return "0.000"; }

std::string Application::getBuildCompiler() const { return "GCC " __VERSION__; }

std::string Application::getBuildDate() const { return __DATE__; }

std::string Application::getBuildArch() const
{
#if defined(__x86_64__)
    return "x64";
#elif defined(__aarch64__)
    return "arm64";
#else
    return "unknown";
#endif
}

std::string Application::getOs() const { return "linux"; }
