/*
 * Runs test code as an unprivileged account by forking and dropping groups, group id and user id
 * in the child, and reports the result through the exit status. AnswerAs maps a boolean onto exit
 * codes 1 and 0 through RunAs. StrangersTmpFolder makes a nobody-owned /tmp folder named after a
 * user id and removes it, together with its dotted siblings, on construction and destruction.
 */
#include "tests/support/lib/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace test {

uid_t UnusedUserId() {
  // The search starts at 200000 plus pid mod 100000, so pid 4321 starts at 204321, and counts up
  // to the first id that has no account entry.
  for (uid_t uid = 200000 + static_cast<uid_t>(getpid() % 100000);; ++uid) {
    if (!getpwuid(uid))
      return uid;
  }
}

int RunAs(uid_t uid, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0)
    return 125;
  if (pid == 0) {
    // Groups and group id must be changed while still root, because after setresuid the process
    // can no longer change them.
    bool dropped = setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 &&
                   setresuid(uid, uid, uid) == 0;
    // _exit skips atexit handlers and stdio flushing copied from the parent. Only the low 8 bits
    // of body's result survive as the status.
    _exit(dropped ? body() : 125);
  }
  int status = 0;
  // Loops until waitpid reports the child, so an interrupted wait does not lose the status.
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A child killed by a signal gives 128 plus its number, so SIGSEGV (11) gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int AnswerAs(uid_t uid, const std::function<bool()>& check) {
  int status = RunAs(uid, [&] { return check() ? 1 : 0; });
  // Any other status, such as 125 from a failed drop or 139 from a crash, becomes -1.
  return status == 0 || status == 1 ? status : -1;
}

StrangersTmpFolder::StrangersTmpFolder(uid_t user)
    : path_("/tmp/quorvane-" + std::to_string(user)) {
  Clear();
  std::filesystem::create_directory(path_);
  if (chown(path_.c_str(), kNobody, kNobody) != 0)
    throw std::filesystem::filesystem_error("chown", path_,
                                            std::error_code(errno, std::generic_category()));
}

StrangersTmpFolder::~StrangersTmpFolder() {
  Clear();
}

void StrangersTmpFolder::Clear() {
  std::error_code ignored;
  std::vector<std::filesystem::path> doomed = {path_};
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
    // The trailing dot matches quorvane-<uid>.XXXXXX but not quorvane-<uid>0.
    if (entry.path().string().starts_with(path_ + "."))
      doomed.push_back(entry.path());
  }
  for (const auto& path : doomed)
    std::filesystem::remove_all(path, ignored);
}

}  // namespace test
