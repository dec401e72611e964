/*
 * Answers account questions from the system's password and group databases: whether a named
 * account is an administrator, and which user sits at the active console. Each reentrant lookup
 * runs through WithGrowingBuffer, so entries of any size up to its limit fit. ActiveConsoleUser
 * reads a seat file's ACTIVE_UID line and falls back to the effective user.
 */
#include "platform/accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <vector>

#include "platform/posix/account_lookup.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

// Membership in any of these groups counts as administrative, but only for groups that exist on
// this system.
constexpr const char* kAdminGroups[] = {"sudo", "wheel", "admin"};

struct Account {
  uid_t uid;
  gid_t primaryGroup;
};

std::optional<Account> FindAccount(const std::string& name) {
  passwd entry{};
  passwd* found = nullptr;
  WithGrowingBuffer([&](std::vector<char>& buffer) {
    return getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  });
  // found stays null when the entry is missing, when the lookup fails, and when the buffer limit
  // is hit, so all three read as no account.
  if (!found)
    return std::nullopt;
  return Account{entry.pw_uid, entry.pw_gid};
}

std::optional<std::wstring> UserName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::wstring name;
  WithGrowingBuffer([&](std::vector<char>& buffer) {
    int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // The name is copied inside the lambda because pw_name points into the buffer, which
    // WithGrowingBuffer frees on return.
    if (error == 0 && found)
      name = FromNativePath(found->pw_name);
    return error;
  });
  if (!found)
    return std::nullopt;
  return name;
}

std::optional<gid_t> GroupId(const char* name) {
  group entry{};
  group* found = nullptr;
  WithGrowingBuffer([&](std::vector<char>& buffer) {
    return getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found);
  });
  if (!found)
    return std::nullopt;
  return entry.gr_gid;
}

std::vector<gid_t> GroupsOf(const std::string& name, gid_t primary) {
  int count = 32;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  // A short list reports the needed size in `count`: retry once it fits.
  while (getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
    // A failure that asks for no more room than is already there would loop forever, so it yields
    // no groups. With 40 groups, the first call fails with count 40 and the second fits.
    if (static_cast<size_t>(count) <= groups.size())
      return {};
    groups.resize(static_cast<size_t>(count));
  }
  // Shrinks to the entries actually filled: 32 slots holding 5 groups leave 5.
  groups.resize(static_cast<size_t>(count));
  return groups;
}

std::optional<uid_t> ActiveSeatUser(const std::string& seatFile) {
  std::ifstream file(seatFile);
  constexpr std::string_view kKey = "ACTIVE_UID=";
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with(kKey))
      continue;
    uid_t uid = 0;
    const char* first = line.data() + kKey.size();
    const char* last = line.data() + line.size();
    auto [end, error] = std::from_chars(first, last, uid);
    // The rest of the line must be all digits. "ACTIVE_UID=1000" gives 1000, while "ACTIVE_UID="
    // or "ACTIVE_UID=10x" is skipped and later lines are still searched.
    if (error == std::errc() && end == last && first != last)
      return uid;
  }
  return std::nullopt;
}

}  // namespace

bool IsEffectiveRoot() {
  return geteuid() == 0;
}

bool IsAdminUser(std::wstring_view name) {
  std::string account = NativePath(name);
  std::optional<Account> user = FindAccount(account);
  if (!user)
    return false;
  // The root account is an administrator whatever its groups.
  if (user->uid == 0)
    return true;
  std::vector<gid_t> groups = GroupsOf(account, user->primaryGroup);
  for (const char* adminGroup : kAdminGroups) {
    std::optional<gid_t> gid = GroupId(adminGroup);
    if (gid && std::find(groups.begin(), groups.end(), *gid) != groups.end())
      return true;
  }
  return false;
}

std::optional<std::wstring> ActiveConsoleUser(const std::string& seatFile) {
  if (std::optional<uid_t> uid = ActiveSeatUser(seatFile)) {
    // A missing seat file, or a uid without an account entry, falls through to the effective user.
    if (auto name = UserName(*uid))
      return name;
  }
  return UserName(geteuid());
}

}  // namespace platform
