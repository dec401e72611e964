// Helpers shared by the tests: a private temporary folder and a way to run a program
// and collect what it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct ProgramResult {
  int exitCode = -1;  // the exit status, or 128 + signal number when killed by a signal
  int signal = 0;     // the signal that ended the program, 0 when it exited
  std::string out;    // standard output
  std::string err;    // standard error
};

// A program started with the given extra environment variables (an empty value removes the
// variable) and standard input from /dev/null; its output is captured. The destructor
// kills a program that still runs.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env = {},
                    const std::string& workDir = {});
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Waits (up to a minute) until standard output holds `text`; false when the program
  // ended without printing it.
  bool WaitForOutput(const std::string& text);
  void Signal(int signal);
  int Pid() const { return pid_; }
  // Waits for the end and returns what the program did.
  ProgramResult Finish();

 private:
  TempDir capture_;
  int pid_ = -1;
};

// The variables of a user whose home, runtime and temporary folder is `home` (settings and
// data below it) and whose desktop asks for the language `lang` through LANG alone (none
// when empty): for starting the installer as a user would.
std::map<std::string, std::string> UserEnvironment(const TempDir& home, const std::string& lang);

// Runs `argv` (argv[0] a path) to its end, as BackgroundProgram starts it.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env = {},
                         const std::string& workDir = {});

// Path of a program built into <build>/bin.
std::string BinPath(const std::string& name);

// The bytes of a program from <build>/bin padded with zeros past the 1 MiB the curl-based
// downloaders require (trailing bytes do not disturb an executable): a package to serve.
std::string PackageFromProgram(const std::string& name);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace test
