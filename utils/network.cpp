/*
 * Packs the platform connectivity flags and a status derived from them into one 32-bit value.
 */
#include "utils/network.h"

#include "platform/network_status.h"
#include "utils/debug_log.h"

namespace Utils {
namespace {

constexpr uint32_t kConnected = 0;
constexpr uint32_t kNoConnectivity = 1;
constexpr uint32_t kNoInternet = 2;

}  // namespace

uint32_t CheckNetwork() {
  const uint32_t flags = platform::GetConnectivity();
  uint32_t status = kConnected;
  // No flags at all means no connectivity. Flags with neither internet bit mean local connectivity
  // only.
  if (flags == 0) {
    KT_LOG(L"Utils::CheckNetwork", 245, L"GetConnectivity %d", static_cast<int>(flags));
    status = kNoConnectivity;
  } else if (!(flags &
               (platform::kConnectivityIpv4Internet | platform::kConnectivityIpv6Internet))) {
    KT_LOG(L"Utils::CheckNetwork", 254, L"get_IsConnectedToInternet:%d", 0);
    status = kNoInternet;
  }
  // Example: flags 0 give status 1, so the result is 0 | (1 << 16) = 0x10000.
  return flags | (status << 16);
}

}  // namespace Utils
