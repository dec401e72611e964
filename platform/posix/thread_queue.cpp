/*
 * Implements each thread's message queue. Other threads post messages or a quit code under the
 * mutex and bump an eventfd. The owning thread waits in poll on that eventfd and the backend
 * descriptor, then takes posts, due timers and invalid windows. Every queue is also held as a weak
 * pointer in a global list, so WakeAll reaches all live queues without keeping any of them alive.
 */
#include "platform/posix/thread_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

std::mutex allQueuesMutex;
// A function-local static, so the list exists at its first use from any thread; allQueuesMutex
// guards it.
std::vector<std::weak_ptr<ThreadQueue>>& AllQueues() {
  static std::vector<std::weak_ptr<ThreadQueue>> queues;
  return queues;
}

UniqueFd MakeWakeFd() {
  // Non-blocking, so Wake never stalls a posting thread and draining an empty counter returns at
  // once.
  UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd) {
    // Without it no loop could ever be woken; nothing sensible can go on.
    std::perror("eventfd for the message queue");
    std::abort();
  }
  return fd;
}

}  // namespace

std::shared_ptr<ThreadQueue> ThreadQueue::ForCurrentThread() {
  // One queue per thread, kept alive by this thread_local until the thread ends; it is registered
  // once, and entries of ended threads are pruned whenever a queue is added.
  thread_local std::shared_ptr<ThreadQueue> queue;
  if (!queue) {
    queue = std::make_shared<ThreadQueue>();
    std::lock_guard lock(allQueuesMutex);
    auto& all = AllQueues();
    std::erase_if(all, [](const std::weak_ptr<ThreadQueue>& q) { return q.expired(); });
    all.push_back(queue);
  }
  return queue;
}

void ThreadQueue::WakeAll() {
  std::lock_guard lock(allQueuesMutex);
  for (const auto& weak : AllQueues()) {
    if (auto queue = weak.lock())
      queue->Wake();
  }
}

ThreadQueue::ThreadQueue() : owner_(std::this_thread::get_id()), wake_(MakeWakeFd()) {}

void ThreadQueue::Wake() {
  const uint64_t one = 1;
  // A full counter (EAGAIN) still wakes the reader, so the result does not matter.
  [[maybe_unused]] ssize_t written = ::write(wake_.Get(), &one, sizeof one);
}

void ThreadQueue::Post(const Message& message, PostKind kind, const Rect& area) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back({message, kind, area});
  }
  // The entry is in place before the wake-up, so the woken owner finds it.
  Wake();
}

void ThreadQueue::PostQuit(int exitCode) {
  {
    std::lock_guard lock(mutex_);
    // A second request before the owner takes it overwrites the first exit code.
    quit_ = exitCode;
  }
  Wake();
}

std::optional<ThreadQueue::Posted> ThreadQueue::TakePosted() {
  std::lock_guard lock(mutex_);
  if (posted_.empty())
    return std::nullopt;
  Posted front = posted_.front();
  posted_.pop_front();
  return front;
}

std::optional<int> ThreadQueue::TakeQuit() {
  std::lock_guard lock(mutex_);
  return std::exchange(quit_, std::nullopt);
}

void ThreadQueue::DropWindow(HWND window) {
  // routed is changed without the mutex because only the owning thread touches it.
  std::erase_if(routed, [window](const Message& m) { return m.window == window; });
  std::lock_guard lock(mutex_);
  std::erase_if(posted_, [window](const Posted& p) { return p.message.window == window; });
  std::erase_if(timers_, [window](const Timer& t) { return t.window == window; });
  invalid_.erase(reinterpret_cast<uintptr_t>(window));
}

void ThreadQueue::SetTimer(HWND window, uintptr_t id, uint32_t periodMs, uint64_t now) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const Timer& t) { return t.window == window && t.id == id; });
  if (it == timers_.end()) {
    // A new timer first fires one period after now.
    timers_.push_back({window, id, periodMs, now + periodMs});
    return;
  }
  // Setting an existing window and id again restarts it from now with the new period.
  it->period = periodMs;
  it->due = now + periodMs;
}

bool ThreadQueue::KillTimer(HWND window, uintptr_t id) {
  std::lock_guard lock(mutex_);
  return std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == id; }) >
         0;
}

std::optional<Message> ThreadQueue::TakeDueTimer(uint64_t now) {
  std::lock_guard lock(mutex_);
  // The earliest deadline first; among equal ones the timer set first.
  auto due = std::min_element(timers_.begin(), timers_.end(),
                              [](const Timer& a, const Timer& b) { return a.due < b.due; });
  if (due == timers_.end() || due->due > now)
    return std::nullopt;
  // Rescheduled from now, not from the old deadline: with period 100 and due 1000, a timer taken
  // at 1350 fires once and is next due at 1450.
  due->due = now + due->period;
  ++counts_.timers;
  // The message carries the timer's id next to kWmTimer.
  return Message{due->window, kWmTimer, due->id, 0};
}

std::optional<uint64_t> ThreadQueue::NextTimerDue() const {
  std::lock_guard lock(mutex_);
  auto due = std::min_element(timers_.begin(), timers_.end(),
                              [](const Timer& a, const Timer& b) { return a.due < b.due; });
  if (due == timers_.end())
    return std::nullopt;
  // The earliest deadline, for the caller to turn into a wait timeout; none when no timer is set.
  return due->due;
}

void ThreadQueue::MarkInvalid(HWND window) {
  std::lock_guard lock(mutex_);
  invalid_.insert(reinterpret_cast<uintptr_t>(window));
}

void ThreadQueue::MarkValid(HWND window) {
  std::lock_guard lock(mutex_);
  invalid_.erase(reinterpret_cast<uintptr_t>(window));
}

std::vector<HWND> ThreadQueue::InvalidWindows() const {
  std::lock_guard lock(mutex_);
  std::vector<HWND> windows;
  // The set is ordered by handle value, so each window appears once, in ascending handle order.
  for (uintptr_t id : invalid_)
    windows.push_back(reinterpret_cast<HWND>(id));
  return windows;
}

void ThreadQueue::Wait(int backendFd, int timeoutMs) {
  pollfd fds[2] = {{wake_.Get(), POLLIN, 0}, {backendFd, POLLIN, 0}};
  // With no backend descriptor, only the eventfd is polled.
  const nfds_t count = backendFd >= 0 ? 2 : 1;
  int ready = ::poll(fds, count, timeoutMs);
  // EINTR is treated like a wake-up.
  if (ready < 0 && errno != EINTR) {
    std::perror("poll in the message loop");
    std::abort();
  }
  if (fds[0].revents & POLLIN) {
    uint64_t value;
    // Reading an eventfd returns its count and resets it to zero, so one read clears any number of
    // earlier posts.
    [[maybe_unused]] ssize_t read = ::read(wake_.Get(), &value, sizeof value);
  }
  std::lock_guard lock(mutex_);
  // Counted on every return, including timeouts and interrupted waits.
  ++counts_.wakeups;
}

LoopCounts ThreadQueue::Counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

}  // namespace platform
