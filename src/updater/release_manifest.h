// The check of a staged release against its manifest ("pending.json") and the limits, before anything changes:
// release identifier, paths (allow-list and containment), digests' form, sizes and their total, and every staged
// file's size and SHA-256. Reads stateDir/"staging"/<release>; writes nothing. Single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "updater/control_files.h"

namespace updater {

inline constexpr size_t kMaxManifestFiles = 20000;
inline constexpr uint64_t kMaxFileSize = 104857600;              // 100 MiB
inline constexpr uint64_t kMaxLlvmFileSize = 152425543;          // the one larger file a renderer ships
inline constexpr const char* kLlvmPath = "renderizadores/mesa/libLLVM-23.dll"; // exact, case-sensitive
inline constexpr uint64_t kMaxReleaseSize = 2147483648;          // 2 GiB in all

// The refusals, each the updater's own text also for a manifest of the wrong shape (written by the client side, it
// may hold anything): the manifest itself (not JSON, not an object, a "release" that is not a text, "files"), one
// "files" entry (not an object, a member missing or of the wrong type), one element of "removed".
inline constexpr const char* kInvalidManifest = "Pacote de atualizacao invalido.";
inline constexpr const char* kRefusedEntry = "Arquivo ou metadado de atualizacao recusado.";
inline constexpr const char* kRefusedRemoval = "Remocao de arquivo recusada.";

// Returns when the manifest and every staged file pass. Otherwise throws an UpdateError (kInvalidManifest,
// kRefusedEntry, "Pacote excedeu o limite de tamanho.", "Arquivo incompleto ou SHA-256 incorreto: <path>",
// kRefusedRemoval), or the error of the file system or ensureInsideClientDir that stopped it.
void validateStagedRelease(const json& manifest);

// A manifest entry's "size" as an unsigned 64-bit value: an integer as it is, a floating-point number truncated; a
// negative number, or one that is not finite or does not fit, is UINT64_MAX (above every limit). A non-number (a
// boolean too) throws UpdateError kRefusedEntry.
[[nodiscard]] uint64_t manifestSize(const json& size);

// The texts of "removed" (missing or null: none), walked with the JSON library's iteration, of a manifest that
// passed validateStagedRelease.
[[nodiscard]] std::vector<std::string> removedPaths(const json& manifest);

} // namespace updater
