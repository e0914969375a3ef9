// Start and end, search paths, write and user directories, path resolution.
#include "core/resource_manager.h"

#include <algorithm>
#include <system_error>

#include <physfs.h>

#include "app/graphical_application.h"
#include "core/logger.h"
#include "core/string_utils.h"
#include "lua/lua_interface.h"
#include "graphics/draw_pool_manager.h"

ResourceManager g_resources;

namespace {

const char* lastPhysfsError()
{
    return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
}

} // namespace

void ResourceManager::init(const char* argv0)
{
    PHYSFS_init(argv0);
    PHYSFS_permitSymbolicLinks(1);
    m_executablePath = std::filesystem::absolute(std::filesystem::read_symlink("/proc/self/exe"));
}

void ResourceManager::terminate()
{
    PHYSFS_deinit();
}

bool ResourceManager::addSearchPath(const std::string& path, bool pushFront)
{
    const int append = pushFront ? 0 : 1;
    std::string mounted;
    if (PHYSFS_mount(path.c_str(), nullptr, append)) {
        mounted = path;
    } else {
        for (const std::string& searchPath : m_searchPaths) {
            std::string candidate = searchPath + path;
            if (PHYSFS_mount(candidate.c_str(), nullptr, append)) {
                mounted = std::move(candidate);
                break;
            }
        }
        if (mounted.empty())
            return false;
    }

    if (pushFront)
        m_searchPaths.push_front(std::move(mounted));
    else
        m_searchPaths.push_back(std::move(mounted));
    return true;
}

bool ResourceManager::removeSearchPath(const std::string& path)
{
    if (!PHYSFS_unmount(path.c_str()))
        return false;
    if (auto it = std::find(m_searchPaths.begin(), m_searchPaths.end(), path); it != m_searchPaths.end())
        m_searchPaths.erase(it);
    return true;
}

void ResourceManager::searchAndAddPackages(const std::string& packagesDir, const std::string& packageExt)
{
    std::string dir = resolvePath(packagesDir);
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    for (const std::string& name : listDirectoryFiles(packagesDir, false, false, false)) {
        if (!name.ends_with(packageExt))
            continue;
        // The host folder that holds this very package, plus the package's place below that folder: the
        // listed folder may be spread over several search paths and need not be the root of any of them.
        const std::string virtualPath = dir + "/" + name;
        const std::string package = getRealDir(virtualPath) + virtualPath;
        if (!addSearchPath(package, true))
            g_logger.error("Unable to read package '{}': {}", package, lastPhysfsError());
    }
}

bool ResourceManager::setWriteDir(const std::string& path, bool /*create*/)
{
    if (!PHYSFS_setWriteDir(path.c_str())) {
        g_logger.error("Unable to set write directory '{}': {}", path, lastPhysfsError());
        // PhysicsFS lets the old write directory go before it tries the new one: put it back so the
        // recorded write directory stays the one in force.
        if (!m_writeDir.empty())
            PHYSFS_setWriteDir(m_writeDir.c_str());
        return false;
    }

    if (!m_writeDir.empty())
        removeSearchPath(m_writeDir);

    m_writeDir = path;
    if (!addSearchPath(path, false))
        g_logger.error("Unable to add write '{}' directory to search path", path);
    return true;
}

bool ResourceManager::setupUserWriteDir(const std::string& appWriteDirName)
{
    if (!m_userDirOverride.empty()) {
        std::error_code ec;
        const std::filesystem::path dir = std::filesystem::absolute(m_userDirOverride, ec);
        if (ec) {
            g_logger.error("Unable to resolve user directory '{}': {}", m_userDirOverride, ec.message());
            return false;
        }
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            g_logger.error("Unable to create user directory '{}': {}", dir.string(), ec.message());
            return false;
        }
        return setWriteDir(dir.generic_string(), true);
    }

    const std::string prefDir = getUserDir();
    const std::string userDir = prefDir + appWriteDirName;
    // Without a per-user folder the name alone would land relative to the current directory.
    if (prefDir.empty()) {
        g_logger.error("Unable to create write directory '{}': {}", userDir, lastPhysfsError());
        return false;
    }
    if (PHYSFS_setWriteDir(userDir.c_str()))
        return setWriteDir(userDir, true);
    if (PHYSFS_setWriteDir(prefDir.c_str()) && PHYSFS_mkdir(appWriteDirName.c_str()))
        return setWriteDir(userDir, true);

    g_logger.error("Unable to create write directory '{}': {}", userDir, lastPhysfsError());
    // The attempts above replaced PhysicsFS's write directory: put the recorded one back.
    PHYSFS_setWriteDir(m_writeDir.empty() ? nullptr : m_writeDir.c_str());
    return false;
}

std::string ResourceManager::getUserDir()
{
    const char* prefDir =
        PHYSFS_getPrefDir(g_app.getOrganizationName().c_str(), g_app.getCompactName().c_str());
    return prefDir ? prefDir : "";
}

std::string ResourceManager::getRealDir(const std::string& path)
{
    const char* dir = PHYSFS_getRealDir(resolvePath(path).c_str());
    return dir ? dir : "";
}

std::string ResourceManager::getRealPath(const std::string& path)
{
    return getRealDir(path) + "/" + path;
}

std::string ResourceManager::resolvePath(const std::string& path)
{
    std::string resolved;
    if (!path.empty() && path.front() == '/') {
        resolved = path;
    } else if (g_drawPool.isPreDrawing()) {
        // Draw stages run outside any script: relative paths start at the root.
        resolved = "/" + path;
    } else {
        resolved = "/";
        resolved += relativePathBase();
        resolved += "/";
        resolved += path;
    }
    stdext::replace_all(resolved, "//", "/");
    return resolved;
}

std::string ResourceManager::relativePathBase() const
{
    // Empty (the root) when no script runs or the caller is not the Lua thread.
    return g_lua.getCurrentSourcePath();
}
