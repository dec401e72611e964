/*
 * Finds the per-user folders where desktop entries go, using only absolute paths from the
 * environment. Applications comes from XDG_DATA_HOME or HOME. Desktop first runs the xdg-user-dir
 * program through a pipe. Only when that program cannot be started does it parse user-dirs.dirs
 * itself. Either answer is then rejected when it is relative, missing or the home folder.
 */
#include "tools/demo/desktop_folders.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

// Passed to posix_spawnp so the child sees this process's HOME and XDG variables.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// An absolute path from the environment; empty when unset, empty or relative.
fs::path AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // A relative or empty value yields an empty path, which makes callers fall back to HOME.
  return value != nullptr && value[0] == '/' ? fs::path(value) : fs::path();
}

// Everything `fd` delivers until its end.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  // Ends when read returns 0, which needs every write end of the pipe closed; EINTR retries, and
  // any other error keeps what was read so far.
  for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) != 0;) {
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      break;
    text.append(buffer, static_cast<size_t>(count));
  }
  return text;
}

// A value of user-dirs.dirs: "$HOME/..." or "/...", shell-quoted.
fs::path ExpandUserDir(const std::string& quoted, const fs::path& home) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
    return {};
  std::string value;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 2 < quoted.size())
      ++i;
    value += quoted[i];
  }
  // With home /home/u: "$HOME/Desktop" gives /home/u/Desktop, "$HOME" gives /home/u (later
  // rejected by Desktop), and "Desktop" gives an empty path.
  if (value == "$HOME")
    return home;
  if (value.rfind("$HOME/", 0) == 0)
    return home.empty() ? fs::path() : home / value.substr(6);
  return value.rfind('/', 0) == 0 ? fs::path(value) : fs::path();
}

}  // namespace

fs::path DesktopFolders::Home() {
  return AbsoluteFromEnvironment("HOME");
}

fs::path DesktopFolders::Applications() {
  fs::path data = AbsoluteFromEnvironment("XDG_DATA_HOME");
  if (data.empty() && !Home().empty())
    data = Home() / ".local/share";
  return data.empty() ? fs::path() : data / "applications";
}

fs::path DesktopFolders::Desktop() {
  fs::path desktop;
  // The file is read only when the program could not start; a program that ran and failed leaves
  // desktop empty.
  if (!AskXdgUserDir(desktop))
    desktop = ReadUserDirsFile();
  std::error_code error;
  if (desktop.empty() || !desktop.is_absolute() || !fs::is_directory(desktop, error))
    return {};
  const fs::path home = Home();
  // Compares file identity, so /home/u/. or a link to the home folder also counts as home.
  if (!home.empty() && fs::equivalent(desktop, home, error))
    return {};
  return desktop;
}

// Runs `xdg-user-dir DESKTOP` as a child of its own (no shell); false when the program
// could not be started.
bool DesktopFolders::AskXdgUserDir(fs::path& desktop) {
  int pipe[2];
  // Close-on-exec keeps both pipe ends out of the child; the dup2 copy on descriptor 1 does not
  // carry the flag.
  if (::pipe2(pipe, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char program[] = "xdg-user-dir";
  char which[] = "DESKTOP";
  char* argv[] = {program, which, nullptr};
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must close before reading, or ReadAll would never see end of file.
  close(pipe[1]);
  if (error != 0) {
    close(pipe[0]);
    return false;
  }
  std::string answer = ReadAll(pipe[0]);
  close(pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // "/home/u/Desktop\n" becomes /home/u/Desktop.
  while (!answer.empty() && answer.back() == '\n')
    answer.pop_back();
  desktop = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? fs::path(answer) : fs::path();
  return true;
}

fs::path DesktopFolders::ReadUserDirsFile() {
  fs::path config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  if (config.empty() && !Home().empty())
    config = Home() / ".config";
  if (config.empty())
    return {};
  std::ifstream file(config / "user-dirs.dirs");
  const std::string key = "XDG_DESKTOP_DIR=";
  fs::path desktop;
  for (std::string line; std::getline(file, line);) {
    // The loop keeps going, so the last XDG_DESKTOP_DIR line wins.
    if (line.rfind(key, 0) == 0)
      desktop = ExpandUserDir(line.substr(key.size()), Home());
  }
  return desktop;
}
