// The folders tried, in order, as the client's work directory at start-up. Pure text building; any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

// currentDir: the process's current folder ending with "/"; baseDir: the executable's folder as PhysicsFS
// reports it (ending with a separator); compactName: the application's short name. The texts are used
// exactly as built, a doubled separator included.
std::array<std::string, 5> workDirCandidates(std::string_view currentDir, std::string_view baseDir,
                                             std::string_view compactName);
