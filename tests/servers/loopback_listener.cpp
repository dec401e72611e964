#include "tests/servers/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test {

LoopbackListener::LoopbackListener(int backlog) {
  socket_.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int pipeFds[2];
  // Port 0 from the value-initialised address lets bind pick a free port, which getsockname reads
  // back. The pipe is non-blocking so Stop's write never blocks.
  if (!socket_ || bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket_.Get(), backlog) != 0 ||
      getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("a test server cannot listen on 127.0.0.1");
  wakeRead_.Reset(pipeFds[0]);
  wakeWrite_.Reset(pipeFds[1]);
  port_ = ntohs(address.sin_port);
}

platform::UniqueFd LoopbackListener::Accept() const {
  while (WaitFor(socket_.Get(), POLLIN, -1)) {
    // A failed accept is skipped, and the wait resumes.
    platform::UniqueFd connection(accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection)
      return connection;
  }
  return platform::UniqueFd();
}

bool LoopbackListener::WaitFor(int fd, short events, int timeoutMs) const {
  pollfd fds[2] = {{fd, events, 0}, {wakeRead_.Get(), POLLIN, 0}};
  while (!stopping_) {
    const int ready = poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR)
      continue;
    // A timeout, a poll error or a readable wake pipe all give false, and the wake pipe wins even
    // when fd is ready too. After EINTR the full timeoutMs starts over.
    if (ready <= 0 || fds[1].revents)
      return false;
    return fds[0].revents != 0;
  }
  return false;
}

bool LoopbackListener::Pause(std::chrono::milliseconds pause) const {
  pollfd wake = {wakeRead_.Get(), POLLIN, 0};
  // Sleeps by polling the wake pipe against a steady-clock deadline, so a long pause ends as soon
  // as Stop writes to the pipe.
  const auto deadline = std::chrono::steady_clock::now() + pause;
  while (!stopping_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return true;
    if (poll(&wake, 1, static_cast<int>(left.count())) > 0)
      return false;
  }
  return false;
}

void LoopbackListener::Stop() {
  // Set before the write, so a wait that starts after Stop returns false without polling at all.
  stopping_ = true;
  // The pipe stays readable from now on, so every wait ends.
  [[maybe_unused]] ssize_t ignored = write(wakeWrite_.Get(), "x", 1);
}

}  // namespace test
