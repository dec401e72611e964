/*
 * Checks two account queries against the machine's real accounts. The first is whether a named
 * user counts as an administrator. The second is which user sits at the console: it is read from a
 * seat file's ACTIVE_UID line, and falls back to the account running the test when that line is
 * missing or empty, is not a number, or names no account.
 */
#include "platform/accounts.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/text_encoding.h"
#include "tests/test_util.h"

namespace {

std::wstring ProcessUser() {
  std::string name = test::RunProgram({"/usr/bin/id", "-un"}).out;
  // id ends its output with a newline, which is not part of the name.
  if (!name.empty() && name.back() == '\n')
    name.pop_back();
  return platform::FromNativePath(name);
}

TEST(Accounts, RootIsAnAdministratorAndOthersAreNot) {
  EXPECT_TRUE(platform::IsAdminUser(L"root"));
  EXPECT_FALSE(platform::IsAdminUser(L"nobody"));
  EXPECT_FALSE(platform::IsAdminUser(L"quorvane-no-such-account"));
  EXPECT_FALSE(platform::IsAdminUser(L""));
}

TEST(Accounts, ConsoleUserComesFromTheActiveSeatElseFromTheProcess) {
  test::TempDir folder;
  struct Case {
    const char* seatFile;  // nullptr: no file
    std::wstring expected;
  } cases[] = {
      {"# written by the login manager\nACTIVE=c2\nACTIVE_UID=65534\nUIDS=0 65534\n", L"nobody"},
      {"ACTIVE_UID=0\n", L"root"},
      {"ACTIVE=c1\n", ProcessUser()},
      {"ACTIVE_UID=\n", ProcessUser()},
      {"ACTIVE_UID=12x\n", ProcessUser()},
      {"ACTIVE_UID=3999999999\n", ProcessUser()},  // no such account
      {nullptr, ProcessUser()},
  };
  for (const auto& c : cases) {
    std::string path = folder / "seat0";
    // Each case starts with no seat file, so a file left by the case before cannot leak into the
    // nullptr case.
    std::remove(path.c_str());
    if (c.seatFile)
      test::WriteFile(path, c.seatFile);
    EXPECT_EQ(platform::ActiveConsoleUser(path), std::optional<std::wstring>(c.expected))
        << (c.seatFile ? c.seatFile : "(no file)");
  }
}

}  // namespace
