// An X server of the test's own (Xvfb) on a display number it picks itself, for the life of
// the object: started and ready to accept connections when the constructor returns, stopped
// and reaped by the destructor.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace test {

struct XvfbOptions {
  int width = 1280;
  int height = 1024;
  int depth = 24;
  // Further arguments, as the caller's test needs them ("-wr", "-terminate", "+extension ...").
  std::vector<std::string> arguments;
  std::string program = "/usr/bin/Xvfb";
  // How long the server may take to come up.
  std::chrono::seconds patience = std::chrono::seconds(20);
};

class Xvfb {
 public:
  explicit Xvfb(const XvfbOptions& options = {});
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // The server is up; DisplayName() reaches it.
  bool Running() const { return !display_.empty(); }
  // The program is not installed (Error() says which).
  bool Missing() const { return missing_; }
  // ":N" for DISPLAY; empty when the server does not run.
  const std::string& DisplayName() const { return display_; }
  // Why the server does not run: the program missing, or how it ended and what it printed.
  const std::string& Error() const { return error_; }
  // The server's process, also after it ended; -1 when none was started.
  pid_t Pid() const { return pid_; }

 private:
  void Start(const XvfbOptions& options);
  // The number Xvfb writes to `fd` once it listens; empty (and error_ set) when it does not.
  std::string AwaitDisplayNumber(int fd, const XvfbOptions& options);
  // Ends the server, after `grace` for it to end by itself, and says how it ended.
  std::string Stop(std::chrono::seconds grace = std::chrono::seconds(0));
  std::string CommandLine() const;
  std::string Printed() const;

  TempDir folder_;  // what the server prints
  std::vector<std::string> argv_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool missing_ = false;
  std::string display_;
  std::string error_;
};

}  // namespace test
