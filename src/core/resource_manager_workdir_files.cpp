// Files of the work directory reached directly: host reads confined to the work directory, and writes
// through the virtual tree with the work directory as the write directory for the time of the write.
#include "core/resource_manager.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>

#include <physfs.h>

#include "core/exception.h"
#include "core/logger.h"

namespace fs = std::filesystem;

namespace {

// "C:" and the like: a drive on the platform these paths are also written for. Here it would look
// relative, so it is refused by name.
bool hasDrivePrefix(std::string_view path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

} // namespace

std::string ResourceManager::toRelativePath(std::string_view path)
{
    std::string relative(path);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    relative.erase(0, relative.find_first_not_of('/'));
    return relative;
}

fs::path ResourceManager::sanitizeWorkDirPath(std::string_view path)
{
    const std::string relative = toRelativePath(path);
    if (hasDrivePrefix(relative))
        return {};
    const fs::path normal = fs::path(relative).lexically_normal();
    if (normal.empty() || normal.is_absolute() || normal.has_root_name())
        return {};
    const std::string generic = normal.generic_string();
    if (generic == "." || generic == ".." || generic.starts_with("../"))
        return {};
    return normal;
}

bool ResourceManager::fileExistsInWorkDir(const std::string& relativePath)
{
    const fs::path relative = sanitizeWorkDirPath(relativePath);
    if (relative.empty())
        return false;
    std::error_code ec;
    return fs::symlink_status(fs::path(m_workDir) / relative, ec).type() == fs::file_type::regular && !ec;
}

std::string ResourceManager::readFileContentsFromWorkDir(const std::string& relativePath)
{
    const fs::path relative = sanitizeWorkDirPath(relativePath);
    if (relative.empty())
        throw stdext::exception("invalid workdir file path '{}'", relativePath);

    const fs::path joined = fs::path(m_workDir) / relative;
    std::ifstream file(joined, std::ios::binary);
    if (!file)
        throw stdext::exception("unable to open workdir file '{}'", joined.string());
    std::string content;
    char buffer[64 * 1024];
    while (file.read(buffer, sizeof(buffer)))
        content.append(buffer, sizeof(buffer));
    content.append(buffer, static_cast<size_t>(file.gcount()));
    // A directory opens but cannot be read; a failed read must not pass as an empty file.
    if (file.bad())
        throw stdext::exception("unable to read workdir file '{}'", joined.string());
    return content;
}

bool ResourceManager::writeFileContentsToWorkDir(const std::string& path, const std::string& data)
{
    return inWorkDirWriteBracket([&] { return writeData(path, data, true); });
}

bool ResourceManager::inWorkDirWriteBracket(const std::function<bool()>& work)
{
    const std::string kept = m_writeDir;
    if (!setWriteDir(m_workDir, true))
        return false;

    const bool result = work();

    if (!kept.empty()) {
        setWriteDir(kept, true);
    } else {
        // There was no write directory before: leave none, rather than the work directory.
        PHYSFS_setWriteDir(nullptr);
        removeSearchPath(m_writeDir);
        m_writeDir.clear();
    }
    addSearchPath(m_workDir, true);
    return result;
}
