// The running installer's record of its window, read by a second start: only a number that
// this user wrote into a regular file of the private runtime folder counts.
#include "platform/instance_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/lib/other_user.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kName[] = L"B9B636BE15B2EE73_test";

TEST(InstanceWindow, OnlyAPlainRecordOfOursIsBelieved) {
  test::TempDir dir;
  const std::string runtime = dir / "runtime";
  fs::create_directory(runtime);
  chmod(runtime.c_str(), 0700);
  test::ScopedEnv env("XDG_RUNTIME_DIR", runtime);
  const std::string record = runtime + "/B9B636BE15B2EE73_test.window";

  EXPECT_EQ(platform::RecordedInstanceWindow(kName), std::nullopt) << "nothing recorded yet";
  ASSERT_TRUE(platform::RecordInstanceWindow(kName, 0x400007));
  EXPECT_EQ(platform::RecordedInstanceWindow(kName), 0x400007u);
  platform::ForgetInstanceWindow(kName);
  EXPECT_EQ(platform::RecordedInstanceWindow(kName), std::nullopt);

  const struct {
    const char* content;
    std::optional<uint64_t> window;
  } contents[] = {
      {"4194311\n", 4194311},
      {"4194311", 4194311},
      {"", std::nullopt},
      {"0\n", std::nullopt},
      {"abc\n", std::nullopt},
      {"12 34\n", std::nullopt},
      {"-5\n", std::nullopt},
      {"99999999999999999999999\n", std::nullopt},
      {"0x400007\n", std::nullopt},
      {"4194311\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
       "\n\n\n\n\n\n\n",
       std::nullopt},
  };
  for (const auto& c : contents) {
    test::WriteFile(record, c.content);
    EXPECT_EQ(platform::RecordedInstanceWindow(kName), c.window) << c.content;
  }

  // A link at the record's name is not followed, and recording replaces it.
  fs::remove(record);
  test::WriteFile(dir / "elsewhere", "4194311\n");
  fs::create_symlink(dir / "elsewhere", record);
  EXPECT_EQ(platform::RecordedInstanceWindow(kName), std::nullopt);
  ASSERT_TRUE(platform::RecordInstanceWindow(kName, 77));
  EXPECT_FALSE(fs::is_symlink(record));
  EXPECT_EQ(test::ReadFile(dir / "elsewhere"), "4194311\n");
  EXPECT_EQ(platform::RecordedInstanceWindow(kName), 77u);

  // A record of another account is not ours to believe.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(record.c_str(), test::kNobody, test::kNobody), 0);
    EXPECT_EQ(platform::RecordedInstanceWindow(kName), std::nullopt);
  }
}

}  // namespace
