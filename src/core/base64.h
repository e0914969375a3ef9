// Strict base64 (RFC 4648, standard alphabet, "=" padding): the decoder accepts only the canonical form a
// correct encoder writes, so two different texts never decode to the same bytes. Pure functions; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base64 {

std::string encode(std::string_view bytes);
// Nothing for a length that is not a multiple of 4, a character outside the alphabet, misplaced or
// excess padding, or non-zero bits after the last encoded byte.
std::optional<std::string> decode(std::string_view text);

} // namespace base64
