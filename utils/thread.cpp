#include "utils/thread.h"

#include <system_error>

#include "platform/current_thread.h"
#include "utils/debug_log.h"

namespace Utils {

Thread::Thread(Function function, void* argument, std::wstring name)
    : function_(std::move(function)), argument_(argument), name_(std::move(name)) {
  try {
    thread_ = std::thread(&Thread::Body, this);
  } catch (const std::system_error&) {
    return;
  }
  // The id is known once the new thread has named itself, as with a suspended thread.
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return started_; });
}

Thread::~Thread() {
  Join();
}

void Thread::Resume() {
  std::lock_guard lock(mutex_);
  if (gate_ != Gate::kClosed || !thread_.joinable())
    return;
  gate_ = Gate::kRun;
  changed_.notify_all();
}

void Thread::Join() {
  if (!thread_.joinable())
    return;
  {
    std::lock_guard lock(mutex_);
    // Never resumed: release it without running the function rather than wait forever.
    if (gate_ == Gate::kClosed)
      gate_ = Gate::kRelease;
    changed_.notify_all();
  }
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();  // a thread cannot wait for itself; Body touches no member after this
  else
    thread_.join();
  std::lock_guard lock(mutex_);
  threadId_ = -1;
}

int Thread::ThreadId() const {
  std::lock_guard lock(mutex_);
  return threadId_;
}

void Thread::Body() {
  const int id = platform::CurrentThreadId();
  platform::SetCurrentThreadName(name_.empty() ? L"t" + std::to_wstring(id) : name_);
  Function function;
  void* argument = nullptr;
  {
    std::unique_lock lock(mutex_);
    threadId_ = id;
    started_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return gate_ != Gate::kClosed; });
    if (gate_ == Gate::kRelease)
      return;
    // The function may destroy this object while it runs: it and what it holds live here.
    function = std::move(function_);
    argument = argument_;
  }
  KT_LOG(L"Utils::Thread::CallBack", 101, L"THREAD BEGIN\r\n");
  if (function)
    function(argument);
  // This object may be gone: touch no member from here on.
  KT_LOG(L"Utils::Thread::CallBack", 107, L"THREAD END\r\n");
}

}  // namespace Utils
