// Replaces the random source of platform::NewRandomGuid for the life of the object with one
// that fails a given number of times (or always) and then hands out the bytes 0, 1, 2, ...
#pragma once

#include <atomic>
#include <climits>
#include <numeric>
#include <span>

#include "platform/guid.h"

namespace test {

class ScopedRandomSource {
 public:
  static constexpr int kAlwaysFails = INT_MAX;

  explicit ScopedRandomSource(int failures) {
    failuresLeft_ = failures;
    calls_ = 0;
    previous_ = platform::SetRandomSource(&Source);
  }
  ~ScopedRandomSource() { platform::SetRandomSource(previous_); }
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

  // How often the source was asked.
  int Calls() const { return calls_; }

 private:
  static bool Source(std::span<uint8_t> bytes) {
    ++calls_;
    if (failuresLeft_ == kAlwaysFails || failuresLeft_-- > 0)
      return false;
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return true;
  }

  static inline std::atomic<int> failuresLeft_{0};
  static inline std::atomic<int> calls_{0};
  platform::RandomSource previous_;
};

}  // namespace test
