/*
 * Storage for the shared folders and flag declared in the header.
 */
#include "updater/updater_paths.h"

namespace updater {

std::filesystem::path clientDir;
std::filesystem::path stateDir;
bool silent = false;

} // namespace updater
