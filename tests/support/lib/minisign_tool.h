// The real minisign tool for the tests of publisher signatures: keys made in a test's
// folder (without a password) and signatures of files, exactly as a publisher makes them.
#pragma once

#include <string>

namespace test {

struct MinisignKey {
  std::string publicKeyLine;  // the base64 line of the public key
  std::string publicKeyFile;  // the key file: an untrusted comment line, then that line
  std::string secretKeyFile;
  std::string keyId;  // 16 upper-case hexadecimal digits (the public key's comment, padded)
};

// A new key pair in `folder`, as files named `name`.pub and `name`.sec.
MinisignKey MakeMinisignKey(const std::string& folder, const std::string& name);

// Signs `file` with `key` and returns the signature file's text (also left at `file`
// + ".minisig"). `legacy` makes the signature over the file itself (minisign -l); a
// non-empty `trustedComment` replaces minisign's own.
std::string MinisignSign(const MinisignKey& key, const std::string& file, bool legacy = false,
                         const std::string& trustedComment = "");

}  // namespace test
