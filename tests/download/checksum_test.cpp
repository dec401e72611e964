/*
 * Tests the package checksum helpers against well-known digests and the system's md5sum and
 * sha256sum. The expected digest is taken from a URL's second-to-last path segment, and that
 * segment's length and letters decide whether MD5, SHA-256 or no check applies. A whole-file
 * digest must match the tool's output. The incremental digest is fed a resumed part from disk and
 * then the remaining bytes in chunks, both inline and through BackgroundDigest, and must equal the
 * whole-file hash.
 */
#include "download/checksum.h"

#include "download/background_digest.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/unique_fd.h"

#include "tests/test_util.h"

namespace {

// With no path before the file name the host is taken as the segment, and a bare name or an empty
// URL gives an empty string.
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
  // A size of 3 MiB plus 7 bytes means the file does not end on a whole MiB; the result is checked
  // against md5sum's first 32 characters.
  std::string big(3 * 1024 * 1024 + 7, 'q');
  test::WriteFile(dir / "big", big);
  // These two values are the well-known MD5 digests of empty input and of "abc".
  EXPECT_EQ(Utils::GetFileMd5(dir / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Utils::GetFileMd5(dir / "abc"), "900150983cd24fb0d6963f7d28e17f72");
  auto result = test::RunProgram({"/usr/bin/md5sum", dir / "big"});
  EXPECT_EQ(Utils::GetFileMd5(dir / "big"), result.out.substr(0, 32));
  EXPECT_EQ(Utils::GetFileMd5(dir / "missing"), "");
  EXPECT_EQ(Utils::GetFileMd5(""), "");
}

// Any 32 characters select MD5. Exactly 64 characters select SHA-256 only when all are hex digits
// of either case. Every other length selects no check.
TEST(Checksum, SegmentLengthAndLettersChooseTheDigest) {
  const std::string sha(64, 'a');
  struct Case {
    std::string expected;
    Utils::DigestKind kind;
  } cases[] = {
      {std::string(32, 'f'), Utils::DigestKind::kMd5},
      {std::string(32, 'z'), Utils::DigestKind::kMd5},  // any 32 characters, as before
      {sha, Utils::DigestKind::kSha256},
      {std::string(64, 'F'), Utils::DigestKind::kSha256},  // hexadecimal, compared exactly
      {std::string(63, 'a') + "g", Utils::DigestKind::kNone},
      {std::string(31, 'a'), Utils::DigestKind::kNone},
      {std::string(65, 'a'), Utils::DigestKind::kNone},
      {"", Utils::DigestKind::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utils::DigestKindOf(c.expected), c.kind) << c.expected;
  EXPECT_EQ(Utils::IntegrityNotice(L"curl", Utils::DigestKind::kMd5), L"curl文件md5校验失败");
  EXPECT_EQ(Utils::IntegrityNotice(L"mtcurl", Utils::DigestKind::kSha256),
            L"mtcurl文件sha256校验失败");
}

TEST(Checksum, Sha256OfFilesAndStreamsAgreeWithSha256sum) {
  test::TempDir dir;
  // Byte i is i*131 mod 251, so byte 2 is 262 mod 251, which is 11; the content varies and
  // includes zero bytes.
  std::string big(5 * 1024 * 1024 + 13, '\0');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 131 % 251);
  test::WriteFile(dir / "big", big);
  const std::string expected =
      test::RunProgram({"/usr/bin/sha256sum", dir / "big"}).out.substr(0, 64);
  EXPECT_EQ(Utils::GetFileDigest(Utils::DigestKind::kSha256, dir / "big"), expected);
  EXPECT_EQ(Utils::CheckPackage(expected, dir / "big"), Utils::PackageCheck::kMatches);
  std::string upper = expected;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The upper-case form fails, because the digest is compared exactly and the tool's output is
  // lower case.
  EXPECT_EQ(Utils::CheckPackage(upper, dir / "big"), Utils::PackageCheck::kMismatch);

  // A resumed part from disk, then the rest as it arrives: the same digest.
  const size_t kept = 3 * 1024 * 1024 + 1;
  // The part holds the first 3 MiB + 1 bytes. The rest is fed from that offset in 70000-byte
  // pieces, with min trimming the last piece.
  test::WriteFile(dir / "part", big.substr(0, kept));
  platform::UniqueFd fd(::open((dir / "part").c_str(), O_RDONLY));
  Utils::PackageDigest digest(Utils::DigestKind::kSha256);
  ASSERT_TRUE(digest.UpdateFromFile(fd.Get(), 0, static_cast<int64_t>(kept)));
  for (size_t at = kept; at < big.size(); at += 70000)
    digest.Update(big.data() + at, std::min<size_t>(70000, big.size() - at));
  EXPECT_EQ(digest.Length(), static_cast<int64_t>(big.size()));
  EXPECT_EQ(digest.Finish(), expected);
  // The same on the hasher's own thread, the caller's file closed at once.
  {
    Utils::BackgroundDigest background(Utils::DigestKind::kSha256);
    platform::UniqueFd own(::open((dir / "part").c_str(), O_RDONLY));
    ASSERT_TRUE(background.UpdateFromFile(own.Get(), 0, static_cast<int64_t>(kept)));
    // Closing the caller's descriptor before Finish checks that the hasher no longer relies on it.
    own.Reset(-1);
    for (size_t at = kept; at < big.size(); at += 70000)
      background.Update(big.data() + at, std::min<size_t>(70000, big.size() - at));
    EXPECT_EQ(background.Length(), static_cast<int64_t>(big.size()));
    EXPECT_EQ(background.Finish(), expected);
  }
  // Asking the file for more than it holds fails the digest instead of passing a short one.
  Utils::PackageDigest shortRead(Utils::DigestKind::kMd5);
  // The file holds kept bytes and kept + 1 are asked for, so the update fails and Finish returns
  // an empty string.
  EXPECT_FALSE(shortRead.UpdateFromFile(fd.Get(), 0, static_cast<int64_t>(kept) + 1));
  EXPECT_EQ(shortRead.Finish(), "");
}

}  // namespace
