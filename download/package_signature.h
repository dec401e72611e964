// The publisher's signature of a package, in the minisign format: the publisher's Ed25519
// keys as the setting names them, the signature file that lies beside the package, and
// the check of one against the other. The cryptography is libcrypto's.
//
// Public key (one line of base64): "Ed" (2 bytes), key id (8), Ed25519 public key (32).
// Signature file, four lines:
//   untrusted comment: <text>
//   base64 of algorithm (2: "Ed" signs the file itself, "ED" its BLAKE2b-512), key id (8),
//             signature (64)
//   trusted comment: <text>
//   base64 of the global signature (64): Ed25519 over the 64 signature bytes followed by
//             the trusted comment's text
// Both signatures must verify. A key id is shown as minisign shows it: the 16 upper-case
// hexadecimal digits of the little-endian 64-bit number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Utils {

using KeyId = std::array<unsigned char, 8>;

// "E3B5D2A9C47F1802"-style text of `id`.
std::string KeyIdText(const KeyId& id);

// Strict base64 (padding required, no white space); nullopt for anything else.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text);

struct PublisherKey {
  KeyId id{};
  std::array<unsigned char, 32> key{};
};

// The keys a package may be signed by: one public key line, or two separated by a comma
// (white space around each is ignored).
class PublisherKeys {
 public:
  // Nullopt when any entry is not a minisign public key; `error` then tells which.
  static std::optional<PublisherKeys> Parse(std::string_view setting, std::string* error);

  const PublisherKey* Find(const KeyId& id) const;
  const std::vector<PublisherKey>& Keys() const { return keys_; }

 private:
  std::vector<PublisherKey> keys_;
};

// A signature file never needs more than this; anything longer is refused unread.
inline constexpr size_t kMaxSignatureFileBytes = 64 * 1024;

struct SignatureFile {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 of the package
  KeyId keyId{};
  std::array<unsigned char, 64> signature{};
  std::string trustedComment;  // the text after "trusted comment: "
  std::array<unsigned char, 64> globalSignature{};

  // Nullopt for text that is not a signature file; `error` then tells why.
  static std::optional<SignatureFile> Parse(std::string_view text, std::string* error);

  // The NAME of a "file:NAME" field of the trusted comment (fields are separated by tabs);
  // nullopt when it has none.
  std::optional<std::string> SignedFileName() const;
};

// BLAKE2b-512 of the package as the prehashed form signs it, fed as the bytes arrive.
using Prehash = std::array<unsigned char, 64>;

// The BLAKE2b-512 of the file at `path`; nullopt when it cannot be read.
std::optional<Prehash> PrehashFile(const std::string& path);
// The prehash from its hexadecimal text (PackageDigest::Finish of kBlake2b512).
std::optional<Prehash> PrehashFromHex(const std::string& hex);

enum class SignatureVerdict {
  kValid,
  kUnknownKey,  // the key id is none of `keys`
  kMismatch,    // a signature does not verify (the package or the trusted comment changed)
  kUnreadable,  // the package could not be read to check it
};

// Checks `signature` of the package at `packagePath` against `keys`. For a prehashed
// signature `prehash`, when given, is taken as the package's BLAKE2b-512 instead of reading
// the file. `detail` says which signature failed.
SignatureVerdict VerifySignature(const SignatureFile& signature, const PublisherKeys& keys,
                                 const std::string& packagePath,
                                 const std::optional<Prehash>& prehash, std::string* detail);

// The last path segment of `url` (query and fragment dropped, %XX decoded).
std::string LastPathSegment(const std::string& url);

}  // namespace Utils
