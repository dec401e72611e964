// A program run as a child process under a watch: it is killed when its resident memory
// passes a limit or when it runs past a deadline, and its peak resident memory is reported.
// For programs fed hostile input, which before a fix may grow or run without end.
//
// The limit is watched rather than set (RLIMIT_AS): a sanitizer build reserves terabytes of
// address space it never touches.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_util.h"

namespace SkinTest {

struct BoundedResult {
  int exitCode = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;
  bool killedForMemory = false;
  bool killedForTime = false;
  long peakRssKiB = 0;
  std::string out;
  std::string err;
};

class BoundedProgram {
 public:
  long memoryLimitKiB = 1024 * 1024;
  std::chrono::seconds timeLimit{60};

  BoundedResult Run(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env = {}) const {
    test::TempDir capture;
    const pid_t pid = Start(argv, env, capture / "out", capture / "err");
    BoundedResult result;
    if (pid < 0)
      return result;
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
      if (ResidentKiB(pid) > memoryLimitKiB) {
        result.killedForMemory = true;
        kill(pid, SIGKILL);
      } else if (std::chrono::steady_clock::now() > deadline) {
        result.killedForTime = true;
        kill(pid, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status))
      result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      result.signal = WTERMSIG(status);
    result.peakRssKiB = usage.ru_maxrss;
    result.out = test::ReadFile(capture / "out");
    result.err = test::ReadFile(capture / "err");
    return result;
  }

 private:
  static pid_t Start(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env, const std::string& outPath,
                     const std::string& errPath) {
    const pid_t pid = fork();
    if (pid != 0)
      return pid;
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& [name, value] : env)
      setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }

  // The child's resident set now; 0 when it cannot be read (it may just have ended).
  static long ResidentKiB(pid_t pid) {
    const std::string statm = test::ReadFile("/proc/" + std::to_string(pid) + "/statm");
    long size = 0, resident = 0;
    if (std::sscanf(statm.c_str(), "%ld %ld", &size, &resident) != 2)
      return 0;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
  }
};

}  // namespace SkinTest
