/*
 * Builds the five start-up work-directory candidates by plain concatenation: the current folder,
 * the executable's folder, and three paths under or above that folder.
 */
#include "core/work_dir_candidates.h"

std::array<std::string, 5> workDirCandidates(std::string_view currentDir, std::string_view baseDir,
                                             std::string_view compactName)
{
    const std::string base(baseDir);
    return {
        std::string(currentDir),
        base,
        base + "/game_data/",
        base + "../",
        base + "../share/" + std::string(compactName) + "/",
    };
}
