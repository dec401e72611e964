#include "download/checksum.h"

#include <openssl/evp.h>

#include <cstdio>

#include "platform/unique_handle.h"

namespace Utils {

std::string GetUrlMd5(const std::string& url) {
  size_t last = url.rfind('/');
  if (last == std::string::npos || last == 0)
    return "";
  std::string rest = url.substr(0, last);
  size_t previous = rest.rfind('/');
  if (previous == std::string::npos)
    return "";
  return rest.substr(previous + 1);
}

std::string GetFileMd5(const std::string& path) {
  if (path.empty())
    return "";
  platform::UniqueFile file(std::fopen(path.c_str(), "rb"));
  if (!file)
    return "";
  platform::UniqueHandle<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
    return "";
  unsigned char block[64 * 1024];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
    if (EVP_DigestUpdate(context.get(), block, got) != 1)
      return "";
  }
  if (std::ferror(file.get()))
    return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
    return "";
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return text;
}

PackageCheck CheckPackage(const std::string& expected, const std::string& path) {
  constexpr size_t kChecksumLength = 32;
  if (expected.size() != kChecksumLength)
    return PackageCheck::kNoChecksum;
  const std::string actual = GetFileMd5(path);
  return actual.size() == kChecksumLength && actual != expected ? PackageCheck::kMismatch
                                                                : PackageCheck::kMatches;
}

}  // namespace Utils
