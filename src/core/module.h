// One Lua module: a directory holding a "vtmod" descriptor and its scripts. Discovered (not loaded) by the
// module manager, which owns every module for its whole life; loading runs its dependencies first, then
// its scripts and its "@onLoad" code, in the module's sandbox when it is sandboxed.
//
// Every module gets its own sandbox table at creation (a table reading through to the globals), kept as a
// registry reference, so it must be made while the Lua state exists and released before the state closes.
// Lua thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/platform.h"
#include "core/vtml_node.h"
#include "lua/lua_object.h"

class LuaInterface;
class Module;
using ModulePtr = std::shared_ptr<Module>;

class Module : public LuaObject
{
public:
    explicit Module(std::string name);
    ~Module() override;

    // Runs the module when it is enabled, not loaded and meant for this device. False, with the error
    // logged, when a dependency or a script fails; the module then stays unloaded.
    bool load();
    // Runs "@onUnload" (errors are logged), empties the sandbox and marks the module unloaded.
    void unload();
    bool reload();

    bool canUnload() const { return m_loaded && m_reloadable && !isDependedOn(); }
    bool canReload() const { return m_reloadable && !isDependedOn(); }
    // A loaded module lists this one among its dependencies.
    bool isDependedOn() const;
    // `name` is among the dependencies, directly or, with `recursive`, through theirs.
    bool hasDependency(const std::string& name, bool recursive = false) const;

    bool isLoaded() const { return m_loaded; }
    bool isEnabled() const { return m_enabled; }
    bool isReloadble() const { return m_reloadable; }
    bool isSandboxed() const { return m_sandboxed; }
    bool isAutoLoad() const { return m_autoLoad; }
    const std::string& getName() const { return m_name; }
    const std::string& getDescription() const { return m_description; }
    const std::string& getAuthor() const { return m_author; }
    const std::string& getWebsite() const { return m_website; }
    const std::string& getVersion() const { return m_version; }
    int getAutoLoadPriority() const { return m_autoLoadPriority; }
    const std::vector<std::string>& getDependencies() const { return m_dependencies; }
    // Script paths without their ".lua".
    const std::vector<std::string>& getScripts() const { return m_scripts; }
    const std::vector<std::string>& getLoadLaterModules() const { return m_loadLater; }
    const std::vector<Device>& getDevices() const { return m_devices; }
    // Pushes the sandbox table; one result.
    int getSandbox(LuaInterface* lua);

    // Fills the module from its descriptor's "Module" node. Texts, flags and the priority are overwritten
    // (with their defaults when absent); the lists are appended to. Throws on a value that does not convert.
    void discover(const VTMLNodePtr& moduleNode);

private:
    ModulePtr self() { return std::static_pointer_cast<Module>(shared_from_this()); }
    bool matchesCurrentDevice() const;
    void addScripts(const VTMLNodePtr& scriptsNode);
    // package.loaded[name] = the sandbox, or nil.
    void setPackageLoaded(bool loaded);
    void restoreGlobalEnvironment() const;

    std::string m_name;
    std::string m_description = "none";
    std::string m_author = "none";
    std::string m_website = "none";
    std::string m_version = "none";
    bool m_enabled = true;
    bool m_loaded = false;
    bool m_loading = false; // inside load(), dependencies and load-later modules included
    bool m_autoLoad = false;
    bool m_reloadable = true;
    bool m_sandboxed = false;
    int m_autoLoadPriority = 9999;
    int m_sandboxEnv = -1;
    std::string m_onLoadChunkName;
    std::string m_onLoadCode;
    std::string m_onUnloadChunkName;
    std::string m_onUnloadCode;
    std::vector<std::string> m_dependencies;
    std::vector<std::string> m_scripts;
    std::vector<std::string> m_loadLater;
    std::vector<Device> m_devices;
};
