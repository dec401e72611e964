// The signals that ask a program to end (SIGINT from Ctrl+C, SIGTERM, SIGHUP when the
// terminal goes away), turned into calls on a thread of their own, so the program can end
// its work in order instead of dying in the middle of a step.
//
// While an object exists, those signals no longer end the process, and writing to a closed
// pipe or terminal fails with an error instead of ending it (SIGPIPE is ignored). One
// object at a time.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace platform {

class TerminationSignals {
 public:
  // `handler` is called with the signal's number on the watcher thread, once per signal.
  explicit TerminationSignals(std::function<void(int signal)> handler);
  // Restores what the signals did before and ends the watcher thread.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // "SIGINT", "SIGTERM", "SIGHUP", or "signal N" for another number.
  static std::wstring Name(int signal);

 private:
  void Watch();

  std::function<void(int)> handler_;
  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  std::thread watcher_;  // last: starts once the pipe is ready
};

}  // namespace platform
