// The integrity check of a downloaded package: the expected MD5 travels in the package's
// final address, as the second-to-last path segment (…/CHECKSUM/name.exe).
#pragma once

#include <string>

namespace Utils {

// The segment before the last "/" of `url`; "" when the address lacks the "/" characters
// it needs. Only a result of exactly 32 characters is a checksum.
std::string GetUrlMd5(const std::string& url);

// MD5 of the file as 32 lower-case hexadecimal characters; "" when it cannot be read.
std::string GetFileMd5(const std::string& path);

// The verdict on a downloaded package, as every downloader reports it.
enum class PackageCheck {
  kNoChecksum,  // the address carries no 32-character checksum: the download counts as good
  kMatches,     // it matches, or the file's checksum could not be computed
  kMismatch,    // the file is not the package the address names
};

// Checks the file at `path` against `expected` (GetUrlMd5 of the final address).
PackageCheck CheckPackage(const std::string& expected, const std::string& path);

}  // namespace Utils
