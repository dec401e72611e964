/*
 * Counts IN_MOVED_TO events from a non-blocking inotify descriptor that watches one folder,
 * optionally only for one file name. The constructor sets up the watch, Take drains whatever the
 * kernel has queued since the last call, and the destructor closes the descriptor.
 */
#include "tests/support/lib/replace_counter.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace test {

ReplaceCounter::ReplaceCounter(const std::string& folder, std::string name)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
  if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) < 0) {
    // errno is saved first because close may overwrite it.
    int error = errno;
    if (fd_ >= 0)
      close(fd_);
    throw std::system_error(error, std::generic_category(), "cannot watch " + folder);
  }
}

ReplaceCounter::~ReplaceCounter() {
  close(fd_);
}

int ReplaceCounter::Take() {
  int count = 0;
  alignas(inotify_event) char buffer[8192];
  // With IN_NONBLOCK, read returns -1 once the queue is empty, which ends the loop instead of
  // blocking.
  for (ssize_t size; (size = read(fd_, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      bool named = name_.empty() || (event->len > 0 && name_ == event->name);
      count += (event->mask & IN_MOVED_TO) != 0 && named;
      // Each record is the fixed header plus len bytes of padded name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return count;
}

}  // namespace test
