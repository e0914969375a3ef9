// The updater's dealings with the client program: finding a running client of this folder, telling whether a process
// still runs, and starting the client with the release it must confirm in MORLIXA_UPDATE_BOOT. Uses updater::clientDir
// and updater::stateDir; the updater is single-threaded.
#pragma once

#include <cstdint>

namespace updater {

inline constexpr const char* kBootVariable = "MORLIXA_UPDATE_BOOT";
// The client executables, relative to clientDir, under the names a release ships on every system.
inline constexpr const char* kPrimaryExecutable = "Calvendra.exe";
inline constexpr const char* kOlderExecutables[] = {"MorlixA.exe", "Quendar.exe"};
inline constexpr const char* kRendererVariants[] = {
    "renderizadores/opengl/MorlixA.exe",
    "renderizadores/angle/MorlixA.exe",
    "renderizadores/mesa/MorlixA.exe",
};

// A running client of this folder: with `parent` 0 any top-level or renderer-variant executable; otherwise only a
// renderer variant started by `parent`, which on Linux is a child of it or a member of its process group (a child
// keeps the group after its parent ends; launchClient makes every client lead its own group). 0 when none runs.
// Throws "Nao foi possivel conferir os clientes abertos." when the process list cannot be read.
[[nodiscard]] uint32_t findRunningClient(uint32_t parent);

// False for 0 and for processes that have ended (zombies and our own children included: an ended child is reaped
// here); true while the process runs or exists without our right to inspect it.
[[nodiscard]] bool isProcessAlive(uint32_t pid);

// Sets (or removes, without a journal) MORLIXA_UPDATE_BOOT, refreshes the older executable names from the primary
// one, and starts the client in clientDir with posix_spawn; returns its process id. The started process leads a new
// process group. Failures: those of the journal read and of the refresh, or, after the log line
// "Falha ao abrir motor. WinError=<errno>", "Nao foi possivel abrir o motor. Consulte .morlixa-update/update.log.".
[[nodiscard]] uint32_t launchClient();

} // namespace updater
