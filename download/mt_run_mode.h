// The mode of one run of the ranged downloader: how its bytes are being fetched, and the only
// transitions between those ways. It is one value, so no run can be, say, refused its ranges
// and started afresh for a changed entity at once.
//
// Ownership: a member of the downloader's shared state (mt_download_state.h).
// Threads: read and moved by the range threads and the waiter while they run (one atomic
// value, moved by compare-and-swap); Begin() only on the control thread before any range
// thread of the run starts.
#pragma once

#include <atomic>
#include <cstdint>

class MTRunMode {
 public:
  enum class Phase : std::uint8_t {
    kRanges,         // the ranges are fetched (the first request of a fresh run included)
    kProbeFailed,    // the first request got no usable answer: the run ends
    kOneStream,      // the first answer was the whole file (200): that transfer is the download
    kRangesRefused,  // a range answer was not the range asked for: the ranges are abandoned
    kWholeFetch,     // after kRangesRefused: the waiter fetches the whole file on one connection
    kEntityChanged,  // the server no longer has the kept parts' entity: the ranges are abandoned
  };

  // A new run: kRanges, not started afresh.
  void Begin();

  // The transitions. Each is taken only from the phase named, and tells whether it was.
  bool ProbeFailed();    // kRanges -> kProbeFailed
  bool OneStream();      // kRanges -> kOneStream
  bool RefuseRanges();   // kRanges -> kRangesRefused
  bool FetchWhole();     // kRangesRefused -> kWholeFetch
  bool EntityChanged();  // kRanges -> kEntityChanged
  // kEntityChanged -> kRanges, once per run: the kept parts are dropped and the run starts from
  // zero. Afterwards a changed entity ends the run like any failed range.
  bool StartAfresh();

  Phase Get() const { return value_.load().phase; }
  // The run's range transfers are given up (refused, or of another entity): kRangesRefused,
  // kWholeFetch or kEntityChanged.
  bool RangesAbandoned() const;
  // The download is one stream of the whole file: kOneStream or kWholeFetch.
  bool WholeStream() const;

 private:
  // Aligned to its size: clang with an older libstdc++ otherwise calls libatomic for it.
  struct alignas(2) Value {
    Phase phase = Phase::kRanges;
    bool afresh = false;
  };
  static_assert(std::atomic<Value>::is_always_lock_free);

  // Moves from `from` to `to`, keeping the afresh mark.
  bool Move(Phase from, Phase to);

  std::atomic<Value> value_{Value{}};
};
