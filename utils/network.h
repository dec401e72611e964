// The network check of the installation wizard.
#pragma once

#include <cstdint>

namespace Utils {

// The connectivity flags (platform/network_status.h) in the low 16 bits and a status in the
// high 16 bits: 0 = connected to the internet, 1 = no connectivity at all, 2 = some
// connectivity but no internet access.
uint32_t CheckNetwork();

}  // namespace Utils
