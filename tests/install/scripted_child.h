// A stand-in child installer for the runner tests: a link to the status-child test program
// at a path of the test's choosing, with the script it runs beside it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/test_util.h"

class ScriptedChild {
 public:
  // Creates the folders of `path`, the link and the script (its lines, see status-child).
  ScriptedChild(std::string path, const std::vector<std::string>& script) : path_(std::move(path)) {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    std::filesystem::create_symlink(test::BinPath("status-child"), path_);
    SetScript(script);
  }

  // Ends a process the last run left behind ("leave"), if it still runs.
  ~ScriptedChild() {
    std::error_code error;
    if (!std::filesystem::exists(path_ + ".left", error))
      return;
    const pid_t pid = static_cast<pid_t>(std::atol(test::ReadFile(path_ + ".left").c_str()));
    // Only while the id still names that process.
    const auto program =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (!error && std::filesystem::equivalent(program, test::BinPath("status-child"), error))
      kill(pid, SIGKILL);
  }
  ScriptedChild(const ScriptedChild&) = delete;
  ScriptedChild& operator=(const ScriptedChild&) = delete;

  void SetScript(const std::vector<std::string>& script) {
    std::string text;
    for (const std::string& line : script)
      text += line + "\n";
    test::WriteFile(path_ + ".script", text);
  }

  const std::string& Path() const { return path_; }
  std::wstring WidePath() const { return platform::FromNativePath(path_); }

  // The arguments the last run received, argv[0] first.
  std::vector<std::string> Argv() const {
    std::vector<std::string> lines;
    std::string content = test::ReadFile(path_ + ".argv");
    for (size_t start = 0; start < content.size();) {
      size_t end = content.find('\n', start);
      lines.push_back(content.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // The process id of the last run.
  pid_t Pid() const {
    return static_cast<pid_t>(std::atol(test::ReadFile(path_ + ".pid").c_str()));
  }

 private:
  std::string path_;
};
