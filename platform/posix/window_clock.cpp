/*
 * Reads either the steady clock in whole milliseconds or a manual counter. Once
 * UseManualWindowClock sets the flag, nothing here clears it, so the manual counter serves for the
 * rest of the process.
 */
#include "platform/posix/window_clock.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

std::atomic<bool> manual{false};
std::atomic<uint64_t> manualNow{0};

uint64_t MonotonicNow() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

uint64_t WindowClockNow() {
  return manual.load() ? manualNow.load() : MonotonicNow();
}

void UseManualWindowClock() {
  if (manual.load())
    return;
  // Start where the monotonic clock stands, so tick counts taken before stay comparable.
  manualNow.store(MonotonicNow());
  // The start value is stored before the flag, so a reader that sees the flag set does not read
  // the initial zero.
  manual.store(true);
}

bool IsManualWindowClock() {
  return manual.load();
}

void AdvanceWindowClock(uint64_t ms) {
  if (manual.load())
    manualNow.fetch_add(ms);
}

}  // namespace platform
