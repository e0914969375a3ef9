// The module manager (`g_modules`): finds "vtmod" descriptors one directory below the root of the virtual
// file system, keeps every known module (loaded ones at the front, the most recently loaded first), loads
// them by priority and dependency, unloads and reloads them, and can watch their files to reload a module
// whose file changed.
//
// Lua thread only, except the file check of automatic reload, which runs on the worker pool and hands the
// reload back to `g_dispatcher`.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "core/module.h"
#include "core/scheduled_event.h"

class ModuleManager
{
public:
    // Rediscovers every descriptor and rebuilds the auto-load table.
    void discoverModules();
    // The module the descriptor names, new or known (its keys updated); null, with the error logged, when
    // the descriptor cannot be read.
    ModulePtr discoverModule(const std::string& moduleFile);
    // Loads the auto-load modules of this priority and below, lowest priority first.
    void autoLoadModules(int maxPriority);
    // A module that cannot be loaded is fatal.
    void ensureModuleLoaded(const std::string& moduleName);
    // The most recently loaded module first.
    void unloadModules();
    // Reloads every reloadable module that no loaded module depends on, dependents first.
    void reloadModules();
    // Forgets every module and stops watching files.
    void clear();

    ModulePtr getModule(const std::string& moduleName) const;
    std::deque<ModulePtr> getModules() const { return m_modules; }
    ModulePtr getCurrentModule() const { return m_currentModule; }

    // Watches the files of the reloadable modules from now on and reloads a module, one per check every
    // 500 ms, when one of its files becomes newer.
    void enableAutoReload();
    bool isAutoReloadEnabled() const { return m_autoReloadEnabled; }

private:
    friend class Module;
    struct AutoReload;

    void setCurrentModule(ModulePtr module) { m_currentModule = std::move(module); }
    void moveToFront(const ModulePtr& module);
    void moveToBack(const ModulePtr& module);

    std::deque<ModulePtr> m_modules;
    // Equal priorities keep their discovery order.
    std::multimap<int, ModulePtr> m_autoLoadModules;
    ModulePtr m_currentModule;
    bool m_autoReloadEnabled = false;
    // Shared with the checks on the worker pool, which may outlive a clear.
    std::shared_ptr<AutoReload> m_autoReload;
    std::shared_ptr<ScheduledEvent> m_autoReloadEvent;
};

extern ModuleManager g_modules;
