// The clock of the message loop's timers and GetTickCount: the monotonic clock, or a manual
// one that only moves when told to (the headless backend's tests).
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start.
uint64_t WindowClockNow();

// From now on the clock stands still except for AdvanceWindowClock.
void UseManualWindowClock();
bool IsManualWindowClock();
// Moves the manual clock forward; nothing when the clock is the monotonic one.
void AdvanceWindowClock(uint64_t ms);

}  // namespace platform
