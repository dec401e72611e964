// When queued records are uploaded. The pending counter counts records queued since the
// last successful upload:
// - a deferred record is counted at once and waits in the core's queue;
// - an immediate send uploads everything queued while the counter is above 0, on the
//   caller's thread while uploads succeed, otherwise on a short-lived thread of its own,
//   so a caller never waits on an unreachable collector twice in a row;
// - the final send at shutdown uploads what is still pending;
// - a send before the process ends (a crash) makes one upload attempt and closes the
//   sender, so that nothing holds the exit up for longer than one upload.
// A send thread shares this object, so it may outlive the tracker that started it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace keltori::tracking {

class TrackerSender : public std::enable_shared_from_this<TrackerSender> {
 public:
  // Without a collector nothing is uploaded: records stay queued, and the core keeps them
  // for the next run.
  explicit TrackerSender(bool hasCollector);

  void countPending(int records);
  int pending() const { return pending_.load(); }

  // A deferred record: counted; uploaded by the next immediate send or the final send.
  void defer();
  // An immediate send.
  void sendNow();
  // At shutdown: up to three uploads while anything is pending; afterwards every send is
  // a no-op, so a send thread still waiting never touches a core that is gone.
  void sendFinal();

  // The process is about to end: while anything is pending, one upload on the calling
  // thread, unless a send is under way (that one carries the records); afterwards every
  // send is a no-op, and a send under way stops after its current upload.
  void sendBeforeExit();

  // Whether the calling thread is inside a send (a crash there must not send again).
  static bool sendingOnThisThread();

 private:
  // Up to three uploads while the counter is above 0, with `pauseMs` between them.
  void send(int pauseMs);
  void sendLocked(int pauseMs);  // sendMutex_ held

  const bool hasCollector_;
  std::atomic<int> pending_{0};
  std::mutex sendMutex_;
  // Atomic rather than guarded by sendMutex_: a send before exit closes the sender while
  // another send holds the mutex, and that one stops at its next upload.
  std::atomic<bool> closed_{false};
};

}  // namespace keltori::tracking
