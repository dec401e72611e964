#include "session/transfer_rate.h"

#include <cmath>

namespace {

// The speed follows the last few seconds, so a stall or a burst shows soon.
constexpr auto kWindow = std::chrono::seconds(3);
// A shorter span says too little about the speed to show it.
constexpr auto kShortestSpan = std::chrono::seconds(1);
// The average takes a step per second at most; a second's measure has faded to a third
// of its weight after this long.
constexpr auto kAverageStep = std::chrono::seconds(1);
constexpr double kFadeSeconds = 3.0;

}  // namespace

void TransferRate::Add(Clock::time_point now, int64_t received) {
  if (!samples_.empty() && (received < samples_.back().received || now < samples_.back().time))
    Reset();
  samples_.push_back({now, received});
  // The oldest sample kept is the newest one at least a window old.
  while (samples_.size() > 2 && now - samples_[1].time >= kWindow)
    samples_.pop_front();

  if (!averagedUpTo_) {
    averagedUpTo_ = Sample{now, received};
    return;
  }
  const std::chrono::duration<double> step = now - averagedUpTo_->time;
  if (now - averagedUpTo_->time < kAverageStep)
    return;
  const double measured = static_cast<double>(received - averagedUpTo_->received) / step.count();
  if (!smoothed_) {
    smoothed_ = measured;
  } else {
    const double weight = 1.0 - std::exp(-step.count() / kFadeSeconds);
    *smoothed_ += weight * (measured - *smoothed_);
  }
  averagedUpTo_ = Sample{now, received};
}

void TransferRate::Reset() {
  samples_.clear();
  averagedUpTo_.reset();
  smoothed_.reset();
}

std::optional<double> TransferRate::BytesPerSecond() const {
  if (samples_.size() < 2)
    return std::nullopt;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  if (last.time - first.time < kShortestSpan)
    return std::nullopt;
  const std::chrono::duration<double> span = last.time - first.time;
  return static_cast<double>(last.received - first.received) / span.count();
}
