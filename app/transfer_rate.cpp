#include "app/transfer_rate.h"

namespace {

// The speed follows the last few seconds, so a stall or a burst shows soon.
constexpr auto kWindow = std::chrono::seconds(3);
// A shorter span says too little about the speed to show it.
constexpr auto kShortestSpan = std::chrono::seconds(1);

}  // namespace

void TransferRate::Add(Clock::time_point now, int64_t received) {
  if (!samples_.empty() && (received < samples_.back().received || now < samples_.back().time))
    samples_.clear();
  samples_.push_back({now, received});
  // The oldest sample kept is the newest one at least a window old.
  while (samples_.size() > 2 && now - samples_[1].time >= kWindow)
    samples_.pop_front();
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
