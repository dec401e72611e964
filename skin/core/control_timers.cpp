// CControlTimers: native timers by (control, id).
#include "skin/core/control_timers.h"

#include <algorithm>

#include "platform/window_system.h"

namespace SkinUI {

// One record per (control, id). KillTimer(control, id) only clears active, so the record keeps its
// native id reserved and a later SetTimer of the same pair restarts on that id.
struct CControlTimers::TimerInfo {
  CControlUI* control = nullptr;
  uint32_t id = 0;
  uintptr_t nativeId = 0;
  bool active = false;
};

CControlTimers::CControlTimers() = default;

CControlTimers::~CControlTimers() {
  RemoveAllTimers();
}

// Steps forward from the last native id handed out, wrapping modulo 255 and skipping 0, so
// candidates are 1..254: after 254 comes (254 + 1) % 255 = 0, which is skipped, then 1. Inactive
// records count as taken, and 0 means all 254 are held.
uint32_t CControlTimers::NextNativeTimerId() const {
  uint32_t candidate = lastNativeTimerId_;
  for (int tries = 0; tries < 255; ++tries) {
    candidate = (candidate + 1) % 255;
    if (candidate == 0)
      continue;
    const bool taken = std::any_of(timers_.begin(), timers_.end(),
                                   [candidate](const auto& t) { return t->nativeId == candidate; });
    if (!taken)
      return candidate;
  }
  return 0;
}

bool CControlTimers::SetTimer(CControlUI* control, uint32_t id, uint32_t elapseMs) {
  if (control == nullptr || window_ == nullptr)
    return false;
  for (auto& timer : timers_) {
    if (timer->control != control || timer->id != id)
      continue;
    if (timer->active)
      return true;  // already running: the period stays
    // A stopped pair restarts on its old native id with the new period. If the platform refuses,
    // the record stays inactive.
    if (!platform::SetTimer(window_, timer->nativeId, elapseMs))
      return false;
    timer->active = true;
    return true;
  }
  const uint32_t nativeId = NextNativeTimerId();
  if (nativeId == 0 || !platform::SetTimer(window_, nativeId, elapseMs))
    return false;
  // Advanced only after the platform accepted the timer, so a failed start does not move the
  // search on.
  lastNativeTimerId_ = nativeId;
  timers_.push_back(std::make_unique<TimerInfo>(TimerInfo{control, id, nativeId, true}));
  return true;
}

bool CControlTimers::KillTimer(CControlUI* control, uint32_t id) {
  for (auto& timer : timers_) {
    if (timer->control == control && timer->id == id) {
      if (timer->active && window_ != nullptr)
        platform::KillTimer(window_, timer->nativeId);
      timer->active = false;
      return true;
    }
  }
  return false;
}

// Drops the records themselves, so unlike the two-argument form it frees the control's native ids
// for reuse.
void CControlTimers::KillTimer(CControlUI* control) {
  std::erase_if(timers_, [this, control](const std::unique_ptr<TimerInfo>& timer) {
    if (timer->control != control)
      return false;
    if (timer->active && window_ != nullptr)
      platform::KillTimer(window_, timer->nativeId);
    return true;
  });
}

void CControlTimers::RemoveAllTimers() {
  for (auto& timer : timers_) {
    if (timer->active && window_ != nullptr)
      platform::KillTimer(window_, timer->nativeId);
  }
  timers_.clear();
}

// Only active records match, so a tick that arrives for a stopped pair finds nothing.
std::optional<CControlTimers::Tick> CControlTimers::Find(uintptr_t nativeId) const {
  for (const auto& timer : timers_) {
    if (timer->nativeId == nativeId && timer->active)
      return Tick{timer->control, timer->id};
  }
  return std::nullopt;
}

}  // namespace SkinUI
