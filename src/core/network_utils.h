// Listing the host addresses of an IPv4 network for scripts (a global there). Stateless: any thread may call.
#pragma once

#include <cstdint>
#include <vector>

// Smallest prefix that is listed: /16 already gives 65,534 addresses, and a shorter one would ask for up to
// 2^32 of them.
inline constexpr uint8_t MinListedSubnetPrefix = 16;

// Addresses in network byte order. A prefix of 32 or more gives the address alone; otherwise every address of
// the network in ascending order, leaving out those whose last octet is 0 or 255. A prefix below
// MinListedSubnetPrefix gives an empty list and a warning in the log.
std::vector<uint32_t> listSubnetAddresses(uint32_t addressNetworkOrder, uint8_t prefix);
