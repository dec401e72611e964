/*
 * Makes version-4 random GUIDs from a replaceable random source, retrying it and falling back to a
 * seeded generator when it keeps failing. The source is held atomically, so SetRandomSource can
 * swap it while other threads read it, and it returns the previous one.
 */
#include "platform/guid.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

namespace platform {
namespace {

constexpr int kRetries = 10;

std::atomic<RandomSource> randomSource{&SystemRandomSource};

// Used only when the random source keeps failing. A fresh generator per call, seeded with
// what differs between calls, processes and machines: a fixed seed would give every such
// device the same id.
void FillFromSeededGenerator(std::span<uint8_t> bytes) {
  static std::atomic<uint32_t> calls{0};
  int onStack = 0;
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto address = reinterpret_cast<uintptr_t>(&onStack);
  const size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  // Each 64-bit value is split into two 32-bit halves; the call counter keeps two calls in the
  // same clock tick from getting the same seed.
  std::seed_seq seed{static_cast<uint32_t>(wall),    static_cast<uint32_t>(wall >> 32),
                     static_cast<uint32_t>(steady),  static_cast<uint32_t>(steady >> 32),
                     static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32),
                     static_cast<uint32_t>(thread),  static_cast<uint32_t>(::getpid()),
                     calls.fetch_add(1) + 1};
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  for (uint8_t& b : bytes)
    b = static_cast<uint8_t>(byte(generator));
}

void FillRandom(std::span<uint8_t> bytes) {
  const RandomSource source = randomSource.load();
  // With kRetries at 10 the source gets eleven attempts in all before the fallback.
  for (int attempt = 0; attempt <= kRetries; ++attempt) {
    if (source(bytes))
      return;
  }
  FillFromSeededGenerator(bytes);
}

}  // namespace

bool SystemRandomSource(std::span<uint8_t> bytes) {
  size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may fill fewer bytes than asked, so the loop carries on from where it stopped;
    // interrupted calls are retried.
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

RandomSource SetRandomSource(RandomSource source) {
  return randomSource.exchange(source);
}

Guid NewRandomGuid() {
  uint8_t bytes[16];
  FillRandom(bytes);
  Guid guid{};
  // The bytes are copied field by field in host byte order; the version and variant bits are then
  // overwritten, leaving 122 random bits.
  std::memcpy(&guid.data1, bytes, 4);
  std::memcpy(&guid.data2, bytes + 4, 2);
  std::memcpy(&guid.data3, bytes + 6, 2);
  std::memcpy(guid.data4.data(), bytes + 8, 8);
  // E.g. data3 0xABCD becomes 0x4BCD, and data4[0] 0xFF becomes 0xBF.
  guid.data3 = static_cast<uint16_t>((guid.data3 & 0x0FFF) | 0x4000);   // version 4
  guid.data4[0] = static_cast<uint8_t>((guid.data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return guid;
}

}  // namespace platform
