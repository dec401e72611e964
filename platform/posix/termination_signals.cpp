/*
 * Forwards SIGINT, SIGTERM and SIGHUP from a signal handler to a watcher thread through a pipe, so
 * the callback runs as ordinary code rather than inside the handler. The constructor starts the
 * watcher, publishes the pipe's write end and installs the handler. The destructor restores the
 * earlier actions, withdraws the write end and sends a stop byte before joining. The saved actions
 * are kept in globals, not in the object.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace platform {
namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};
constexpr unsigned char kStopByte = 0;  // no signal has the number 0

// The write end of the live object's pipe, for the handler; -1 when there is none.
std::atomic<int> g_writeEnd{-1};
// One slot per entry of kWatched, in the same order; the constructor fills it and the destructor
// reads it back.
struct sigaction g_previous[3];
struct sigaction g_previousPipe;

void OnSignal(int signal) {
  // write may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  const int fd = g_writeEnd.load();
  if (fd >= 0)
    static_cast<void>(::write(fd, &number, 1));  // a full pipe drops a repeat: harmless
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> handler)
    : handler_(std::move(handler)) {
  int ends[2];
  // If the pipe cannot be made, both ends stay empty and Watch returns at once.
  if (::pipe2(ends, O_CLOEXEC) == 0) {
    readEnd_.Reset(ends[0]);
    writeEnd_.Reset(ends[1]);
    ::fcntl(writeEnd_.Get(), F_SETFL, O_NONBLOCK);  // the handler must never block
  }
  watcher_ = std::thread([this] { Watch(); });
  g_writeEnd = writeEnd_.Get();
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets calls interrupted by these signals resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kWatched); ++i)
    ::sigaction(kWatched[i], &action, &g_previous[i]);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &g_previousPipe);
}

TerminationSignals::~TerminationSignals() {
  for (size_t i = 0; i < std::size(kWatched); ++i)
    ::sigaction(kWatched[i], &g_previous[i], nullptr);
  ::sigaction(SIGPIPE, &g_previousPipe, nullptr);
  // Cleared after the handlers are restored, for a handler call that may still be running.
  g_writeEnd = -1;
  if (writeEnd_) {
    const unsigned char stop = kStopByte;
    while (::write(writeEnd_.Get(), &stop, 1) < 0 && errno == EINTR) {
    }
  }
  watcher_.join();
}

void TerminationSignals::Watch() {
  for (;;) {
    unsigned char number = kStopByte;
    const ssize_t count = readEnd_ ? ::read(readEnd_.Get(), &number, 1) : 0;
    if (count < 0 && errno == EINTR)
      continue;
    // A closed or missing pipe (count 0), a read error or the stop byte ends the thread; any other
    // byte is a signal number.
    if (count <= 0 || number == kStopByte)
      return;
    handler_(number);
  }
}

std::wstring TerminationSignals::Name(int signal) {
  switch (signal) {
    case SIGINT:
      return L"SIGINT";
    case SIGTERM:
      return L"SIGTERM";
    case SIGHUP:
      return L"SIGHUP";
    default:
      return L"signal " + std::to_wstring(signal);
  }
}

}  // namespace platform
