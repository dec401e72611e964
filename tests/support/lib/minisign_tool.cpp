/*
 * Drives the installed minisign binary to make key pairs without a password and to sign files,
 * then reads back the files it wrote. Run is the shared path: a nonzero exit becomes a
 * runtime_error carrying minisign's output, so a failed step stops the test instead of yielding
 * empty text. MakeMinisignKey parses the two lines of the public key file into the key id and the
 * base64 line.
 */
#include "tests/support/lib/minisign_tool.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "tests/test_util.h"

namespace test {

namespace {

// The tool as Debian installs it (the test programs are started without a PATH search).
constexpr char kMinisign[] = "/usr/bin/minisign";

std::string Run(const std::vector<std::string>& argv) {
  const ProgramResult result = RunProgram(argv);
  if (result.exitCode != 0)
    throw std::runtime_error("minisign failed: " + result.err + result.out);
  return result.out;
}

}  // namespace

MinisignKey MakeMinisignKey(const std::string& folder, const std::string& name) {
  MinisignKey key;
  key.publicKeyFile = folder + "/" + name + ".pub";
  key.secretKeyFile = folder + "/" + name + ".sec";
  // -W skips the password prompt, so key generation needs no input and the secret key file is left
  // unencrypted.
  Run({kMinisign, "-G", "-W", "-p", key.publicKeyFile, "-s", key.secretKeyFile});
  const std::string text = ReadFile(key.publicKeyFile);
  const size_t newline = text.find('\n');
  const std::string comment = text.substr(0, newline);
  // The id is the last space-separated word of the first line. When the text has no newline, npos
  // makes substr take all of it.
  key.keyId = comment.substr(comment.rfind(' ') + 1);
  // minisign's comment drops leading zeros; the installer always shows all 16 digits.
  key.keyId.insert(0, 16 - std::min<size_t>(16, key.keyId.size()), '0');
  key.publicKeyLine = text.substr(newline + 1);
  // Trailing CR and LF are dropped so that the line compares equal to the bare base64 key.
  while (!key.publicKeyLine.empty() &&
         (key.publicKeyLine.back() == '\n' || key.publicKeyLine.back() == '\r'))
    key.publicKeyLine.pop_back();
  return key;
}

std::string MinisignSign(const MinisignKey& key, const std::string& file, bool legacy,
                         const std::string& trustedComment) {
  std::vector<std::string> argv = {kMinisign, "-S", "-s", key.secretKeyFile, "-m", file};
  if (legacy)
    argv.push_back("-l");
  if (!trustedComment.empty()) {
    argv.push_back("-t");
    argv.push_back(trustedComment);
  }
  Run(argv);
  // minisign leaves the signature next to the signed file, under its name plus ".minisig".
  return ReadFile(file + ".minisig");
}

}  // namespace test
