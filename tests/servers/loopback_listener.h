// What a test server's thread needs: a listening socket on 127.0.0.1 on a free port, and a
// stop signal that ends every wait of that thread, so the server's destructor never hangs on
// a client that stalls.
#pragma once

#include <atomic>
#include <chrono>

#include "platform/unique_fd.h"

namespace test {

class LoopbackListener {
 public:
  // Throws std::runtime_error when the socket cannot listen.
  explicit LoopbackListener(int backlog);

  int Port() const { return port_; }

  // Waits for the next connection; an invalid descriptor once stopped.
  platform::UniqueFd Accept() const;

  // Waits until `fd` is ready for `events` (-1: no time limit); false when the time passes
  // or the listener is stopped.
  bool WaitFor(int fd, short events, int timeoutMs) const;

  // Sleeps for `pause`; false when the listener is stopped first.
  bool Pause(std::chrono::milliseconds pause) const;

  // Ends every wait, now and later. Called by the owner before it joins its thread.
  void Stop();

 private:
  platform::UniqueFd socket_;
  platform::UniqueFd wakeRead_;
  platform::UniqueFd wakeWrite_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
};

}  // namespace test
