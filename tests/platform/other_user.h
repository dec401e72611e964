// Running a piece of a test as another account, for what other users see and do. Permission
// bits do not stop the superuser, so these need it: callers skip when not root.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace test {

inline constexpr uid_t kNobody = 65534;

// A user id with no account entry, different in every test process, so that tests running
// at the same time never share the folders named after it (/tmp/quorvane-<uid>).
inline uid_t UnusedUserId() {
  for (uid_t uid = 200000 + static_cast<uid_t>(getpid() % 100000);; ++uid) {
    if (!getpwuid(uid))
      return uid;
  }
}

// The exit status of `body` run in a child process as `uid` (with the group of the same
// number and no others); 125 when the child could not become that user.
inline int RunAs(uid_t uid, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0)
    return 125;
  if (pid == 0) {
    bool dropped = setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 &&
                   setresuid(uid, uid, uid) == 0;
    _exit(dropped ? body() : 125);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether `check` holds when asked as `uid`; -1 when the child could not become that user.
inline int AnswerAs(uid_t uid, const std::function<bool()>& check) {
  int status = RunAs(uid, [&] { return check() ? 1 : 0; });
  return status == 0 || status == 1 ? status : -1;
}

// /tmp/quorvane-<uid>, made by another account before the user's first run. Removed at the
// end, with the fresh folders (/tmp/quorvane-<uid>.XXXXXX) the user's runs made instead.
class StrangersTmpFolder {
 public:
  explicit StrangersTmpFolder(uid_t user) : path_("/tmp/quorvane-" + std::to_string(user)) {
    Clear();
    std::filesystem::create_directory(path_);
    if (chown(path_.c_str(), kNobody, kNobody) != 0)
      throw std::filesystem::filesystem_error("chown", path_,
                                              std::error_code(errno, std::generic_category()));
  }
  ~StrangersTmpFolder() { Clear(); }
  StrangersTmpFolder(const StrangersTmpFolder&) = delete;
  StrangersTmpFolder& operator=(const StrangersTmpFolder&) = delete;

 private:
  void Clear() {
    std::error_code ignored;
    std::vector<std::filesystem::path> doomed = {path_};
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
      if (entry.path().string().starts_with(path_ + "."))
        doomed.push_back(entry.path());
    }
    for (const auto& path : doomed)
      std::filesystem::remove_all(path, ignored);
  }
  std::string path_;
};

}  // namespace test
