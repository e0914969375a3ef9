/*
 * Owns the list of discovered modules and drives them as a whole. Discovery scans each top-level
 * resource folder for ".vtmod" descriptors, auto-load runs modules by priority, and reload unloads
 * reloadable modules over several passes before loading them back. Live reload polls the modules'
 * file times on the thread pool. Module::load and unload reorder m_modules through moveToFront and
 * moveToBack, so the list follows load order. The dispatcher's cycle event, worker checks and
 * posted reloads share one AutoReload state: busy allows one check at a time, and stopped mutes
 * reloads after clear().
 */
#include "core/module_manager.h"

#include <algorithm>
#include <vector>

#include "app/graphical_application.h"
#include "app/platform/platform_window.h"
#include "app/thread_pool.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/vtml_document.h"

ModuleManager g_modules;

namespace {

// With at most one check in flight, a slow scan makes later cycles skip rather than queue.
constexpr int AutoReloadCheckPeriodMs = 500;
// Each pass can free modules whose dependents an earlier pass unloaded.
constexpr int ReloadPasses = 10;

} // namespace

struct ModuleManager::AutoReload
{
    struct WatchedFile
    {
        std::string path;
        int64_t time;
    };
    struct WatchedModule
    {
        ModulePtr module;
        std::vector<WatchedFile> files;
    };

    // Fixed once watching starts; only the check (one at a time, guarded by `busy`) updates the times.
    std::vector<WatchedModule> watched;
    std::atomic<bool> busy{false};
    std::atomic<bool> stopped{false};

    // Worker pool: posts the reload of the first module with a newer file, at most one per check.
    static void check(const std::shared_ptr<AutoReload>& state)
    {
        for (WatchedModule& entry : state->watched) {
            for (WatchedFile& file : entry.files) {
                const int64_t time = g_resources.getFileTime(file.path);
                if (time <= file.time)
                    continue;
                // The new time is recorded before posting, so the same change is not posted again.
                file.time = time;
                g_dispatcher.addEvent([state, module = entry.module] {
                    // Set by clear(); a reload posted before it is dropped.
                    if (state->stopped)
                        return;
                    g_logger.info("Reloading " + module->getName());
                    module->unload();
                    (void)module->load();
                });
                // busy must be cleared on both exits, or no later check would ever start.
                state->busy = false;
                // Only one module is reloaded per check; other changed modules are caught by later
                // checks, about 500 ms apart.
                return;
            }
        }
        state->busy = false;
    }
};

void ModuleManager::discoverModules()
{
    // Only the auto-load table is rebuilt. Known modules stay in m_modules and are found again by
    // name.
    m_autoLoadModules.clear();
    for (const std::string& entry : g_resources.listDirectoryFiles("/", false, false, false)) {
        for (const std::string& file : g_resources.listDirectoryFiles("/" + entry, false, false, false)) {
            if (!ResourceManager::isFileType(file, "vtmod"))
                continue;
            const ModulePtr module = discoverModule("/" + entry + "/" + file);
            if (module && module->isAutoLoad())
                m_autoLoadModules.emplace(module->getAutoLoadPriority(), module);
        }
    }
}

ModulePtr ModuleManager::discoverModule(const std::string& moduleFile)
{
    ModulePtr module;
    try {
        const VTMLDocumentPtr document = VTMLDocument::parse(moduleFile, {});
        const VTMLNodePtr moduleNode = document->requireChild("Module");
        const std::string name = moduleNode->requireChild("name")->valueAs<std::string>();

        // A second descriptor with a known name updates that same module.
        module = getModule(name);
        const bool isNew = !module;
        if (isNew)
            module = std::make_shared<Module>(name);
        module->discover(moduleNode);
        // A new module is added only after discover succeeds.
        if (isNew)
            m_modules.push_back(module);
    } catch (const std::exception& e) {
        // A module whose keys failed half-way comes back as read so far; a new one stays unknown.
        g_logger.error("Unable to discover module from file '{}': {}", moduleFile, e.what());
    }
    return module;
}

void ModuleManager::autoLoadModules(int maxPriority)
{
    // A copy: a module's scripts may rediscover, which rebuilds the table.
    const std::vector<std::pair<int, ModulePtr>> ordered(m_autoLoadModules.begin(), m_autoLoadModules.end());
    // Load failures are logged inside Module::load and do not stop the later modules.
    for (const auto& [priority, module] : ordered) {
        if (priority > maxPriority)
            break;
        (void)module->load();
    }
}

void ModuleManager::ensureModuleLoaded(const std::string& moduleName)
{
    const ModulePtr module = getModule(moduleName);
    // A fatal message ends the process, so a missing or failing module stops start-up here.
    if (!module || !module->load())
        g_logger.fatal("Unable to load '{}' module", moduleName);
}

void ModuleManager::unloadModules()
{
    // A copy, because each unload moves its module to the back of m_modules.
    const std::deque<ModulePtr> modules = m_modules;
    for (const ModulePtr& module : modules)
        module->unload();
}

void ModuleManager::reloadModules()
{
    // push_front reverses the unload order. With [A, B] where A depends on B: A unloads first,
    // which lets B unload in the same pass. toLoad becomes [B, A], so B loads before A.
    std::deque<ModulePtr> toLoad;
    for (int pass = 0; pass < ReloadPasses; ++pass) {
        const std::deque<ModulePtr> modules = m_modules;
        for (const ModulePtr& module : modules) {
            if (module->isLoaded() && module->canReload()) {
                module->unload();
                toLoad.push_front(module);
            }
        }
    }
    for (const ModulePtr& module : toLoad)
        (void)module->load();
}

void ModuleManager::clear()
{
    m_modules.clear();
    m_autoLoadModules.clear();
    if (m_autoReloadEvent) {
        // Cancelling the cycle event stops new checks from starting.
        m_autoReloadEvent->cancel();
        m_autoReloadEvent = nullptr;
    }
    if (m_autoReload) {
        // A check still running keeps the state alive; its reload, if any, is dropped.
        m_autoReload->stopped = true;
        m_autoReload = nullptr;
    }
    m_autoReloadEnabled = false;
}

ModulePtr ModuleManager::getModule(const std::string& moduleName) const
{
    for (const ModulePtr& module : m_modules) {
        if (module->getName() == moduleName)
            return module;
    }
    return nullptr;
}

void ModuleManager::moveToFront(const ModulePtr& module)
{
    // Every equal pointer is erased first, so the module appears once.
    std::erase(m_modules, module);
    m_modules.push_front(module);
}

void ModuleManager::moveToBack(const ModulePtr& module)
{
    std::erase(m_modules, module);
    m_modules.push_back(module);
}

void ModuleManager::enableAutoReload()
{
    if (m_autoReloadEnabled)
        return;

    g_window.setTitle(g_app.getName() + " (LIVE RELOAD ENABLED)");
    m_autoReloadEnabled = true;

    auto autoReload = std::make_shared<AutoReload>();
    for (const ModulePtr& module : m_modules) {
        if (!module->isReloadble())
            continue;
        AutoReload::WatchedModule entry{module, {}};
        // Files are listed from the folder named like the module. A module kept elsewhere finds no
        // files and is skipped with a warning.
        for (const std::string& file : g_resources.listDirectoryFiles("/" + module->getName(), true, false, true)) {
            const int64_t time = g_resources.getFileTime(file);
            // A file whose time is not positive is not watched.
            if (time > 0)
                entry.files.push_back({file, time});
        }
        if (entry.files.empty()) {
            g_logger.warning("ERROR: unable to find any file for module(" + module->getName() + ")");
            continue;
        }
        autoReload->watched.push_back(std::move(entry));
    }
    m_autoReload = autoReload;

    m_autoReloadEvent = g_dispatcher.cycleEvent([autoReload] {
        // If the previous check is still running, this cycle is skipped.
        if (autoReload->busy.exchange(true))
            return;
        // Without a pool busy is reset, so a later cycle can try again.
        if (!g_threadPool) {
            autoReload->busy = false;
            return;
        }
        // The captured shared_ptr keeps the state alive on the worker even after clear().
        g_threadPool->detach([autoReload] { AutoReload::check(autoReload); });
    }, AutoReloadCheckPeriodMs);
}
