// The integrity check of a downloaded package: the expected digest travels in the package's
// final address, as the second-to-last path segment (…/CHECKSUM/name.exe). A segment of 32
// characters is an MD5, one of 64 hexadecimal characters a SHA-256; any other segment names
// no digest and the check is skipped. Digests compare exactly: upper case never matches.
#pragma once

#include <string>

#include "download/package_digest.h"

namespace Utils {

// The segment before the last "/" of `url`; "" when the address lacks the "/" characters
// it needs.
std::string GetUrlMd5(const std::string& url);

// The digest `expected` (GetUrlMd5 of the final address) names: 32 characters MD5, 64
// hexadecimal characters SHA-256, kNone otherwise.
DigestKind DigestKindOf(const std::string& expected);

// "md5" or "sha256"; "" for kNone.
const wchar_t* DigestName(DigestKind kind);

// The digest of the file in lower-case hexadecimal; "" when it cannot be read.
std::string GetFileDigest(DigestKind kind, const std::string& path);
// GetFileDigest(kMd5, path).
std::string GetFileMd5(const std::string& path);

// The verdict on a downloaded package, as every downloader reports it.
enum class PackageCheck {
  kNoChecksum,  // the address names no digest: the download counts as good
  kMatches,     // it matches, or the file's digest could not be computed
  kMismatch,    // the file is not the package the address names
};

// Checks the file at `path` against `expected` (GetUrlMd5 of the final address).
PackageCheck CheckPackage(const std::string& expected, const std::string& path);
// Checks a digest computed while downloading (PackageDigest::Finish of the kind
// DigestKindOf(expected) gives) against `expected`.
PackageCheck CheckDigest(const std::string& expected, const std::string& actual);

// The notice of a mismatch: `prefix` ("curl" or "mtcurl") + "文件" + the digest's name +
// "校验失败", e.g. "curl文件md5校验失败", "mtcurl文件sha256校验失败".
std::wstring IntegrityNotice(const std::wstring& prefix, DigestKind kind);

}  // namespace Utils
