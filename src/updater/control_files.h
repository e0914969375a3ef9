// The updater's control files and the file operations every part of it uses: the atomic write of a control file,
// the bounded read, the log line, the atomic replacement of one client file and the test of a release identifier.
// Paths are absolute; the state folder is updater::stateDir. Free functions; the updater is single-threaded.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace updater {

using json = nlohmann::json;

// Control files (and "updater-release.txt") are read only up to this size: 4 MiB.
inline constexpr uint64_t kControlFileLimit = 4194304;
// Control files nest a few levels; a deeper document (written by someone else) is malformed, since walking it
// recursively would overflow the stack.
inline constexpr int kMaxControlJsonDepth = 256;

// Writes `text` whole to `path` through "<path>.tmp-<pid>" and one move over the target, so a reader sees the old or
// the new file. Creates missing parent folders. Throws "Falha ao gravar arquivo de controle." or
// "Falha ao confirmar arquivo de controle." (or a file-system error).
void writeControlFile(const std::filesystem::path& path, std::string_view text);

// The whole file, or "" when it does not exist. A file over `limit` bytes, also one that grows past it while it is
// read, throws "Arquivo de controle excedeu o limite."; one that is not a regular file (a FIFO, for instance) throws
// a file-system error or "Nao foi possivel ler o arquivo de controle.", never waits.
[[nodiscard]] std::string readControlFileWithLimit(const std::filesystem::path& path, uint64_t limit);

// Strict JSON (no comments) nested at most kMaxControlJsonDepth levels; the JSON library's parse error otherwise.
[[nodiscard]] json parseControlJson(std::string_view text);

// The file parsed with parseControlJson (4 MiB limit); a missing or empty file gives an empty object.
[[nodiscard]] json readControlFile(const std::filesystem::path& path);

// readControlFile with the updater's own text for a file that is not strict JSON (or nests too deep): throws
// UpdateError(invalidText) where the other throws the JSON library's parse error.
[[nodiscard]] json readControlFile(const std::filesystem::path& path, const char* invalidText);

// Control files are compact JSON with object members in ascending byte order of their names.
[[nodiscard]] std::string compactJson(const json& document);

// Appends "<local time> <text>\r\n" to stateDir/"update.log". A log that cannot be opened, is not a regular file
// or is a link drops the line; so does a state folder that resolves outside the client folder.
void appendUpdateLog(std::string_view text);
// "2026-3-7 9:5:7": the time stamp of a log line, numbers without leading zeros.
[[nodiscard]] std::string formatLogTimestamp(const std::tm& time);

// 14 digits, "-", 32 lower-case hexadecimal digits, and nothing else.
[[nodiscard]] bool isValidReleaseId(const std::string& text);

// Replaces `destination` with a copy of `source` through "<destination>.update-<pid>" and one move, creating missing
// parent folders. The destination is the old file or the whole new one, never a part. Throws a file-system error
// ("create_directories", "copy_file", "remove") or "Windows recusou substituir um arquivo. A versao anterior sera
// preservada.".
void replaceFileAtomically(const std::filesystem::path& source, const std::filesystem::path& destination);

// The text member `key` of a control document; "" when the document has no such member. A document that is not an
// object, or a member that is not a text, throws UpdateError(invalidText).
[[nodiscard]] std::string textMember(const json& document, const char* key, const char* invalidText);

} // namespace updater
