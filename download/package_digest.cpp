/*
 * Hashes a package through an OpenSSL EVP context picked by the digest kind. Reset prepares the
 * context, Update and UpdateFromFile feed it, and Finish turns it into lower-case hex. Failure is
 * sticky: once `failed_` is set, every later feed returns false and Finish returns "". With kNone
 * there is no context, so feeding only counts bytes.
 */
#include "download/package_digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace Utils {

namespace {

constexpr size_t kFileBlock = 1024 * 1024;

const EVP_MD* Algorithm(DigestKind kind) {
  switch (kind) {
    case DigestKind::kMd5:
      return EVP_md5();
    case DigestKind::kSha256:
      return EVP_sha256();
    case DigestKind::kBlake2b512:
      return EVP_blake2b512();
    case DigestKind::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

PackageDigest::PackageDigest(DigestKind kind) : kind_(kind) {
  Reset();
}

void PackageDigest::Reset() {
  length_ = 0;
  failed_ = false;
  const EVP_MD* algorithm = Algorithm(kind_);
  if (!algorithm)
    return;
  // The context is created once and reused by later Resets.
  if (!context_)
    context_.reset(EVP_MD_CTX_new());
  failed_ = !context_ || EVP_DigestInit_ex(context_.get(), algorithm, nullptr) != 1;
}

bool PackageDigest::Update(const void* data, size_t size) {
  if (failed_)
    return false;
  if (context_ && size > 0 && EVP_DigestUpdate(context_.get(), data, size) != 1)
    failed_ = true;
  length_ += static_cast<int64_t>(size);
  return !failed_;
}

bool PackageDigest::UpdateFromFile(int fd, int64_t offset, int64_t length) {
  // The buffer holds at least 1 byte and at most 1 MiB. For example, 300 KiB kept gives one 300
  // KiB read, and 5 MiB gives five 1 MiB reads.
  std::vector<unsigned char> block(static_cast<size_t>(
      std::min<int64_t>(std::max<int64_t>(length, 1), static_cast<int64_t>(kFileBlock))));
  while (length > 0 && !failed_) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(length, block.size()));
    const ssize_t got = ::pread(fd, block.data(), want, offset);
    // An interrupted read is retried at the same offset.
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      failed_ = true;  // an error, or the file is shorter than it was said to be
      break;
    }
    Update(block.data(), static_cast<size_t>(got));
    offset += got;
    length -= got;
  }
  return !failed_;
}

std::string PackageDigest::Finish() {
  if (failed_ || !context_ || kind_ == DigestKind::kNone)
    return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const bool done = EVP_DigestFinal_ex(context_.get(), digest, &size) == 1;
  // A finalized context cannot take more bytes until EVP_DigestInit_ex runs again in Reset.
  failed_ = true;  // finished: more bytes need a Reset first
  if (!done)
    return "";
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // The high nibble comes first, so byte 0xA3 becomes "a3".
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return text;
}

}  // namespace Utils
