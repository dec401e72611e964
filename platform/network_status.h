// Connectivity of this machine, in the flag values of the Network List Manager of the
// desktop platform the installer was first written for.
//
// Per address family: INTERNET when there is a default route of that family (not through
// the loopback interface) and an up, non-loopback interface with an address of that family;
// else LOCALNETWORK when such an address exists. When one family has connectivity and the
// other has none, the other is marked NOTRAFFIC. No address at all: 0. IPv6 link-local
// addresses do not count. The SUBNET flags are never reported.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr uint32_t kConnectivityIpv4NoTraffic = 0x1;
inline constexpr uint32_t kConnectivityIpv6NoTraffic = 0x2;
inline constexpr uint32_t kConnectivityIpv4Subnet = 0x10;
inline constexpr uint32_t kConnectivityIpv4LocalNetwork = 0x20;
inline constexpr uint32_t kConnectivityIpv4Internet = 0x40;
inline constexpr uint32_t kConnectivityIpv6Subnet = 0x100;
inline constexpr uint32_t kConnectivityIpv6LocalNetwork = 0x200;
inline constexpr uint32_t kConnectivityIpv6Internet = 0x400;

// What the flags are made of.
struct NetworkFacts {
  bool ipv4Address = false;  // an up, non-loopback interface has one
  bool ipv6Address = false;  // the same, link-local addresses left out
  bool ipv4DefaultRoute = false;
  bool ipv6DefaultRoute = false;
};

// The facts of the network namespace the process runs in.
NetworkFacts ReadNetworkFacts();

uint32_t ConnectivityFlags(const NetworkFacts& facts);

// ConnectivityFlags(ReadNetworkFacts()).
uint32_t GetConnectivity();

// Whether a routing table in the text form of /proc/net/route, or of /proc/net/ipv6_route,
// holds a usable default route through an interface other than the loopback one.
bool HasIpv4DefaultRoute(std::string_view procNetRoute);
bool HasIpv6DefaultRoute(std::string_view procNetIpv6Route);

}  // namespace platform
