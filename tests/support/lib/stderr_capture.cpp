/*
 * Points descriptor 2 at a file in a temporary folder with dup2, keeping a duplicate of the old
 * descriptor for restoring. Restore does nothing once saved_ is -1, so Text and the destructor can
 * both call it.
 */
#include "tests/support/lib/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

namespace test {

StderrCapture::StderrCapture() : path_(dir_ / "stderr") {
  saved_ = dup(STDERR_FILENO);
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, STDERR_FILENO);
  close(fd);
}

StderrCapture::~StderrCapture() {
  Restore();
}

std::string StderrCapture::Text() {
  // Restoring first ends the capture, so writes made after Text go to the earlier standard error
  // again.
  Restore();
  return ReadFile(path_);
}

void StderrCapture::Restore() {
  if (saved_ < 0)
    return;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
}

}  // namespace test
