// g_resources, g_modules, g_configs and the Config and Module classes.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api/framework_api_parts.h"
#include "core/config.h"
#include "core/config_manager.h"
#include "core/module.h"
#include "core/module_manager.h"
#include "core/resource_manager.h"
#include "core/logger.h"
#include "lua/lua_interface.h"

namespace {

// Names from scripts that land in the work directory: empty, ".", "..", absolute names and names that
// climb out of it are refused, as the archive extractor refuses such entries.
bool isSafeWorkDirName(std::string_view function, const std::string& name)
{
    // The sanitizer reads a leading "/" as relative; from a script it means an absolute name.
    const bool absolute = name.starts_with('/') || name.starts_with('\\');
    // Passes only when both checks hold: the name has no leading slash or backslash, and the
    // sanitizer returns a non-empty result, which is how it signals a refused name. For example,
    // "mods/a.lua" passes, while "\\a.lua" stops at the absolute check before the sanitizer runs.
    if (!absolute && !ResourceManager::sanitizeWorkDirPath(name).empty())
        return true;
    // The log names the script function that refused the name, and the caller returns false
    // without writing anything.
    g_logger.error("{}: refused the file name '{}': it is empty, absolute or leaves the work directory", function,
                   name);
    return false;
}

} // namespace

namespace frameworkapi {

// Builds the g_resources table for scripts. Most entries call a member on g_resources. The lambda
// entries do one of four things instead: copy a container, call a static member with no instance,
// check a work-directory name first, or drop a return value.
void registerResources()
{
    using R = ResourceManager;
    const auto bind = [](std::string_view name, auto member) {
        g_lua.bindSingletonFunction("g_resources", name, member, &g_resources);
    };
    g_lua.registerSingletonClass("g_resources");
    bind("addSearchPath", &R::addSearchPath);
    bind("setupUserWriteDir", &R::setupUserWriteDir);
    bind("setWriteDir", &R::setWriteDir);
    bind("searchAndAddPackages", &R::searchAndAddPackages);
    bind("removeSearchPath", &R::removeSearchPath);
    bind("fileExists", &R::fileExists);
    bind("fileExistsInWorkDir", &R::fileExistsInWorkDir);
    bind("directoryExists", &R::directoryExists);
    bind("getRealDir", &R::getRealDir);
    bind("getWorkDir", &R::getWorkDir);
    bind("getUserDir", &R::getUserDir);
    bind("getWriteDir", &R::getWriteDir);
    // The container from getSearchPaths is copied into a fresh vector of strings, in its iteration
    // order. A script gets the list as it was at the call; later addSearchPath or removeSearchPath
    // calls don't change it.
    g_lua.bindClassStaticFunction("g_resources", "getSearchPaths", [] {
        const auto& paths = g_resources.getSearchPaths();
        return std::vector<std::string>(paths.begin(), paths.end());
    });
    bind("getRealPath", &R::getRealPath);
    bind("listDirectoryFiles", &R::listDirectoryFiles);
    bind("getDirectoryFiles", &R::getDirectoryFiles);
    bind("readFileContents", &R::readFileContents);
    bind("readFileContentsFromWorkDir", &R::readFileContentsFromWorkDir);
    bind("writeFileContents", &R::writeFileContents);
    // guessFilePath, isFileType and getFileName are static, so they are called through R:: without
    // the &g_resources instance that the bind helper passes.
    g_lua.bindClassStaticFunction("g_resources", "guessFilePath",
                                  [](const std::string& name, const std::string& type) {
                                      return R::guessFilePath(name, type);
                                  });
    g_lua.bindClassStaticFunction("g_resources", "isFileType", [](const std::string& name, const std::string& type) {
        return R::isFileType(name, type);
    });
    g_lua.bindClassStaticFunction("g_resources", "getFileName",
                                  [](const std::string& path) { return R::getFileName(path); });
    bind("getFileTime", &R::getFileTime);
    bind("makeDir", &R::makeDir);
    bind("deleteFile", &R::deleteFile);
    bind("resolvePath", &R::resolvePath);
    bind("fileChecksum", &R::fileChecksum);
    bind("fileSha256", &R::fileSha256);
    bind("fileSha256InWorkDir", &R::fileSha256InWorkDir);
    bind("writeDownloadedFile", &R::writeDownloadedFile);
    g_lua.bindClassStaticFunction(
        "g_resources", "writeDownloadedFileToWorkDir",
        [](const std::string& downloadPath, const std::string& destination, bool decompress) {
            // The && short-circuits, so a refused destination returns false and
            // writeDownloadedFileToWorkDir is never called. The decompress flag only matters once
            // the name passes.
            return isSafeWorkDirName("writeDownloadedFileToWorkDir", destination) &&
                   g_resources.writeDownloadedFileToWorkDir(downloadPath, destination, decompress);
        });
    bind("extractDownloadedArchive", &R::extractDownloadedArchive);
    bind("extractDownloadedArchiveToWorkDir", &R::extractDownloadedArchiveToWorkDir);
    bind("extractDownloadedZip", &R::extractDownloadedZip);
    g_lua.bindClassStaticFunction("g_resources", "writeFileContentsToWorkDir",
                                  [](const std::string& path, const std::string& data) {
                                      // Same guard as above: "../x", "." or an empty path is
                                      // logged and returns false without writing. A path that
                                      // passes is handed on as given, not in its sanitized form.
                                      return isSafeWorkDirName("writeFileContentsToWorkDir", path) &&
                                             g_resources.writeFileContentsToWorkDir(path, data);
                                  });
    bind("filesChecksums", &R::filesChecksums);
    bind("selfChecksum", &R::selfChecksum);
    // Download paths come as "/name"; that one leading "/" is the download form, not an absolute name.
    g_lua.bindClassStaticFunction("g_resources", "updateFiles", [](const std::vector<std::string>& files) {
        // A std::set drops duplicates and sorts, so {"/b", "/a", "/a"} reaches updateFiles as
        // {"/a", "/b"}.
        std::set<std::string> accepted;
        for (const std::string& file : files) {
            // Only the check sees the stripped name; the original entry is what gets inserted. For
            // example, "/mods/x.lua" is checked as "mods/x.lua" and kept as "/mods/x.lua". "//x"
            // still starts with "/" after one strip, so it is refused as absolute.
            const std::string name = file.starts_with('/') ? file.substr(1) : file;
            if (isSafeWorkDirName("updateFiles", name))
                accepted.insert(file);
        }
        // updateFiles runs even when every entry was refused, and then receives an empty set. Each
        // refusal was already logged.
        g_resources.updateFiles(accepted);
    });
    // A failed update is logged by the resource manager; the program goes on.
    g_lua.bindClassStaticFunction("g_resources", "updateExecutable",
                                  [](const std::string& fileName) { (void)g_resources.updateExecutable(fileName); });
    bind("createArchive", &R::createArchive);
    bind("decompressArchive", &R::decompressArchive);
}

// Builds the g_modules table for scripts. Every entry is a member on g_modules except getModules,
// which copies.
void registerModules()
{
    using M = ModuleManager;
    g_lua.registerSingletonClass("g_modules");
    g_lua.bindSingletonFunction("g_modules", "discoverModules", &M::discoverModules, &g_modules);
    g_lua.bindSingletonFunction("g_modules", "autoLoadModules", &M::autoLoadModules, &g_modules);
    g_lua.bindSingletonFunction("g_modules", "discoverModule", &M::discoverModule, &g_modules);
    g_lua.bindSingletonFunction("g_modules", "ensureModuleLoaded", &M::ensureModuleLoaded, &g_modules);
    g_lua.bindSingletonFunction("g_modules", "unloadModules", &M::unloadModules, &g_modules);
    g_lua.bindSingletonFunction("g_modules", "reloadModules", &M::reloadModules, &g_modules);
    g_lua.bindSingletonFunction("g_modules", "getModule", &M::getModule, &g_modules);
    g_lua.bindClassStaticFunction("g_modules", "getModules", [] {
        // auto without a reference takes the result of getModules by value, and the vector built
        // from it holds ModulePtr copies. The script therefore gets a snapshot of the module list
        // at the time of the call.
        const auto modules = g_modules.getModules();
        return std::vector<ModulePtr>(modules.begin(), modules.end());
    });
    g_lua.bindSingletonFunction("g_modules", "getCurrentModule", &M::getCurrentModule, &g_modules);
    g_lua.bindSingletonFunction("g_modules", "enableAutoReload", &M::enableAutoReload, &g_modules);
    g_lua.bindSingletonFunction("g_modules", "isAutoReloadEnabled", &M::isAutoReloadEnabled, &g_modules);
}

// Builds the g_configs table for scripts; saveSettings is the one entry wrapped in a lambda.
void registerConfigs()
{
    using C = ConfigManager;
    g_lua.registerSingletonClass("g_configs");
    g_lua.bindSingletonFunction("g_configs", "getSettings", &C::getSettings, &g_configs);
    g_lua.bindSingletonFunction("g_configs", "get", &C::get, &g_configs);
    g_lua.bindSingletonFunction("g_configs", "loadSettings", &C::loadSettings, &g_configs);
    g_lua.bindSingletonFunction("g_configs", "load", &C::load, &g_configs);
    g_lua.bindSingletonFunction("g_configs", "unload", &C::unload, &g_configs);
    g_lua.bindSingletonFunction("g_configs", "create", &C::create, &g_configs);
    // The lambda returns nothing, so g_configs.saveSettings() gives the script no result, whether
    // the save succeeded or not.
    g_lua.bindClassStaticFunction("g_configs", "saveSettings", [] { (void)g_configs.saveSettings(); });
}

// Config is bound as a class, not a singleton. Each entry is a member function that a script calls
// on a Config object it holds.
void registerConfigClass()
{
    g_lua.registerClass<Config>();
    g_lua.bindClassMemberFunction<Config>("save", &Config::save);
    g_lua.bindClassMemberFunction<Config>("setValue", &Config::setValue);
    g_lua.bindClassMemberFunction<Config>("setList", &Config::setList);
    g_lua.bindClassMemberFunction<Config>("getValue", &Config::getValue);
    g_lua.bindClassMemberFunction<Config>("getList", &Config::getList);
    g_lua.bindClassMemberFunction<Config>("exists", &Config::exists);
    g_lua.bindClassMemberFunction<Config>("remove", &Config::remove);
    g_lua.bindClassMemberFunction<Config>("setNode", &Config::setNode);
    g_lua.bindClassMemberFunction<Config>("getNode", &Config::getNode);
    g_lua.bindClassMemberFunction<Config>("getNodeSize", &Config::getNodeSize);
    g_lua.bindClassMemberFunction<Config>("getOrCreateNode", &Config::getOrCreateNode);
    g_lua.bindClassMemberFunction<Config>("mergeNode", &Config::mergeNode);
    g_lua.bindClassMemberFunction<Config>("getFileName", &Config::getFileName);
    g_lua.bindClassMemberFunction<Config>("clear", &Config::clear);
}

// Module is likewise bound as a class. Scripts call its members on a Module object, such as one
// from the list g_modules.getModules returns.
void registerModuleClass()
{
    g_lua.registerClass<Module>();
    g_lua.bindClassMemberFunction<Module>("load", &Module::load);
    g_lua.bindClassMemberFunction<Module>("unload", &Module::unload);
    g_lua.bindClassMemberFunction<Module>("reload", &Module::reload);
    g_lua.bindClassMemberFunction<Module>("canReload", &Module::canReload);
    g_lua.bindClassMemberFunction<Module>("canUnload", &Module::canUnload);
    g_lua.bindClassMemberFunction<Module>("isLoaded", &Module::isLoaded);
    g_lua.bindClassMemberFunction<Module>("isReloadble", &Module::isReloadble);
    g_lua.bindClassMemberFunction<Module>("isSandboxed", &Module::isSandboxed);
    g_lua.bindClassMemberFunction<Module>("getDescription", &Module::getDescription);
    g_lua.bindClassMemberFunction<Module>("getName", &Module::getName);
    g_lua.bindClassMemberFunction<Module>("getAuthor", &Module::getAuthor);
    g_lua.bindClassMemberFunction<Module>("getWebsite", &Module::getWebsite);
    g_lua.bindClassMemberFunction<Module>("getVersion", &Module::getVersion);
    g_lua.bindClassMemberFunction<Module>("getSandbox", &Module::getSandbox);
    g_lua.bindClassMemberFunction<Module>("isAutoLoad", &Module::isAutoLoad);
    g_lua.bindClassMemberFunction<Module>("getAutoLoadPriority", &Module::getAutoLoadPriority);
}

} // namespace frameworkapi
