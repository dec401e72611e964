// The publisher's signature check of a downloaded package: the signature file is fetched
// from the package's final address with ".minisig" appended (the downloads' TLS trust,
// stall and redirect limits, and their retry budget), refused unread beyond
// kMaxSignatureFileBytes, parsed and verified against the publisher's keys. A "file:NAME"
// in the trusted comment must name the package's last path segment.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "download/package_signature.h"

namespace Utils {

// The body of a fetched signature file, or why there is none.
struct SignatureFetch {
  enum class Status { kFetched, kNotFound, kFailed, kTooLarge, kStopped };
  Status status = Status::kFailed;
  std::string body;
  int curlCode = 0;  // libcurl's code of the last attempt
  long httpStatus = 0;
};

// Fetches `address`; `stop` ends it (and its retries) early.
SignatureFetch FetchSignatureFile(const std::string& address, const std::atomic<bool>& stop);

// Why a package was refused; the values are those of the DL_CODE_SIGNATURE_FAIL report.
enum class SignatureRefusal {
  kNone = 0,
  kMissing = 1,     // no signature found
  kUnknownKey = 2,  // signed by a key that is not configured
  kMismatch = 3,    // the signature does not match the package
  kMalformed = 4,   // the signature file is not one
};

struct SignatureCheck {
  SignatureRefusal refusal = SignatureRefusal::kNone;
  bool stopped = false;  // `stop` came first: nothing was decided
  // For kUnknownKey the key id (16 upper-case hexadecimal digits); otherwise what failed.
  std::string detail;
  std::string trustedComment;  // once the file could be parsed
};

// Checks the package at `packagePath`, downloaded from `finalUrl`, against `keys`.
// `prehash`: its BLAKE2b-512 when computed while it arrived.
SignatureCheck CheckPackageSignature(const PublisherKeys& keys, const std::string& finalUrl,
                                     const std::string& packagePath,
                                     const std::optional<Prehash>& prehash,
                                     const std::atomic<bool>& stop);

}  // namespace Utils
