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

// Runs `argv` (argv[0] a path) to its end with the given extra environment variables
// (an empty value removes the variable) and standard input from /dev/null.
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
