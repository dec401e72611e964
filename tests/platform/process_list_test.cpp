/*
 * Tests finding a process by its executable name. Each test starts a copy of the fake-child helper
 * under a name unique to this test process, and TearDown kills and reaps it. The lookup must match
 * the exact, case-sensitive name. It must still work after the file is deleted, give 0 once the
 * child is reaped, and leave no descriptors open.
 */
#include "platform/process_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "platform/win_defs.h"
#include "tests/test_util.h"

namespace {

size_t OpenDescriptorCount() {
  auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<size_t>(std::distance(entries, {}));
}

// A sleeping copy of fake-child under a name no other test uses.
class NamedChild : public testing::Test {
 protected:
  void SetUp() override {
    // Adding the pid keeps test processes that run at the same time from finding each other's
    // children.
    name_ = "qv-find-" + std::to_string(getpid());
    std::filesystem::copy_file(test::BinPath("fake-child"), folder_ / name_);
    std::wstring commandLine =
        platform::QuoteArgument(platform::FromNativePath(folder_ / name_)) + L" sleep 60000";
    ASSERT_EQ(child_.Start(commandLine, {}), 0);
  }
  void TearDown() override {
    child_.Kill();
    child_.Wait(platform::kInfinite);
  }

  std::wstring Name() const { return platform::FromNativePath(name_); }

  test::TempDir folder_;
  std::string name_;
  platform::Process child_;
};

TEST_F(NamedChild, IsFoundByItsExactExecutableName) {
  size_t descriptors = OpenDescriptorCount();
  EXPECT_EQ(platform::FindProcessIdByName(Name()), child_.Id());
  // An equal /proc/self/fd count before and after shows that the lookup closed every descriptor it
  // opened.
  EXPECT_EQ(OpenDescriptorCount(), descriptors);

  std::string upper = name_;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // Neither a case change nor a shortened name matches, and 0 stands for no process found.
  EXPECT_EQ(platform::FindProcessIdByName(platform::FromNativePath(upper)), 0);
  EXPECT_EQ(platform::FindProcessIdByName(Name().substr(1)), 0);
  EXPECT_EQ(platform::FindProcessIdByName(L""), 0);
}

TEST_F(NamedChild, IsStillFoundAfterItsFileWasRemoved) {
  std::filesystem::remove(folder_ / name_);
  // Only the file was deleted, so the running process must still be found under its name.
  EXPECT_EQ(platform::FindProcessIdByName(Name()), child_.Id());
}

TEST_F(NamedChild, IsGoneOnceItHasEnded) {
  ASSERT_TRUE(child_.Kill());
  ASSERT_TRUE(child_.Wait(platform::kInfinite));
  // The child was reaped by Wait, so no process entry with that name remains.
  EXPECT_EQ(platform::FindProcessIdByName(Name()), 0);
}

}  // namespace
