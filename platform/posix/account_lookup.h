// What the account and group lookups of the platform layer share.
#pragma once

#include <cerrno>
#include <vector>

namespace platform {

// getpw*_r and getgr*_r need a caller buffer; grow it until the entry fits. `lookup` takes
// the buffer and returns the call's error number; true when the entry was found.
template <typename Lookup>
bool WithGrowingBuffer(Lookup lookup) {
  std::vector<char> buffer(1024);
  for (;;) {
    int error = lookup(buffer);
    if (error != ERANGE)
      return error == 0;
    if (buffer.size() >= (1u << 20))
      return false;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform
