// A package digest computed as the bytes go by: MD5, SHA-256 or BLAKE2b-512, fed in any number of
// pieces and finished once into lower-case hexadecimal. A part already on disk is fed from the file
// (UpdateFromFile), so a resumed download is hashed without reading its bytes twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <openssl/evp.h>

#include "platform/unique_handle.h"

namespace Utils {

// The digests a package address can name; see DigestKindOf in checksum.h.
// kBlake2b512 is never named by an address: it is the prehash of the publisher's signature.
enum class DigestKind { kNone, kMd5, kSha256, kBlake2b512 };

class PackageDigest {
 public:
  // A digest of `kind`; kNone makes one that accepts everything and finishes as "".
  explicit PackageDigest(DigestKind kind);
  PackageDigest(PackageDigest&&) noexcept = default;
  PackageDigest& operator=(PackageDigest&&) noexcept = default;

  DigestKind Kind() const { return kind_; }

  // Adds bytes; false once anything failed (the digest then finishes as "").
  bool Update(const void* data, size_t size);
  // Adds `length` bytes of the open file `fd` from `offset` on (pread: the file position is
  // untouched); false when they could not all be read.
  bool UpdateFromFile(int fd, int64_t offset, int64_t length);
  // Starts over, as if nothing had been added.
  void Reset();
  // Bytes added so far.
  int64_t Length() const { return length_; }
  // The digest in lower-case hexadecimal; "" for kNone or after a failure. Ends the digest:
  // call Reset before adding more.
  std::string Finish();

 private:
  DigestKind kind_;
  platform::UniqueHandle<EVP_MD_CTX, EVP_MD_CTX_free> context_;
  int64_t length_ = 0;
  bool failed_ = false;
};

}  // namespace Utils
