// A named worker thread that starts suspended: the owner creates it, then lets it run with
// Resume(). Destroying it waits for the function to finish, except on the thread itself:
// a function may destroy its own Thread object (an owner released from inside a callback),
// and then the thread is let go and ends on its own once the function returns.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Utils {

class Thread {
 public:
  using Function = std::function<int(void*)>;

  // Starts the thread suspended and names it: `name` cut to the system's 15 bytes, or
  // "t<thread id>" when `name` is empty. When the system cannot start a thread, the object
  // has none (ThreadId() is -1) and Resume() and Join() do nothing.
  Thread(Function function, void* argument, std::wstring name);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  // Lets the thread run the function with the argument.
  void Resume();

  // Waits for the thread to end, then the object has no thread (id -1). A thread that was
  // never resumed ends at once without running the function. Called on the thread itself,
  // it lets the thread go instead of waiting for itself.
  void Join();

  // The system's id of the thread, -1 when there is none.
  int ThreadId() const;
  const std::wstring& Name() const { return name_; }

 private:
  enum class Gate { kClosed, kRun, kRelease };

  void Body();

  Function function_;
  void* argument_;
  std::wstring name_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Gate gate_ = Gate::kClosed;
  bool started_ = false;
  int threadId_ = -1;
  std::thread thread_;
};

}  // namespace Utils
