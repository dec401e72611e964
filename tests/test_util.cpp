/*
 * Implements the shared test helpers. TempDir makes a unique folder with mkdtemp and removes its
 * whole tree when destroyed. BackgroundProgram forks and execs a program with standard input from
 * /dev/null and standard output and error sent to two files in its own TempDir, so a test can poll
 * the output while the program runs and read all of it after Finish has reaped it. RunProgram is a
 * BackgroundProgram that is finished at once.
 */
#include "tests/test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset and the folder goes to /tmp. mkdtemp replaces the six X's in
  // place, so the pattern must be passed as writable data.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvane-test.XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing when the folder is already gone or
  // cannot be fully removed.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv,
                                     const std::map<std::string, std::string>& env,
                                     const std::string& workDir) {
  // capture_ is a member, so it is constructed before this body runs and its folder exists when
  // the child opens these files.
  std::string outPath = capture_ / "out";
  std::string errPath = capture_ / "err";
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // This runs in the child after fork, so the test's own environment is left unchanged. An empty
    // value unsets the name instead of setting it to empty; for example, {"LANG", ""} removes
    // LANG.
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    // Exit code 126 marks a failed chdir and 127 a failed exec, so the two failures can be told
    // apart in the ProgramResult.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0)
      _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a path.
    execv(args[0], args.data());
    _exit(127);
  }
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ > 0) {
    // The program is killed and then waited for, so it leaves no zombie. Finish sets pid_ to -1,
    // so a program that was already finished is never killed here.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool BackgroundProgram::WaitForOutput(const std::string& text) {
  // waited counts milliseconds in steps of 10, so the limit is 60000 ms of sleep; the time spent
  // reading the file is not counted.
  for (int waited = 0; waited < 60000; waited += 10) {
    if (ReadFile(capture_ / "out").find(text) != std::string::npos)
      return true;
    // Once it has ended, what it printed is all there is (the status stays to be reaped).
    siginfo_t info = {};
    // WNOWAIT checks for an exit without reaping, so Finish's waitpid still gets the status. The
    // file is read once more because the text may have been printed just before the program ended.
    if (waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
      return ReadFile(capture_ / "out").find(text) != std::string::npos;
    usleep(10000);
  }
  return false;
}

void BackgroundProgram::Signal(int signal) {
  if (pid_ > 0)
    kill(pid_, signal);
}

ProgramResult BackgroundProgram::Finish() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
  }
  pid_ = -1;
  ProgramResult result;
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    // A program killed by signal 9 gets exitCode 137.
    result.exitCode = 128 + result.signal;
  }
  result.out = ReadFile(capture_ / "out");
  result.err = ReadFile(capture_ / "err");
  return result;
}

ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env,
                         const std::string& workDir) {
  // The temporary is destroyed after Finish has set pid_ to -1, so its destructor kills nothing.
  return BackgroundProgram(argv, env, workDir).Finish();
}

std::map<std::string, std::string> UserEnvironment(const TempDir& home, const std::string& lang) {
  // The empty values remove APPDATA, LANGUAGE, LC_ALL and LC_MESSAGES from the child, so LANG
  // alone decides the language. An empty lang removes LANG as well.
  return {{"HOME", home.Path()},
          {"XDG_CONFIG_HOME", home / "config"},
          {"XDG_DATA_HOME", home / "data"},
          {"XDG_RUNTIME_DIR", home.Path()},
          {"TMPDIR", home.Path()},
          {"APPDATA", ""},
          {"LANGUAGE", ""},
          {"LC_ALL", ""},
          {"LC_MESSAGES", ""},
          {"LANG", lang}};
}

std::string BinPath(const std::string& name) {
  return std::string(QUORVANE_BIN_DIR) + "/" + name;
}

std::string PackageFromProgram(const std::string& name) {
  std::string bytes = ReadFile(BinPath(name));
  // The bytes are padded only when the file is shorter: a 100 KiB program grows to 1536 KiB, while
  // a 2 MiB program stays as it is.
  bytes.resize(std::max<size_t>(bytes.size(), 1536 * 1024), '\0');
  return bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  // A file that cannot be opened yields an empty string, not an error.
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // The check comes after the write, so a missing folder or a failed write throws instead of
  // leaving a missing or short file.
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

}  // namespace test
