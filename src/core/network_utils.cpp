/*
 * Expands an IPv4 address and prefix into its network's host addresses: it clears the host bits to
 * find the network, counts through every host value, and converts from network byte order on entry
 * and back on each stored address.
 */
#include "core/network_utils.h"

#include <arpa/inet.h>

#include "core/logger.h"

std::vector<uint32_t> listSubnetAddresses(uint32_t addressNetworkOrder, uint8_t prefix)
{
    if (prefix >= 32)
        return {addressNetworkOrder};
    if (prefix < MinListedSubnetPrefix) {
        g_logger.warning("listSubnetAddresses: prefix /{} is below /{}; a network of {} addresses is not listed",
                         prefix, MinListedSubnetPrefix, uint64_t{1} << (32 - prefix));
        return {};
    }

    // For /24 this is 0xFF, so 256 candidates are tried and 254 are kept once the last octets 0
    // and 255 are dropped.
    const uint32_t hostMask = UINT32_MAX >> prefix;
    const uint32_t network = ntohl(addressNetworkOrder) & ~hostMask;
    std::vector<uint32_t> addresses;
    addresses.reserve(uint64_t{hostMask} + 1);
    // 64-bit counter: a 32-bit one could never pass a host mask of all ones.
    for (uint64_t host = 0; host <= hostMask; ++host) {
        const uint32_t address = network | static_cast<uint32_t>(host);
        const uint32_t lastOctet = address & 0xFF;
        if (lastOctet != 0 && lastOctet != 255)
            addresses.push_back(htonl(address));
    }
    return addresses;
}
