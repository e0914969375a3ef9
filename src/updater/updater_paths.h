// The folders and the one flag that every part of an updater run shares: set once at the start of updaterMain
// (the tests point them at temporary folders) and only read afterwards. The updater is single-threaded.
#pragma once

#include <filesystem>

namespace updater {

// The client folder: the folder of the updater's own executable, in weakly canonical form.
extern std::filesystem::path clientDir;
// clientDir / ".morlixa-update".
extern std::filesystem::path stateDir;
// "--silent": no message on standard error in the failure report.
extern bool silent;

inline constexpr const char* kStateFolderName = ".morlixa-update";
inline constexpr const char* kPendingFile = "pending.json";
inline constexpr const char* kJournalFile = "journal.json";
inline constexpr const char* kBootOkFile = "boot-ok.json";
inline constexpr const char* kLastGoodFile = "last-good.json";
inline constexpr const char* kRejectedFile = "rejected.json";
inline constexpr const char* kLogFile = "update.log";
inline constexpr const char* kStagingFolder = "staging";
inline constexpr const char* kBackupFolder = "backup";
// Lies in the client folder, not in the state folder.
inline constexpr const char* kInstalledReleaseFile = "updater-release.txt";

} // namespace updater
