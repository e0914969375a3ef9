/*
 * Reads a module's descriptor node into its fields, then loads and unloads the module's Lua code.
 * discover fills texts, flags, device filters, dependency lists and script paths. load runs the
 * dependencies first, then each script and the onLoad buffer, with the sandbox as global
 * environment when sandboxed, then the load-later modules. unload runs onUnload, empties the
 * sandbox table and clears the package.loaded entry. Around these steps the manager's current
 * module and module order are updated, and hasDependency walks the dependency graph by looking
 * names up in the manager.
 */
#include "core/module.h"

#include <algorithm>
#include <unordered_set>

#include "core/logger.h"
#include "core/module_manager.h"
#include "core/resource_manager.h"
#include "core/string_utils.h"
#include "core/time_utils.h"
#include "lua/lua_interface.h"

namespace {

// The text values of the node's non-null children.
std::vector<std::string> listValues(const VTMLNodePtr& node)
{
    // A missing node yields an empty list, so optional descriptor lists need no check at the call
    // site.
    std::vector<std::string> values;
    if (!node)
        return values;
    for (const VTMLNodePtr& child : node->children())
        values.push_back(child->valueAs<std::string>());
    return values;
}

std::string withoutExtension(std::string path)
{
    // Only a dot after the last slash starts an extension: "mods/a.b/init" is kept whole, while
    // "mods/a/init.lua" becomes "mods/a/init".
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return path;
}

// "@<file>:<line>:[<tag>]": script errors then name the descriptor line that holds the code.
std::string chunkNameOf(const VTMLNode& node)
{
    // A leading '@' makes Lua treat the chunk name as a file name in its error messages.
    return "@" + node.source() + ":[" + node.tag() + "]";
}

} // namespace

Module::Module(std::string name) : m_name(std::move(name))
{
    // m_sandboxEnv stays -1 until this returns, and the destructor only releases a non-negative
    // reference.
    m_sandboxEnv = g_lua.newSandbox();
}

Module::~Module()
{
    // Once the state is closed there is nothing left to release.
    if (m_sandboxEnv >= 0 && g_lua.hasState())
        g_lua.unref(m_sandboxEnv);
}

void Module::discover(const VTMLNodePtr& moduleNode)
{
    m_description = moduleNode->childValueOr<std::string>("description", "none");
    m_author = moduleNode->childValueOr<std::string>("author", "none");
    m_website = moduleNode->childValueOr<std::string>("website", "none");
    m_version = moduleNode->childValueOr<std::string>("version", "none");
    m_enabled = moduleNode->childValueOr<bool>("enabled", true);
    m_autoLoad = moduleNode->childValueOr<bool>("autoload", false);
    m_reloadable = moduleNode->childValueOr<bool>("reloadable", true);
    m_sandboxed = moduleNode->childValueOr<bool>("sandboxed", false);
    // A module without a priority gets 9999, so any autoLoadModules limit below 9999 leaves it
    // out.
    m_autoLoadPriority = moduleNode->childValueOr<int>("autoload-priority", 9999);

    // Each entry is "<type>" or "<type>:<os>"; parts after the second are ignored, and with no os
    // part device.os keeps its default.
    for (const std::string& entry : listValues(moduleNode->findChild("devices"))) {
        const std::vector<std::string> parts = stdext::split(entry, ":");
        // An entry that splits into nothing adds no device.
        if (parts.empty())
            continue;
        Device device;
        device.type = g_platform.getDeviceTypeByName(parts[0]);
        if (parts.size() > 1)
            device.os = g_platform.getOsByName(parts[1]);
        m_devices.push_back(device);
    }

    for (std::string& name : listValues(moduleNode->findChild("dependencies")))
        m_dependencies.push_back(std::move(name));

    if (const VTMLNodePtr scripts = moduleNode->findChild("scripts"))
        addScripts(scripts);

    for (std::string& name : listValues(moduleNode->findChild("load-later")))
        m_loadLater.push_back(std::move(name));

    // The hook code is only stored here with its chunk name; it is compiled each time load() or
    // unload() runs.
    if (const VTMLNodePtr onLoad = moduleNode->findChild("@onLoad")) {
        m_onLoadCode = onLoad->valueAs<std::string>();
        m_onLoadChunkName = chunkNameOf(*onLoad);
    }
    if (const VTMLNodePtr onUnload = moduleNode->findChild("@onUnload")) {
        m_onUnloadCode = onUnload->valueAs<std::string>();
        m_onUnloadChunkName = chunkNameOf(*onUnload);
    }
}

void Module::addScripts(const VTMLNodePtr& scriptsNode)
{
    for (const std::string& entry : listValues(scriptsNode)) {
        if (entry.find('\0') != std::string::npos) {
            // Names in the file system end at a NUL: the entry would name some other file or folder.
            std::string shown = entry;
            // Each NUL is shown as the two characters \0, so the logged name stays readable.
            stdext::replace_all(shown, std::string(1, '\0'), "\\0");
            g_logger.error("Unable to add script '{}' of module '{}' ({}): the name holds a NUL byte", shown, m_name,
                           scriptsNode->source());
            continue;
        }
        std::string path = withoutExtension(stdext::resolve_path(entry, scriptsNode->source()));
        if (!path.ends_with('*')) {
            m_scripts.push_back(std::move(path));
            continue;
        }

        path.pop_back();
        if (path.ends_with('/'))
            path.pop_back();
        // Only .lua files are kept, and only wildcard results are checked against earlier entries.
        // A script named explicitly and matched again by a wildcard is therefore listed once.
        for (const std::string& file : g_resources.listDirectoryFiles(path, true, false, true)) {
            if (!ResourceManager::isFileType(file, "lua"))
                continue;
            std::string script = withoutExtension(file);
            if (std::find(m_scripts.begin(), m_scripts.end(), script) == m_scripts.end())
                m_scripts.push_back(std::move(script));
        }
    }
}

bool Module::matchesCurrentDevice() const
{
    // No device entries means the module runs on every device.
    if (m_devices.empty())
        return true;
    const Device current = g_platform.getDevice();
    return std::any_of(m_devices.begin(), m_devices.end(), [&](const Device& device) {
        // Unknown in either field matches any value, so "<type>" alone matches that type on every
        // os.
        return (device.type == DeviceType::Unknown || device.type == current.type) &&
               (device.os == OperatingSystem::Unknown || device.os == current.os);
    });
}

void Module::setPackageLoaded(bool loaded)
{
    // Stack use: package.loaded is pushed, then the value; setField stores the value under the
    // module name, and pop removes package.loaded.
    g_lua.getGlobalField("package", "loaded");
    if (loaded)
        g_lua.rawGeti(m_sandboxEnv);
    else
        g_lua.pushNil();
    g_lua.setField(m_name);
    g_lua.pop();
}

void Module::restoreGlobalEnvironment() const
{
    // Non-sandboxed modules never switch the environment, so there is nothing to restore.
    if (m_sandboxed)
        g_lua.setGlobalEnvironment(g_lua.getGlobalEnvironment());
}

bool Module::load()
{
    // A module already being loaded (reached again through a "load-later" list on the way) finishes in
    // the outer load; loading it again would run its scripts twice.
    if (m_loaded || m_loading || !m_enabled)
        return true;
    // A device mismatch counts as success, so dependents and auto-load carry on without the
    // module.
    if (!matchesCurrentDevice())
        return true;

    m_loading = true;
    // The guard clears m_loading on every exit: normal return, the false return, or an exception
    // of any kind.
    struct LoadingDone
    {
        bool& loading;
        ~LoadingDone() { loading = false; }
    } loadingDone{m_loading};

    const int64_t startTime = stdext::millis();
    g_modules.setCurrentModule(self());
    // The entry is set before any dependency or script runs, and the catch clears it again.
    setPackageLoaded(true);

    try {
        for (const std::string& name : m_dependencies) {
            if (name == m_name)
                throw stdext::exception(std::string("cannot depend on itself"));
            const ModulePtr dependency = g_modules.getModule(name);
            if (!dependency)
                throw stdext::exception("dependency '{}' was not found", name);
            // A cycle that leads back to this module is rejected before the dependency is loaded.
            if (dependency->hasDependency(m_name, true))
                throw stdext::exception("dependency '{}' is recursively depending on itself", name);
            // A disabled or off-device dependency returns true from load() without loading, so it
            // does not fail this module.
            if (!dependency->isLoaded() && !dependency->load())
                throw stdext::exception("dependency '{}' has failed to load", name);
        }

        if (m_sandboxed)
            g_lua.setGlobalEnvironment(m_sandboxEnv);

        for (const std::string& script : m_scripts) {
            g_lua.loadScript(script);
            // An exception from a script skips the remaining scripts and the onLoad code, and goes
            // to the catch.
            g_lua.safeCall(0, 0);
        }

        if (!m_onLoadCode.empty()) {
            g_lua.loadBuffer(m_onLoadCode, m_onLoadChunkName);
            if (m_sandboxed) {
                g_lua.rawGeti(m_sandboxEnv);
                // The chunk from loadBuffer sits below the pushed sandbox, at -2, and receives it
                // as its own environment.
                g_lua.setEnv(-2);
            }
            g_lua.safeCall(0, 0);
        }

        restoreGlobalEnvironment();
    } catch (const std::exception& e) {
        // On failure m_loaded stays false, and package.loaded, the environment and the current
        // module are reset.
        setPackageLoaded(false);
        restoreGlobalEnvironment();
        g_logger.error("Unable to load module '{}': {}", m_name, e.what());
        g_modules.setCurrentModule(nullptr);
        return false;
    }

    m_loaded = true;
    g_logger.debug("Loaded module '{}' ({:.2f}s)", m_name, static_cast<double>(stdext::millis() - startTime) / 1000.0);
    // Dependencies finish first and move to the front first, so a dependent ends up ahead of them.
    // unloadModules walks front to back and so unloads dependents before their dependencies.
    g_modules.moveToFront(self());

    // Load-later modules start only after this one counts as loaded. Their failures are logged by
    // their own load() and do not change this result.
    for (const std::string& name : m_loadLater) {
        const ModulePtr later = g_modules.getModule(name);
        if (!later)
            g_logger.error("Unable to find module '{}' required by '{}'", name, m_name);
        else if (!later->isLoaded())
            (void)later->load();
    }

    g_modules.setCurrentModule(nullptr);
    return true;
}

void Module::unload()
{
    // Unloading a module that is not loaded does nothing.
    if (!m_loaded)
        return;

    try {
        if (m_sandboxed)
            g_lua.setGlobalEnvironment(m_sandboxEnv);
        if (!m_onUnloadCode.empty()) {
            g_lua.loadBuffer(m_onUnloadCode, m_onUnloadChunkName);
            g_lua.safeCall(0, 0);
        }
        restoreGlobalEnvironment();
    } catch (const std::exception& e) {
        restoreGlobalEnvironment();
        // Errors in onUnload are only logged; the sandbox is still emptied and the module marked
        // unloaded.
        g_logger.error("Unable to unload module '{}': {}", m_name, e.what());
    }

    // Emptying the table drops everything the scripts left in the sandbox. The reference is kept
    // for a later load.
    g_lua.rawGeti(m_sandboxEnv);
    g_lua.clearTable(-1);
    g_lua.pop();
    setPackageLoaded(false);
    m_loaded = false;
    // Unloaded modules gather at the back of the manager's list.
    g_modules.moveToBack(self());
}

bool Module::reload()
{
    // canReload is not checked here, so callers decide whether a non-reloadable module may be
    // reloaded.
    unload();
    return load();
}

bool Module::isDependedOn() const
{
    // Only loaded modules that list this one directly count.
    for (const ModulePtr& module : g_modules.getModules()) {
        if (module->isLoaded() && module->hasDependency(m_name))
            return true;
    }
    return false;
}

bool Module::hasDependency(const std::string& name, bool recursive) const
{
    if (std::find(m_dependencies.begin(), m_dependencies.end(), name) != m_dependencies.end())
        return true;
    if (!recursive)
        return false;

    // Each module is looked into once, so cycles among other modules end the walk.
    std::unordered_set<std::string> visited{m_name};
    std::vector<std::string> pending(m_dependencies.begin(), m_dependencies.end());
    // Depth-first walk with an explicit stack. For A→B, B→C, C→A, A.hasDependency("X", true)
    // visits B, then C, skips A as already visited, and returns false.
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        if (!visited.insert(current).second)
            continue;
        const ModulePtr module = g_modules.getModule(current);
        // Unknown dependency names are skipped without error.
        if (!module)
            continue;
        for (const std::string& dependency : module->m_dependencies) {
            if (dependency == name)
                return true;
            pending.push_back(dependency);
        }
    }
    return false;
}

int Module::getSandbox(LuaInterface* lua)
{
    // The sandbox is pushed from the registry reference; the 1 is the number of values left for
    // Lua.
    lua->rawGeti(m_sandboxEnv);
    return 1;
}
