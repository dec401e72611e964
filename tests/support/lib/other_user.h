// Running a piece of a test as another account, for what other users see and do. Permission
// bits do not stop the superuser, so these need it: callers skip when not root.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace test {

inline constexpr uid_t kNobody = 65534;

// A user id with no account entry, different in every test process, so that tests running
// at the same time never share the folders named after it (/tmp/quorvane-<uid>).
uid_t UnusedUserId();

// The exit status of `body` run in a child process as `uid` (with the group of the same
// number and no others); 125 when the child could not become that user.
int RunAs(uid_t uid, const std::function<int()>& body);

// Whether `check` holds when asked as `uid`; -1 when the child could not become that user.
int AnswerAs(uid_t uid, const std::function<bool()>& check);

// /tmp/quorvane-<uid>, made by another account before the user's first run. Removed at the
// end, with the fresh folders (/tmp/quorvane-<uid>.XXXXXX) the user's runs made instead.
class StrangersTmpFolder {
 public:
  explicit StrangersTmpFolder(uid_t user);
  ~StrangersTmpFolder();
  StrangersTmpFolder(const StrangersTmpFolder&) = delete;
  StrangersTmpFolder& operator=(const StrangersTmpFolder&) = delete;

 private:
  void Clear();
  std::string path_;
};

}  // namespace test
