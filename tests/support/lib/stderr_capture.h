// Sends this process's standard error, where diagnostic lines go, to a file for the life of
// the object.
#pragma once

#include <string>

#include "tests/test_util.h"

namespace test {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // What was written so far; standard error goes back to where it went before.
  std::string Text();

 private:
  void Restore();
  TempDir dir_;
  std::string path_;
  int saved_ = -1;
};

}  // namespace test
