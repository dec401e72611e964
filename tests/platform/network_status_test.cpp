/*
 * Checks how the address and default-route facts of each IP family combine into connectivity
 * flags, and how a default route is found in IPv4 and IPv6 routing-table text. Each routing-table
 * reader takes the table as a string, so every case feeds lines built in the test.
 */
#include "platform/network_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::NetworkFacts;

TEST(NetworkStatus, FlagsPerAddressFamily) {
  constexpr uint32_t v4Local = platform::kConnectivityIpv4LocalNetwork;
  constexpr uint32_t v4Internet = platform::kConnectivityIpv4Internet;
  constexpr uint32_t v6Local = platform::kConnectivityIpv6LocalNetwork;
  constexpr uint32_t v6Internet = platform::kConnectivityIpv6Internet;
  constexpr uint32_t v4None = platform::kConnectivityIpv4NoTraffic;
  constexpr uint32_t v6None = platform::kConnectivityIpv6NoTraffic;
  struct Case {
    NetworkFacts facts;
    uint32_t expected;
  } cases[] = {
      {{false, false, false, false}, 0},
      {{false, false, true, true}, 0},  // routes without addresses lead nowhere
      {{true, false, false, false}, v4Local | v6None},
      {{true, false, true, false}, v4Internet | v6None},
      {{false, true, false, false}, v4None | v6Local},
      {{false, true, false, true}, v4None | v6Internet},
      {{true, true, true, false}, v4Internet | v6Local},
      {{true, true, true, true}, v4Internet | v6Internet},
  };
  // A family with an address reports internet if it also has a default route and local network if
  // not; a family without an address reports no traffic only when the other family has one, and
  // with no address at all the result is 0.
  for (const auto& c : cases) {
    const NetworkFacts& f = c.facts;
    EXPECT_EQ(platform::ConnectivityFlags(f), c.expected)
        << f.ipv4Address << f.ipv6Address << f.ipv4DefaultRoute << f.ipv6DefaultRoute;
  }
}

TEST(NetworkStatus, Ipv4DefaultRouteFromTheRoutingTable) {
  // Route lines are tab-separated; the cases show that a default route needs destination and mask
  // 00000000 on an interface other than lo or *, and that flags 0002 or 0201 do not count.
  const std::string header =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    std::string routes;
    bool expected;
  } cases[] = {
      {"", false},
      {"eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", true},
      {"ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", true},
      {"eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false},  // a subnet
      {"lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false},
      {"*\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n", false},     // unreachable
      {"eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},  // not up
      {"eth0\tzz\n", false},
  };
  for (const auto& c : cases) {
    // Without the header, the single route line is taken as the header and never read, so the
    // second expectation is always false.
    EXPECT_EQ(platform::HasIpv4DefaultRoute(header + c.routes), c.expected) << c.routes;
    EXPECT_FALSE(platform::HasIpv4DefaultRoute(c.routes)) << "the first line is the header";
  }
}

TEST(NetworkStatus, Ipv6DefaultRouteFromTheRoutingTable) {
  const std::string zero(32, '0');
  // route builds one space-separated line with destination and prefix length first, flags and
  // device last, and the other fields fixed.
  auto route = [&](const std::string& destination, const char* length, const char* flags,
                   const char* device) {
    return destination + " " + length + " " + zero + " 00 " + zero + " 00000400 00000002 " +
           "00000000 " + flags + "     " + device + "\n";
  };
  // In these cases only an all-zero destination with length 00, flags 00000003 and device eth0
  // counts; flags 00000001 or 00000002 alone, length 40, device lo, and the unreachable entry do
  // not.
  const std::string subnet = route("fd000000000000000000000000000000", "40", "00000001", "eth0");
  const std::string unreachable = route(zero, "00", "00200200", "lo");
  struct Case {
    std::string routes;
    bool expected;
  } cases[] = {
      {"", false},
      {subnet + unreachable, false},
      {subnet + route(zero, "00", "00000003", "eth0") + unreachable, true},
      {route(zero, "00", "00000001", "lo"), false},
      {route(zero, "00", "00000002", "eth0"), false},
      {route(zero, "40", "00000001", "eth0"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::HasIpv6DefaultRoute(c.routes), c.expected) << c.routes;
}

}  // namespace
