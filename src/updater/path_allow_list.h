// Which relative paths a release may write or delete, and the join of a relative path onto a base folder that
// refuses anything outside it. isAllowedUpdatePath is a pure test on the text; ensureInsideClientDir asks the file
// system (links followed). Free functions; the exact list is built once, thread-safely, on first use.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace updater {

// A manifest or journal path ("/" separated, UTF-8) that the allow-list accepts: at most 240 bytes, no empty, ".",
// ".." or otherwise unsafe segment, and one of the listed files, folders or top-level library names.
[[nodiscard]] bool isAllowedUpdatePath(std::string_view path);

// A copy with the bytes A to Z lower-cased; every other byte, also of UTF-8 sequences, unchanged.
[[nodiscard]] std::string toLowerAscii(std::string_view text);

// `base` joined with `relative`. Throws "Caminho externo a pasta do cliente recusado." unless the join, resolved
// through the file system, lies strictly inside the resolved base (compared byte for byte), and passes on the
// failures of checkUpdateDestination. Returns the plain join, not the resolved form.
[[nodiscard]] std::filesystem::path ensureInsideClientDir(const std::filesystem::path& base, std::string_view relative);

// The absolute `path` with its nearest existing ancestor (or itself) made canonical, links resolved, and the missing
// rest appended as written, lexically normalised. Throws "Sem acesso para verificar o destino da atualizacao." when
// a prefix cannot be examined, "Destino invalido." when no prefix exists, and the file-system error "canonical".
[[nodiscard]] std::filesystem::path checkUpdateDestination(const std::filesystem::path& path);

} // namespace updater
