// The updater's command line: "--silent", "--wait-pid <id>", "--apply", "--launch", taken left to right.
// Called once by updaterMain; single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// Returns the "--wait-pid" value (0 = do not wait; a later option overrides an earlier one) and sets `silentFlag`
// as soon as "--silent" is seen, so an option that fails after it is already reported silently. Throws
// "Parametro do atualizador invalido." for an unknown option or a "--wait-pid" without value, and the number errors
// of parseWaitPid.
[[nodiscard]] uint32_t parseUpdaterOptions(const std::vector<std::string>& arguments, bool& silentFlag);

// An unsigned decimal number of 32 bits: leading white space and one sign accepted, digits up to the first
// non-digit; a "-" negates modulo 2^32. Throws "invalid stoul argument" without digits and
// "stoul argument out of range" above 4294967295.
[[nodiscard]] uint32_t parseWaitPid(std::string_view text);

} // namespace updater
