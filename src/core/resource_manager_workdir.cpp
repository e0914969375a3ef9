// Finding the work directory at start and handing over to a newer build of the executable.
#include "core/resource_manager.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <physfs.h>
#include <unistd.h>

#include "app/graphical_application.h"
#include "app/platform/platform.h"
#include "core/logger.h"
#include "core/string_utils.h"
#include "core/work_dir_candidates.h"

namespace fs = std::filesystem;

namespace {

// A build's name: the stem up to its first "-", lower-cased, and what follows that "-".
struct BuildName
{
    std::string base;
    std::string suffix;
    bool hasSuffix = false;
};

BuildName splitBuildName(const fs::path& file)
{
    const std::string stem = file.stem().string();
    BuildName name;
    if (const size_t dash = stem.find('-'); dash != std::string::npos) {
        name.base = stem.substr(0, dash);
        name.suffix = stem.substr(dash + 1);
        name.hasSuffix = true;
    } else {
        name.base = stem;
    }
    stdext::tolower(name.base);
    return name;
}

// Another build of the running program: an executable regular file with the same base name and extension,
// named either exactly like the program or with "-" and digits after the base (as self-updates name them).
bool isBuildOf(const fs::directory_entry& entry, const BuildName& self, const std::string& extension)
{
    std::error_code ec;
    if (!entry.is_regular_file(ec) || ec)
        return false;
    const fs::path& path = entry.path();
    if (path.extension().string() != extension)
        return false;
    const BuildName name = splitBuildName(path);
    if (name.base != self.base)
        return false;
    if (name.hasSuffix
        && (name.suffix.empty() || !std::all_of(name.suffix.begin(), name.suffix.end(), [](unsigned char c) {
               return c >= '0' && c <= '9';
           })))
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

} // namespace

bool ResourceManager::discoverWorkDir(std::string_view probeFile)
{
    const char* base = PHYSFS_getBaseDir();
    const std::array<std::string, 5> candidates =
        workDirCandidates(g_platform.getCurrentDir(), base ? base : "", g_app.getCompactName());

    const std::string probe(probeFile);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::string& candidate = candidates[i];
        // Without the executable's folder the other candidates would be taken relative to the current one.
        if (candidate.empty() || (i > 0 && !base))
            continue;
        if (!PHYSFS_mount(candidate.c_str(), nullptr, 0))
            continue;
        if (PHYSFS_exists(probe.c_str())) {
            g_logger.debug("Found work dir at '{}'", candidate);
            m_workDir = candidate;
            return true;
        }
        PHYSFS_unmount(candidate.c_str());
    }
    return false;
}

bool ResourceManager::launchNewerExecutable(const std::vector<std::string>& args)
{
    const BuildName self = splitBuildName(m_executablePath);
    const std::string extension = m_executablePath.extension().string();
    const fs::path dir = m_executablePath.parent_path();
    std::error_code ec;
    if (dir.empty() || !fs::exists(dir, ec))
        return false;

    fs::path newest = m_executablePath;
    fs::file_time_type newestTime = fs::last_write_time(m_executablePath, ec);
    if (ec)
        newestTime = fs::file_time_type::min();

    std::vector<fs::path> builds;
    std::error_code iterationError;
    fs::directory_iterator it(dir, iterationError);
    for (; !iterationError && it != fs::directory_iterator(); it.increment(iterationError)) {
        if (!isBuildOf(*it, self, extension))
            continue;
        builds.push_back(it->path());
        const fs::file_time_type time = fs::last_write_time(it->path(), ec);
        if (!ec && time > newestTime) {
            newest = it->path();
            newestTime = time;
        }
    }
    if (iterationError)
        return false;

    const bool handOver = newest != m_executablePath;
    if (handOver) {
        // The newer build gets this run's arguments; only the program path in front is its own.
        const std::vector<std::string> forwarded(args.empty() ? args.end() : args.begin() + 1, args.end());
        if (!g_platform.spawnProcess(newest.string(), forwarded)) {
            g_logger.error("Unable to start newer executable '{}', keeping the running one", newest.string());
            return false;
        }
    }

    // Older builds go only once the newest one runs (or is the running one).
    for (const fs::path& build : builds) {
        if (build != newest)
            fs::remove(build, ec);
    }
    return handOver;
}
