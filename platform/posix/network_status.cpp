/*
 * Works out which address families the machine can use and whether each reaches past the local
 * network. ReadNetworkFacts gathers four booleans: whether an up and running, non-loopback
 * interface carries a counted IPv4 or IPv6 address, taken from getifaddrs, and whether the kernel
 * route tables under /proc hold a usable default route for each family. ConnectivityFlags turns
 * those facts into one flag per family, and GetConnectivity chains the two. The route parsers take
 * the table as text, so a table from anywhere can be fed to them.
 */
#include "platform/network_status.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/unique_handle.h"

namespace platform {
namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream stream(line);
  return {std::istream_iterator<std::string>(stream), std::istream_iterator<std::string>()};
}

// std::stoul throws on text that is not hex or does not fit; both route parsers catch that and
// skip the line.
unsigned long Hex(const std::string& text) {
  return std::stoul(text, nullptr, 16);
}

// A route counts only when it is up, is not a reject route and does not go through the interface
// named "lo".
bool IsUsableRoute(unsigned long flags, const std::string& interfaceName) {
  return (flags & RTF_UP) && !(flags & RTF_REJECT) && interfaceName != "lo";
}

// A file that cannot be opened reads as empty text, which the parsers take as no default route.
std::string ReadWholeFile(const char* path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool IsCountedAddress(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    auto ip = reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
    return (ntohl(ip) >> 24) != 127;
  }
  if (address->sa_family == AF_INET6) {
    const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    // Link-local and loopback IPv6 addresses do not count as a usable address.
    return !IN6_IS_ADDR_LINKLOCAL(&ip) && !IN6_IS_ADDR_LOOPBACK(&ip);
  }
  // Any other family, such as a link-layer entry, never counts.
  return false;
}

void ReadAddresses(NetworkFacts& facts) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return;
  // Frees the list on every return path.
  UniqueHandle<ifaddrs, freeifaddrs> owner(list);
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    const unsigned required = IFF_UP | IFF_RUNNING;
    // An entry without an address, or one that is up but not running, is skipped; both flags are
    // required.
    if (!entry->ifa_addr || (entry->ifa_flags & required) != required)
      continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) || !IsCountedAddress(entry->ifa_addr))
      continue;
    if (entry->ifa_addr->sa_family == AF_INET)
      facts.ipv4Address = true;
    if (entry->ifa_addr->sa_family == AF_INET6)
      facts.ipv6Address = true;
  }
}

// The address decides whether the family counts at all; the route only picks internet over local.
// An address without a default route gives `local`, and a default route without an address gives
// 0.
uint32_t FamilyFlags(bool address, bool defaultRoute, uint32_t internet, uint32_t local) {
  if (!address)
    return 0;
  return defaultRoute ? internet : local;
}

}  // namespace

bool HasIpv4DefaultRoute(std::string_view procNetRoute) {
  std::istringstream table{std::string(procNetRoute)};
  std::string line;
  std::getline(table, line);  // column titles
  while (std::getline(table, line)) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    std::vector<std::string> fields = Fields(line);
    if (fields.size() < 8)
      continue;
    try {
      if (Hex(fields[1]) == 0 && Hex(fields[7]) == 0 && IsUsableRoute(Hex(fields[3]), fields[0])) {
        return true;
      }
    } catch (const std::exception&) {
      // A line that is not a route: ignore it.
    }
  }
  return false;
}

bool HasIpv6DefaultRoute(std::string_view procNetIpv6Route) {
  std::istringstream table{std::string(procNetIpv6Route)};
  for (std::string line; std::getline(table, line);) {
    // Destination PrefixLength Source SourceLength NextHop Metric RefCnt Use Flags Iface
    std::vector<std::string> fields = Fields(line);
    if (fields.size() < 10)
      continue;
    try {
      // In the IPv6 table a default route has a destination of 32 zero hex digits and prefix
      // length 0. The flags are field 8 and the interface field 9; unlike the IPv4 table, there is
      // no title line to skip.
      if (fields[0] == std::string(32, '0') && Hex(fields[1]) == 0 &&
          IsUsableRoute(Hex(fields[8]), fields[9])) {
        return true;
      }
    } catch (const std::exception&) {
      // A line that is not a route: ignore it.
    }
  }
  return false;
}

NetworkFacts ReadNetworkFacts() {
  NetworkFacts facts;
  ReadAddresses(facts);
  facts.ipv4DefaultRoute = HasIpv4DefaultRoute(ReadWholeFile("/proc/net/route"));
  facts.ipv6DefaultRoute = HasIpv6DefaultRoute(ReadWholeFile("/proc/net/ipv6_route"));
  return facts;
}

uint32_t ConnectivityFlags(const NetworkFacts& facts) {
  uint32_t ipv4 = FamilyFlags(facts.ipv4Address, facts.ipv4DefaultRoute, kConnectivityIpv4Internet,
                              kConnectivityIpv4LocalNetwork);
  uint32_t ipv6 = FamilyFlags(facts.ipv6Address, facts.ipv6DefaultRoute, kConnectivityIpv6Internet,
                              kConnectivityIpv6LocalNetwork);
  // With neither family usable the answer is 0, with no NoTraffic bits at all.
  if (ipv4 == 0 && ipv6 == 0)
    return 0;
  // When only one family is usable, the other is reported as NoTraffic: IPv4 with a default route
  // and no IPv6 address gives kConnectivityIpv4Internet | kConnectivityIpv6NoTraffic.
  if (ipv4 == 0)
    ipv4 = kConnectivityIpv4NoTraffic;
  if (ipv6 == 0)
    ipv6 = kConnectivityIpv6NoTraffic;
  return ipv4 | ipv6;
}

uint32_t GetConnectivity() {
  return ConnectivityFlags(ReadNetworkFacts());
}

}  // namespace platform
