// One whole run of MorlixaUpdater: folders, options, the per-folder lock, the wait for the client, recovery of an
// unfinished update, the apply, the start of the client and its boot confirmation, and the failure report. Called
// once from main(); single-threaded.
#pragma once

#include <string>

#include "updater/control_files.h"

namespace updater {

// Exit code 0 for every normal end (another updater holds the folder, a client runs, the cycle completed, a failed
// first start was rolled back), 1 when the own executable path cannot be read or a failure reached the report.
[[nodiscard]] int updaterMain(int argc, char** argv);

// Settles a journal left by an earlier run: finalizes on a boot confirmation, rolls back when its client has ended.
// False when that client still runs (the run then stops, changing nothing).
[[nodiscard]] bool recoverInterruptedUpdate();

// The failure report: one line in "update.log" (dropped when it cannot be written) and, unless silent, the message
// on standard error.
void reportUpdateFailure(const std::string& text);

} // namespace updater
