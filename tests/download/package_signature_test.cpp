/*
 * Tests for minisign-style package signatures: parsing publisher key settings and signature files,
 * checking a package against keys, computing the prehash beside a transfer, and fetching a
 * signature file over HTTP. The Signatures fixture makes two keys and a package in a temporary
 * directory in SetUp. Its tests sign the package with those keys, parse the text with
 * SignatureFile::Parse and pass it, with PublisherKeys, to VerifySignature, which answers with a
 * SignatureVerdict. The free tests cover the text helpers and FetchSignatureFile against an nginx
 * server.
 */
#include "download/package_signature.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "download/background_digest.h"
#include "download/checksum.h"
#include "download/signature_check.h"
#include "platform/unique_fd.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/minisign_tool.h"
#include "tests/test_util.h"

namespace {

using Utils::PublisherKeys;
using Utils::SignatureFile;
using Utils::SignatureVerdict;

// Two publisher keys, a package and signatures made by the real minisign.
class Signatures : public testing::Test {
 protected:
  // A fresh fixture is built for each test, so the byte that RefusedSignatures appends to the
  // package never reaches another test.
  void SetUp() override {
    first_ = test::MakeMinisignKey(dir_.Path(), "first");
    second_ = test::MakeMinisignKey(dir_.Path(), "second");
    package_ = dir_ / "setup.exe";
    test::WriteFile(package_, std::string(3 * 1024 * 1024, 'p') + "the package");
  }

  // On a parse failure the EXPECT reports the parser's error, and an empty PublisherKeys is
  // returned, so the caller's own checks fail instead of dereferencing an empty optional.
  static PublisherKeys Keys(const std::string& setting) {
    std::string error;
    std::optional<PublisherKeys> keys = PublisherKeys::Parse(setting, &error);
    EXPECT_TRUE(keys) << error;
    return keys ? *keys : PublisherKeys();
  }

  static SignatureFile Parse(const std::string& text) {
    std::string error;
    std::optional<SignatureFile> file = SignatureFile::Parse(text, &error);
    EXPECT_TRUE(file) << error << "\n" << text;
    return file ? *file : SignatureFile();
  }

  // With streamedPrehash false, no prehash is passed and VerifySignature reads the package itself.
  // With true, it gets PrehashFile's digest, the value TheStreamedPrehashIsThePackages shows a
  // transfer computes as it goes.
  SignatureVerdict Verify(const std::string& signature, const PublisherKeys& keys,
                          bool streamedPrehash = false) {
    const SignatureFile file = Parse(signature);
    std::optional<Utils::Prehash> prehash;
    if (streamedPrehash)
      prehash = Utils::PrehashFile(package_);
    return Utils::VerifySignature(file, keys, package_, prehash, nullptr);
  }

  test::TempDir dir_;
  test::MinisignKey first_;
  test::MinisignKey second_;
  std::string package_;
};

TEST_F(Signatures, KeyIdsReadAsMinisignPrintsThem) {
  // Spaces around each key and the comma are accepted, and Keys() keeps the order of the setting.
  const PublisherKeys keys = Keys(" " + first_.publicKeyLine + " , " + second_.publicKeyLine);
  ASSERT_EQ(keys.Keys().size(), 2u);
  EXPECT_EQ(Utils::KeyIdText(keys.Keys()[0].id), first_.keyId);
  EXPECT_EQ(Utils::KeyIdText(keys.Keys()[1].id), second_.keyId);
  const SignatureFile file = Parse(test::MinisignSign(second_, package_));
  EXPECT_EQ(Utils::KeyIdText(file.keyId), second_.keyId);
  // A signature made without the legacy flag is prehashed, and the signed file name comes from its
  // trusted comment.
  EXPECT_TRUE(file.prehashed);
  EXPECT_EQ(file.SignedFileName(), "setup.exe");
}

TEST_F(Signatures, KeySettingsThatNameNoKeyAreRefused) {
  const std::string line = first_.publicKeyLine;
  // None of these names a whole key: an empty setting, an empty entry before or after the comma, a
  // line cut short, the whole public key file, and a line whose first character is changed.
  for (const std::string& setting :
       {std::string(""), line + ",", "," + line, line.substr(0, line.size() - 4),
        test::ReadFile(first_.publicKeyFile), "Q" + line.substr(1),
        // base64 of a signature line: the right alphabet, the wrong length and kind
        std::string("RUTkpDo/71j3f3ZZ0i4BjXFA2TmifNQ95Ck3eeioDcvZXYccFdZp+gwaWHKFT12EmzaclUyCpSl"
                    "RZAUzxZK1bGea91e5UBb0qAE=")}) {
    std::string error;
    EXPECT_FALSE(PublisherKeys::Parse(setting, &error)) << setting;
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(Signatures, ValidSignaturesVerify) {
  const PublisherKeys both = Keys(first_.publicKeyLine + "," + second_.publicKeyLine);
  EXPECT_EQ(Verify(test::MinisignSign(first_, package_), both), SignatureVerdict::kValid);
  EXPECT_EQ(Verify(test::MinisignSign(first_, package_), both, true), SignatureVerdict::kValid);
  // The third argument asks for the legacy, non-prehashed form, which is verified over the file's
  // bytes.
  const std::string legacy = test::MinisignSign(first_, package_, true);
  EXPECT_FALSE(Parse(legacy).prehashed);
  EXPECT_EQ(Verify(legacy, both), SignatureVerdict::kValid);
  EXPECT_EQ(Verify(test::MinisignSign(second_, package_), both), SignatureVerdict::kValid);
}

TEST_F(Signatures, RefusedSignatures) {
  const PublisherKeys keys = Keys(first_.publicKeyLine);
  const std::string good = test::MinisignSign(first_, package_);
  EXPECT_EQ(Verify(test::MinisignSign(second_, package_), keys), SignatureVerdict::kUnknownKey);

  // The trusted comment changed: only the global signature can tell.
  std::string comment = good;
  // 14 is the length of "file:setup.exe". The signature over the package still matches, so only
  // the global signature, which covers the trusted comment, can fail.
  comment.replace(comment.find("file:setup.exe"), 14, "file:other.exe");
  EXPECT_EQ(Verify(comment, keys), SignatureVerdict::kMismatch);

  // A streamed prehash that is not the package's.
  const SignatureFile file = Parse(good);
  // A signature file that is intact still gives kMismatch when the prehash handed in is not the
  // package's digest.
  Utils::Prehash wrong{};
  EXPECT_EQ(Utils::VerifySignature(file, keys, package_, wrong, nullptr),
            SignatureVerdict::kMismatch);

  // The package changed after signing, in each form.
  const std::string legacy = test::MinisignSign(first_, package_, true);
  // Both signatures were made before this one appended byte, so each form must now refuse the
  // package.
  test::WriteFile(package_, test::ReadFile(package_) + "!");
  EXPECT_EQ(Verify(good, keys), SignatureVerdict::kMismatch);
  EXPECT_EQ(Verify(good, keys, true), SignatureVerdict::kMismatch);
  EXPECT_EQ(Verify(legacy, keys), SignatureVerdict::kMismatch);
}

TEST_F(Signatures, TextsThatAreNoSignatureFileAreMalformed) {
  const std::string good = test::MinisignSign(first_, package_);
  // This is the index of the first character of the signature line, just after the untrusted
  // comment.
  const size_t secondLine = good.find('\n') + 1;
  std::string otherAlgorithm = good;
  otherAlgorithm[secondLine + 1] = 'V';  // "RV..." decodes to another algorithm than "E?"
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"last line cut", good.substr(0, good.size() - 10)},
      {"a public key file", test::ReadFile(first_.publicKeyFile)},
      {"no untrusted comment", good.substr(secondLine)},
      {"other algorithm", otherAlgorithm},
      {"a fifth line", good + "more\n"},
      {"too large", good + std::string(Utils::kMaxSignatureFileBytes, '\n')},
  };
  // Each text must be refused, and the refusal must leave a reason.
  for (const auto& [name, text] : cases) {
    std::string error;
    EXPECT_FALSE(SignatureFile::Parse(text, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  // Line ends written on another system are still the same file.
  std::string crlf;
  for (char c : good)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // A null error pointer is accepted on success.
  EXPECT_TRUE(SignatureFile::Parse(crlf, nullptr));
}

// The prehash computed beside the transfer (a resumed part from its file, the rest as it
// arrives) is the file's BLAKE2b-512.
TEST_F(Signatures, TheStreamedPrehashIsThePackages) {
  const std::string bytes = test::ReadFile(package_);
  // The package holds 3 MiB + 11 bytes. Reading 1048583 bytes from the file leaves 2097156 bytes,
  // fed as 32 chunks of 65536 and a last chunk of 4, so neither the resumed part nor the last
  // chunk ends on a block boundary.
  const size_t kept = 1024 * 1024 + 7;
  platform::UniqueFd fd(::open(package_.c_str(), O_RDONLY | O_CLOEXEC));
  Utils::BackgroundDigest digest(Utils::DigestKind::kBlake2b512);
  ASSERT_TRUE(digest.UpdateFromFile(fd.Get(), 0, kept));
  fd.Reset();
  for (size_t at = kept; at < bytes.size(); at += 65536)
    digest.Update(bytes.data() + at, std::min<size_t>(65536, bytes.size() - at));
  // Finish yields hex text, so it is converted before it is compared with the binary prehash.
  EXPECT_EQ(Utils::PrehashFromHex(digest.Finish()), Utils::PrehashFile(package_));
  EXPECT_EQ(Verify(test::MinisignSign(first_, package_), Keys(first_.publicKeyLine)),
            SignatureVerdict::kValid);
}

TEST(SignatureTexts, LastPathSegmentDecodesAndDropsTheQuery) {
  EXPECT_EQ(Utils::LastPathSegment("http://h/a/b/setup.exe"), "setup.exe");
  EXPECT_EQ(Utils::LastPathSegment("http://h/a/Vaelquist%20Setup.exe?x=/y#z"),
            "Vaelquist Setup.exe");
  // A '%' without two hex digits after it is kept as it stands.
  EXPECT_EQ(Utils::LastPathSegment("http://h/a/100%"), "100%");
}

// The little-endian number in 16 digits, leading zeros kept (minisign's own comment drops them).
TEST(SignatureTexts, KeyIdsAreSixteenDigitsOfTheLittleEndianNumber) {
  // The bytes are read little-endian, so the last byte, 0x0A, is printed first.
  EXPECT_EQ(Utils::KeyIdText({0x3F, 0xA0, 0xCD, 0x4F, 0x44, 0x39, 0x77, 0x0A}), "0A7739444FCDA03F");
  EXPECT_EQ(Utils::KeyIdText({}), "0000000000000000");
}

TEST(SignatureTexts, Base64IsStrict) {
  EXPECT_EQ(Utils::DecodeBase64("aGk="), std::vector<unsigned char>({'h', 'i'}));
  EXPECT_EQ(Utils::DecodeBase64("aGkh"), std::vector<unsigned char>({'h', 'i', '!'}));
  // Refused: a length that is not a multiple of four, padding in the middle, two padded groups, a
  // space, and a character outside the alphabet.
  for (const char* bad : {"aGk", "aG=k", "a=k=", "aGk=aGk=", "aG k", "aGk*"})
    EXPECT_FALSE(Utils::DecodeBase64(bad)) << bad;
}

// The fetch refuses a file too large for a signature without taking all of it.
TEST(SignatureFetch, RefusesOversizedFilesUnreadAndTellsMissingOnes) {
  test::NginxServer server;
  const std::string big(16 * 1024 * 1024, 'x');
  server.AddFile("/big.minisig", big);
  server.AddFile("/small.minisig", "four lines\n");
  // The stop flag is never set, so each fetch runs until it ends by itself.
  std::atomic<bool> stop{false};
  EXPECT_EQ(Utils::FetchSignatureFile(server.Url("/big.minisig"), stop).status,
            Utils::SignatureFetch::Status::kTooLarge);
  const auto missing = Utils::FetchSignatureFile(server.Url("/none.minisig"), stop);
  EXPECT_EQ(missing.status, Utils::SignatureFetch::Status::kNotFound);
  EXPECT_EQ(missing.httpStatus, 404);
  const auto small = Utils::FetchSignatureFile(server.Url("/small.minisig"), stop);
  EXPECT_EQ(small.status, Utils::SignatureFetch::Status::kFetched);
  EXPECT_EQ(small.body, "four lines\n");
  const auto log = server.WaitForAccessLog(3);
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(log[0].uri, "/big.minisig");
  // The big file is fetched first, so it is the first entry in the log. Fewer than 4 MiB of its 16
  // MiB were sent, which shows the fetch stopped reading early.
  EXPECT_LT(log[0].bodyBytes, static_cast<int64_t>(big.size() / 4));
}

}  // namespace
