/*
 * Turns the updater's argument list into the wait process id and the silent flag, and rejects
 * unknown options with UpdateError. parseWaitPid reads the number by hand and throws stoul-style
 * messages.
 */
#include "updater/updater_options.h"

#include "updater/update_error.h"

namespace updater {

uint32_t parseWaitPid(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        throw UpdateError("invalid stoul argument");
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // The check runs after each digit, so a long digit string throws before the 64-bit value
        // can overflow; "4294967296" fails on its last digit.
        if (value > UINT32_MAX)
            throw UpdateError("stoul argument out of range");
    }
    const auto number = static_cast<uint32_t>(value);
    // Negation wraps modulo 2^32, so "-1" gives 4294967295.
    return negative ? static_cast<uint32_t>(0u - number) : number;
}

uint32_t parseUpdaterOptions(const std::vector<std::string>& arguments, bool& silentFlag)
{
    uint32_t waitPid = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--silent") {
            silentFlag = true;
        } else if (option == "--wait-pid") {
            if (i + 1 == arguments.size())
                throw UpdateError("Parametro do atualizador invalido.");
            // The ++i consumes the value, so "--wait-pid --silent" reads "--silent" as the number
            // and throws.
            waitPid = parseWaitPid(arguments[++i]);
        } else if (option != "--apply" && option != "--launch") {
            throw UpdateError("Parametro do atualizador invalido.");
        }
    }
    return waitPid;
}

} // namespace updater
