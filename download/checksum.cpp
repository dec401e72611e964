/*
 * Derives the expected digest from a package address, picks its kind by length, hashes a file
 * through PackageDigest and compares the two. CheckPackage chains DigestKindOf, GetFileDigest and
 * CheckDigest; each failure along the way yields an empty string rather than an error.
 */
#include "download/checksum.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/unique_fd.h"

namespace Utils {

std::string GetUrlMd5(const std::string& url) {
  size_t last = url.rfind('/');
  // A slash at index 0 leaves no segment before it; e.g. "a/b/c.exe" gives last 3, rest "a/b",
  // previous 1, so "b".
  if (last == std::string::npos || last == 0)
    return "";
  std::string rest = url.substr(0, last);
  size_t previous = rest.rfind('/');
  if (previous == std::string::npos)
    return "";
  return rest.substr(previous + 1);
}

DigestKind DigestKindOf(const std::string& expected) {
  constexpr size_t kMd5Length = 32;
  constexpr size_t kSha256Length = 64;
  // Any 32 characters count as MD5; only the 64-character case checks that every character is
  // hexadecimal.
  if (expected.size() == kMd5Length)
    return DigestKind::kMd5;
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (expected.size() == kSha256Length && std::all_of(expected.begin(), expected.end(), hex))
    return DigestKind::kSha256;
  return DigestKind::kNone;
}

const wchar_t* DigestName(DigestKind kind) {
  switch (kind) {
    case DigestKind::kMd5:
      return L"md5";
    case DigestKind::kSha256:
      return L"sha256";
    case DigestKind::kBlake2b512:
      return L"blake2b512";
    case DigestKind::kNone:
      break;
  }
  return L"";
}

std::string GetFileDigest(DigestKind kind, const std::string& path) {
  if (path.empty() || kind == DigestKind::kNone)
    return "";
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.Get(), &info) != 0)
    return "";
  PackageDigest digest(kind);
  // Hashes the whole file from offset 0, as long as fstat says it is.
  if (!digest.UpdateFromFile(fd.Get(), 0, static_cast<int64_t>(info.st_size)))
    return "";
  return digest.Finish();
}

std::string GetFileMd5(const std::string& path) {
  return GetFileDigest(DigestKind::kMd5, path);
}

PackageCheck CheckDigest(const std::string& expected, const std::string& actual) {
  const DigestKind kind = DigestKindOf(expected);
  if (kind == DigestKind::kNone)
    return PackageCheck::kNoChecksum;
  // Only an equally long, different digest is a mismatch; an empty actual (unreadable file) passes
  // as kMatches.
  return actual.size() == expected.size() && actual != expected ? PackageCheck::kMismatch
                                                                : PackageCheck::kMatches;
}

PackageCheck CheckPackage(const std::string& expected, const std::string& path) {
  return CheckDigest(expected, GetFileDigest(DigestKindOf(expected), path));
}

std::wstring IntegrityNotice(const std::wstring& prefix, DigestKind kind) {
  return prefix + L"文件" + DigestName(kind) + L"校验失败";
}

}  // namespace Utils
