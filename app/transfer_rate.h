// The speed of a download over its last few seconds, from snapshots of the bytes received.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

class TransferRate {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes the bytes received by `now`. Fewer bytes than before mean the download started
  // over: what was measured before no longer counts.
  void Add(Clock::time_point now, int64_t received);
  void Reset() { samples_.clear(); }

  // Bytes per second over the last few seconds; none until a second has been measured.
  std::optional<double> BytesPerSecond() const;

 private:
  struct Sample {
    Clock::time_point time;
    int64_t received;
  };
  std::deque<Sample> samples_;
};
