/*
 * Tests that new random GUIDs retry a failing random source up to ten times and always carry the
 * version-4 and variant bits. Even when the source never succeeds, the GUIDs still differ from one
 * another, both within one process and between two fresh child processes. ScopedRandomSource
 * replaces the source for its lifetime, counts its calls and fails the given number of times.
 */
#include "platform/guid.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <set>
#include <string>

#include "tests/platform/scoped_random_source.h"

namespace {

// Lays the four fields out in memory order as 16 bytes, so GUIDs can be compared and kept in a
// set.
std::string Bytes(const platform::Guid& g) {
  std::string text(reinterpret_cast<const char*>(&g.data1), 4);
  text.append(reinterpret_cast<const char*>(&g.data2), 2);
  text.append(reinterpret_cast<const char*>(&g.data3), 2);
  text.append(reinterpret_cast<const char*>(g.data4.data()), 8);
  return text;
}

bool IsVersion4(const platform::Guid& g) {
  // Version 4 sits in the top nibble of data3, and the variant puts the bits 10 at the top of
  // data4[0].
  return (g.data3 & 0xF000) == 0x4000 && (g.data4[0] & 0xC0) == 0x80;
}

// The first GUID a fresh child process makes while the random source fails.
std::string FallbackGuidOfChild() {
  int fds[2];
  if (pipe(fds) != 0)
    return "";
  // The forked child starts with none of this test's state, so its fallback GUID shows what a new
  // process makes; it sends the 16 bytes through the pipe and leaves with _exit, which skips
  // atexit handlers.
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    test::ScopedRandomSource failing(test::ScopedRandomSource::kAlwaysFails);
    std::string bytes = Bytes(platform::NewRandomGuid());
    _exit(write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::array<char, 16> buffer{};
  // If fork failed there is no child to read from, and the empty result fails the caller's size
  // check.
  ssize_t got = pid > 0 ? read(fds[0], buffer.data(), buffer.size()) : -1;
  close(fds[0]);
  if (pid > 0)
    waitpid(pid, nullptr, 0);
  return got == 16 ? std::string(buffer.data(), 16) : "";
}

TEST(NewRandomGuid, AsksTheRandomSourceAgainWhileItFails) {
  // calls is failures plus one successful call; with kAlwaysFails the GUID is made after 11 failed
  // calls, the first try and ten retries, and its bytes do not come from the source.
  struct Case {
    int failures;
    int calls;
    bool fromSource;
  } cases[] = {
      {0, 1, true},
      {3, 4, true},
      {10, 11, true},  // the tenth retry still counts
      {test::ScopedRandomSource::kAlwaysFails, 11, false},
  };
  for (const auto& c : cases) {
    test::ScopedRandomSource source(c.failures);
    platform::Guid g = platform::NewRandomGuid();
    EXPECT_EQ(source.Calls(), c.calls) << c.failures;
    EXPECT_TRUE(IsVersion4(g)) << c.failures;
    // The source hands out 00 01 02 ..., with the version and variant bits set.
    EXPECT_EQ(g.data1 == 0x03020100u && g.data2 == 0x0504u, c.fromSource) << c.failures;
  }
}

TEST(NewRandomGuid, FailingSourceStillGivesFreshIds) {
  test::ScopedRandomSource failing(test::ScopedRandomSource::kAlwaysFails);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    platform::Guid g = platform::NewRandomGuid();
    EXPECT_TRUE(IsVersion4(g));
    seen.insert(Bytes(g));
  }
  // 200 distinct values show the fallback does not repeat within one process.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(NewRandomGuid, FailingSourceGivesEachProcessItsOwnIds) {
  std::string first = FallbackGuidOfChild();
  std::string second = FallbackGuidOfChild();
  ASSERT_EQ(first.size(), 16u);
  ASSERT_EQ(second.size(), 16u);
  EXPECT_NE(first, second);
}

}  // namespace
