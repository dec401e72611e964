/*
 * Counts records waiting for upload and flushes the analytics core's queue, retrying up to
 * kAttempts times under one mutex, so only one flush runs at a time. A thread-local mark tells a
 * crash handler whether the current thread is inside a send. The closed flag, set by sendFinal or
 * sendBeforeExit, turns later sends into no-ops and ends a running retry loop before its next
 * attempt.
 */
#include "analytics/tracker/tracker_sender.h"

#include <chrono>
#include <thread>

#include "analytics/core/sdk.h"
#include "platform/debug_output.h"

namespace keltori::tracking {

namespace {

constexpr int kAttempts = 3;

thread_local bool t_sending = false;

// Set for the whole send, including the wait for the mutex, and cleared by the destructor even if
// a flush throws.
class SendingMark {
 public:
  SendingMark() { t_sending = true; }
  ~SendingMark() { t_sending = false; }
  SendingMark(const SendingMark&) = delete;
  SendingMark& operator=(const SendingMark&) = delete;
};

}  // namespace

TrackerSender::TrackerSender(bool hasCollector) : hasCollector_(hasCollector) {}

void TrackerSender::countPending(int records) {
  pending_ += records;
}

void TrackerSender::defer() {
  countPending(1);
}

void TrackerSender::sendNow() {
  if (analytics_core::Sdk::LastUploadSucceeded()) {
    send(1);
    return;
  }
  platform::WriteDebugOutput("[Analytics] Sending messages asynchronously");
  // The lambda holds a shared_ptr, so the sender lives until the detached send ends.
  std::thread([self = shared_from_this()] { self->send(1); }).detach();
}

void TrackerSender::sendFinal() {
  SendingMark mark;
  std::lock_guard lock(sendMutex_);
  if (!closed_)
    sendLocked(0);
  closed_ = true;
}

void TrackerSender::sendBeforeExit() {
  SendingMark mark;
  // This does not wait for the mutex. When another send holds it, only the closed flag is set, and
  // that send stops before its next attempt.
  std::unique_lock lock(sendMutex_, std::try_to_lock);
  const bool wasClosed = closed_.exchange(true);
  if (lock.owns_lock() && !wasClosed && hasCollector_ && pending_.load() > 0 &&
      analytics_core::Sdk::Flush())
    pending_ = 0;
}

bool TrackerSender::sendingOnThisThread() {
  return t_sending;
}

void TrackerSender::send(int pauseMs) {
  SendingMark mark;
  std::lock_guard lock(sendMutex_);
  if (!closed_)
    sendLocked(pauseMs);
}

void TrackerSender::sendLocked(int pauseMs) {
  if (!hasCollector_)
    return;
  for (int attempt = 0; attempt < kAttempts && pending_.load() > 0; ++attempt) {
    if (attempt > 0 && closed_.load())
      return;
    if (analytics_core::Sdk::Flush()) {
      pending_ = 0;
      return;
    }
    if (pauseMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
}

}  // namespace keltori::tracking
