// SHA-256 of a file's bytes, streamed through one 64 KiB buffer (OpenSSL), as 64 lower-case hexadecimal digits.
// Every verification of the updater (staged, installed and backed-up files) uses it. Any thread.
#pragma once

#include <filesystem>
#include <string>

namespace updater {

// Throws "Arquivo da atualizacao ausente ou bloqueado." for a missing file or one that is not a regular file, and
// "Leitura incompleta durante a verificacao." when reading stops before the end.
[[nodiscard]] std::string sha256OfFile(const std::filesystem::path& path);

} // namespace updater
