/*
 * Checks that the version comes from an os-release file. Quotes, escapes and CRLF are handled, ID
 * is used when VERSION_ID is absent or empty, and a file with neither, or no file at all, gives an
 * empty string.
 */
#include "platform/os_info.h"

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace {

TEST(OsInfo, VersionComesFromOsRelease) {
  struct Case {
    const char* content;
    std::wstring version;
  } cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\nVERSION_ID=\"12\"\n", L"12"},
      {"# comment\nVERSION_ID='22.04'\nID=ubuntu\n", L"22.04"},
      {"ID=fedora\r\nVERSION_ID=39\r\n", L"39"},
      {"VERSION_ID=\"a\\\"b\"\n", L"a\"b"},
      {"NAME=Arch Linux\nID=arch\n", L"arch"},  // rolling release: no version
      {"VERSION_ID=\"\"\nID=sid\n", L"sid"},
      {"NAME=Unknown\n", L""},
  };
  // One folder serves every case, and each case overwrites the same file before it is read.
  test::TempDir dir;
  for (const auto& c : cases) {
    test::WriteFile(dir / "os-release", c.content);
    EXPECT_EQ(platform::OsReleaseVersion(dir / "os-release"), c.version) << c.content;
  }
  EXPECT_EQ(platform::OsReleaseVersion(dir / "missing"), L"");
}

TEST(OsInfo, FamilyAndWordSize) {
  EXPECT_EQ(platform::OsFamilyName(), L"Linux");
  EXPECT_EQ(platform::Is64BitBuild(), sizeof(void*) == 8);
  EXPECT_EQ(platform::OsReleaseVersion().find(L"XP"), std::wstring::npos);
}

}  // namespace
