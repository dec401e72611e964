// The run mode's transitions.
#include "download/mt_run_mode.h"

// Clears the afresh mark as well as the phase, so each run may start afresh once.
void MTRunMode::Begin() {
  value_.store(Value{});
}

bool MTRunMode::ProbeFailed() {
  return Move(Phase::kRanges, Phase::kProbeFailed);
}

bool MTRunMode::OneStream() {
  return Move(Phase::kRanges, Phase::kOneStream);
}

bool MTRunMode::RefuseRanges() {
  return Move(Phase::kRanges, Phase::kRangesRefused);
}

bool MTRunMode::FetchWhole() {
  return Move(Phase::kRangesRefused, Phase::kWholeFetch);
}

bool MTRunMode::EntityChanged() {
  return Move(Phase::kRanges, Phase::kEntityChanged);
}

// Matches only {kEntityChanged, not afresh}. A later EntityChanged goes through Move, which keeps
// afresh true, so a second StartAfresh in the same run fails and the phase stays kEntityChanged.
bool MTRunMode::StartAfresh() {
  Value expected{Phase::kEntityChanged, false};
  return value_.compare_exchange_strong(expected, Value{Phase::kRanges, true});
}

bool MTRunMode::RangesAbandoned() const {
  const Phase phase = Get();
  return phase == Phase::kRangesRefused || phase == Phase::kWholeFetch ||
         phase == Phase::kEntityChanged;
}

bool MTRunMode::WholeStream() const {
  const Phase phase = Get();
  return phase == Phase::kOneStream || phase == Phase::kWholeFetch;
}

// On failure compare_exchange_weak reloads `current`, spurious failures included, so the loop
// retries until the swap lands or another thread has moved the phase away from `from`.
bool MTRunMode::Move(Phase from, Phase to) {
  Value current = value_.load();
  while (current.phase == from) {
    if (value_.compare_exchange_weak(current, Value{to, current.afresh}))
      return true;
  }
  return false;
}
