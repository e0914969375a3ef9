/*
 * Checks listSubnetAddresses, which takes an IPv4 address in network byte order and a prefix
 * length and returns the addresses of that network in ascending order. For prefixes 16 to 31 it
 * skips addresses whose last octet is 0 or 255; from 32 on it returns the address alone, and below
 * 16 it returns nothing and logs a warning, captured here with LogMark. The helpers convert
 * between dotted text and s_addr values with inet_pton and inet_ntop.
 */
#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/logger.h"
#include "core/network_utils.h"
#include "support/log_history.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

namespace {

uint32_t address(const char* text)
{
    // Returns the address in network byte order; a bad literal fails the test through EXPECT_EQ
    // rather than aborting it.
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, text, &parsed), 1) << text;
    return parsed.s_addr;
}

std::vector<std::string> texts(const std::vector<uint32_t>& addresses)
{
    std::vector<std::string> result;
    for (const uint32_t value : addresses) {
        in_addr raw{value};
        char buffer[INET_ADDRSTRLEN];
        result.emplace_back(inet_ntop(AF_INET, &raw, buffer, sizeof(buffer)));
    }
    return result;
}

TEST(ListSubnetAddresses, SmallNetworksListHostsInOrder)
{
    EXPECT_THAT(texts(listSubnetAddresses(address("10.0.0.0"), 30)), ElementsAre("10.0.0.1", "10.0.0.2", "10.0.0.3"));
    // Any address inside the network names the same network.
    EXPECT_THAT(texts(listSubnetAddresses(address("10.0.0.2"), 30)), ElementsAre("10.0.0.1", "10.0.0.2", "10.0.0.3"));
    EXPECT_THAT(texts(listSubnetAddresses(address("10.0.0.6"), 31)), ElementsAre("10.0.0.6", "10.0.0.7"));
    EXPECT_THAT(texts(listSubnetAddresses(address("10.0.0.254"), 31)), ElementsAre("10.0.0.254"));
}

TEST(ListSubnetAddresses, PrefixOf32OrMoreGivesTheAddressAlone)
{
    // From 32 on there is no host part, so the address comes back alone, even with a last octet of
    // 0 or 255.
    for (const uint8_t prefix : {32, 33, 255}) {
        EXPECT_THAT(texts(listSubnetAddresses(address("192.168.1.0"), prefix)), ElementsAre("192.168.1.0"));
        EXPECT_THAT(texts(listSubnetAddresses(address("192.168.1.255"), prefix)), ElementsAre("192.168.1.255"));
    }
}

TEST(ListSubnetAddresses, Slash24SkipsNetworkAndBroadcastOctets)
{
    const std::vector<std::string> listed = texts(listSubnetAddresses(address("192.168.1.77"), 24));
    ASSERT_THAT(listed, SizeIs(254));
    EXPECT_EQ(listed.front(), "192.168.1.1");
    EXPECT_EQ(listed.back(), "192.168.1.254");
}

TEST(ListSubnetAddresses, Slash16SkipsZeroAndAllOnesLastOctetInEverySubnet)
{
    const std::vector<uint32_t> listed = listSubnetAddresses(address("172.16.200.9"), 16);
    // 256 values of the third octet, each with last octets 1 to 254, give 65,024 addresses; index
    // 253 is the last of 172.16.0.x and 254 the first of 172.16.1.x.
    ASSERT_THAT(listed, SizeIs(256 * 254));
    EXPECT_THAT(texts({listed.front(), listed[253], listed[254], listed.back()}),
                ElementsAre("172.16.0.1", "172.16.0.254", "172.16.1.1", "172.16.255.254"));
    // ntohl turns each value into host order, so the comparison follows dotted order.
    for (size_t i = 1; i < listed.size(); ++i)
        ASSERT_LT(ntohl(listed[i - 1]), ntohl(listed[i])) << "ascending order at " << i;
}

TEST(ListSubnetAddresses, PrefixBelowSixteenGivesNothingAndWarns)
{
    for (const uint8_t prefix : {0, 1, 8, 15}) {
        SCOPED_TRACE(prefix);
        // LogMark collects only records logged after it is made, so each prefix sees its own
        // warning.
        const LogMark mark;
        EXPECT_THAT(listSubnetAddresses(address("10.0.0.0"), prefix), IsEmpty());
        const std::vector<Logger::LogMessage> logged = mark.records();
        ASSERT_THAT(logged, Not(IsEmpty()));
        EXPECT_EQ(logged.back().level, Fw::LogWarning);
        EXPECT_THAT(logged.back().text, HasSubstr("prefix /" + std::to_string(prefix) + " "));
    }
}

} // namespace
