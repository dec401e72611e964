// The speed of a download, from snapshots of the bytes received: over its last few seconds
// (BytesPerSecond, for lines that follow every change), and smoothed (Smoothed, for figures
// a reader should be able to follow: they settle instead of jumping with every burst).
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
  void Reset();

  // Bytes per second over the last few seconds; none until a second has been measured.
  std::optional<double> BytesPerSecond() const;

  // An exponential moving average of the speed, each second's measure weighed by how long it
  // covered, so that older seconds fade over a few seconds; none until a second has been
  // measured.
  std::optional<double> Smoothed() const { return smoothed_; }

 private:
  struct Sample {
    Clock::time_point time;
    int64_t received;
  };
  std::deque<Sample> samples_;
  // The snapshot the next step of the average measures from.
  std::optional<Sample> averagedUpTo_;
  std::optional<double> smoothed_;
};
