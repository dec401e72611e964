#include "download/checksum.h"

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace {

TEST(Checksum, ExpectedMd5IsTheSecondToLastPathSegment) {
  struct Case {
    const char* url;
    const char* expected;
  } cases[] = {
      {"http://h.test/a/0123456789abcdef0123456789abcdef/setup.exe",
       "0123456789abcdef0123456789abcdef"},
      {"http://abcd/setup.exe", "abcd"},  // the host: 4 characters, so no check
      {"http://h.test/a/ABCDEF/", "ABCDEF"},
      {"setup.exe", ""},
      {"/setup.exe", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utils::GetUrlMd5(c.url), c.expected) << c.url;
}

TEST(Checksum, FileMd5IsLowerCaseHex) {
  test::TempDir dir;
  test::WriteFile(dir / "empty", "");
  test::WriteFile(dir / "abc", "abc");
  std::string big(3 * 1024 * 1024 + 7, 'q');
  test::WriteFile(dir / "big", big);
  EXPECT_EQ(Utils::GetFileMd5(dir / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Utils::GetFileMd5(dir / "abc"), "900150983cd24fb0d6963f7d28e17f72");
  auto result = test::RunProgram({"/usr/bin/md5sum", dir / "big"});
  EXPECT_EQ(Utils::GetFileMd5(dir / "big"), result.out.substr(0, 32));
  EXPECT_EQ(Utils::GetFileMd5(dir / "missing"), "");
  EXPECT_EQ(Utils::GetFileMd5(""), "");
}

}  // namespace
