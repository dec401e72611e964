// Sends this process's standard error, where diagnostic lines go, to a file for the life of
// the object.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/test_util.h"

namespace test {

class StderrCapture {
 public:
  StderrCapture() : path_(dir_ / "stderr") {
    saved_ = dup(STDERR_FILENO);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrCapture() { Restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // What was written so far; standard error goes back to where it went before.
  std::string Text() {
    Restore();
    return ReadFile(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0)
      return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  TempDir dir_;
  std::string path_;
  int saved_ = -1;
};

}  // namespace test
