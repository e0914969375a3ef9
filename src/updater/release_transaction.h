// The updater's transaction: installing a checked, staged release under a journal with verified backups, and putting
// the client folder back as the journal describes. Works in updater::clientDir and updater::stateDir ("staging",
// "backup", "journal.json"). Called by the run (updaterMain) only; single-threaded.
#pragma once

#include "updater/control_files.h"

namespace updater {

// True when the release of "pending.json" was installed and now waits for the client's boot confirmation. False
// when nothing is pending, the release was rejected before, the manifest is unreadable (logged), or the apply
// failed, in which case the release is rejected and anything already changed is rolled back. Throws for a manifest
// or "rejected.json" of the wrong shape, and for failures of its own rejection or rollback.
[[nodiscard]] bool applyPendingRelease();

// Verifies every path and needed backup of the journal first (changing nothing if one fails), then restores changed
// files and deletes added ones from the last operation to the first, writes "previousRelease" to
// "updater-release.txt", rejects the release and removes "journal.json" and "pending.json". Throws on any refusal:
// "Registro de recuperacao invalido.", "Caminho de recuperacao recusado.",
// "Copia anterior incompleta; nenhuma exclusao sera feita.", or the error of a file operation.
void rollbackFromJournal(const json& journal);

} // namespace updater
