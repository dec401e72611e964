/*
 * Checks minisign signatures of a package against publisher keys, using libcrypto's Ed25519.
 * PublisherKeys::Parse and SignatureFile::Parse both decode their base64 with DecodeBase64 and cut
 * the decoded bytes at fixed offsets into an algorithm tag, a key id, and a key or signature.
 * VerifySignature looks the signature's key id up among the keys. It then verifies the package,
 * either the whole mapped file or its BLAKE2b-512 for the prehashed form, and afterwards the
 * global signature over the signature bytes and the trusted comment. It reports the first failure
 * it meets. LastPathSegment and KeyIdText are standalone text helpers.
 */
#include "download/package_signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "download/package_digest.h"
#include "platform/unique_fd.h"
#include "platform/unique_handle.h"
#include "utils/text.h"

namespace Utils {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Decoded sizes are a two-byte algorithm tag and an eight-byte key id, then either the 32-byte key
// (42 bytes in all) or the 64-byte signature (74 bytes in all).
constexpr size_t kPublicKeyBytes = 2 + 8 + 32;
constexpr size_t kSignatureBytes = 2 + 8 + 64;

using Utils::Trim;
using PKey = platform::UniqueHandle<EVP_PKEY, EVP_PKEY_free>;
using MdContext = platform::UniqueHandle<EVP_MD_CTX, EVP_MD_CTX_free>;

// Value of one character of the standard base64 alphabet (A-Z 0-25, a-z 26-51, 0-9 52-61, '+' 62,
// '/' 63); -1 for anything else, including '=' and white space, which the caller then rejects.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// Ed25519 over `message` with `key`.
bool Ed25519Verifies(const PublisherKey& key, const unsigned char* signature,
                     const unsigned char* message, size_t size) {
  PKey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  MdContext context(EVP_MD_CTX_new());
  if (!pkey || !context)
    return false;
  // Ed25519 takes no separate digest, so the context is set up with no digest and the whole
  // message goes through one EVP_DigestVerify call; the signature length is fixed at 64 bytes.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return false;
  return EVP_DigestVerify(context.get(), signature, 64, message, size) == 1;
}

// The whole file, mapped read-only; empty files map to nothing.
class MappedFile {
 public:
  // Any failure (open, fstat, a file that is not regular, mmap) leaves Ok() false, so a directory
  // or device is never read.
  explicit MappedFile(const std::string& path) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
      return;
    size_ = static_cast<size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file counts as readable with no mapping at all.
    if (size_ == 0) {
      ok_ = true;
      return;
    }
    // The mapping outlives the descriptor, which closes when this constructor returns; it stays
    // valid until munmap in the destructor.
    void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.Get(), 0);
    if (data == MAP_FAILED)
      return;
    data_ = static_cast<const unsigned char*>(data);
    ok_ = true;
  }
  ~MappedFile() {
    if (data_ != nullptr)
      ::munmap(const_cast<unsigned char*>(data_), size_);
  }
  // A copy would unmap the same region twice.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool Ok() const { return ok_; }
  // For an empty file this points at one zero byte, so callers get a non-null address together
  // with Size() 0.
  const unsigned char* Data() const { return data_ != nullptr ? data_ : &empty_; }
  size_t Size() const { return size_; }

 private:
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  bool ok_ = false;
  unsigned char empty_ = 0;
};

// Value of one hexadecimal digit in either case; -1 otherwise.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string KeyIdText(const KeyId& id) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Little-endian number: the last byte is the most significant.
  for (size_t i = id.size(); i-- > 0;) {
    // Each byte gives two upper-case digits, high nibble first; e.g. bytes 02 18 7F C4 A9 D2 B5 E3
    // print as E3B5D2A9C47F1802.
    text.push_back(kHex[id[i] >> 4]);
    text.push_back(kHex[id[i] & 0x0F]);
  }
  return text;
}

std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text) {
  // Only whole four-character groups are accepted, and empty text is refused, so a successful
  // result holds at least one byte.
  if (text.empty() || text.size() % 4 != 0)
    return std::nullopt;
  std::vector<unsigned char> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text[at + i];
      // '=' counts as padding only in the third or fourth place of the final group; anywhere else
      // it reaches Base64Value and fails.
      if (c == '=' && last && i >= 2) {
        values[i] = 0;
        ++padding;
        continue;
      }
      if (padding > 0)
        return std::nullopt;  // data after padding
      values[i] = Base64Value(c);
      if (values[i] < 0)
        return std::nullopt;
    }
    // Four 6-bit values make 24 bits; e.g. "TWE=" gives values 19, 22 and 4 with padding 1, group
    // 0x4D6100, and the bytes 'M' and 'a'.
    const unsigned group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    bytes.push_back(static_cast<unsigned char>(group >> 16));
    // One '=' drops the third byte; two drop the second as well.
    if (padding < 2)
      bytes.push_back(static_cast<unsigned char>(group >> 8));
    if (padding < 1)
      bytes.push_back(static_cast<unsigned char>(group));
  }
  return bytes;
}

std::optional<PublisherKeys> PublisherKeys::Parse(std::string_view setting, std::string* error) {
  PublisherKeys keys;
  size_t start = 0;
  for (;;) {
    // Each comma-separated entry is trimmed and must decode to exactly 42 bytes starting with
    // "Ed"; an empty setting or an empty entry, as after a trailing comma, fails the decode and so
    // the whole parse.
    const size_t comma = setting.find(',', start);
    const std::string_view entry =
        Trim(setting.substr(start, comma == std::string_view::npos ? comma : comma - start));
    const std::optional<std::vector<unsigned char>> bytes = DecodeBase64(entry);
    if (!bytes || bytes->size() != kPublicKeyBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
      if (error)
        *error = "not a minisign public key: \"" + std::string(entry) + "\"";
      return std::nullopt;
    }
    PublisherKey key;
    // Bytes 2-9 are the key id and bytes 10-41 the public key.
    std::copy_n(bytes->begin() + 2, key.id.size(), key.id.begin());
    std::copy_n(bytes->begin() + 2 + key.id.size(), key.key.size(), key.key.begin());
    keys.keys_.push_back(key);
    if (comma == std::string_view::npos)
      break;
    start = comma + 1;
  }
  return keys;
}

// Linear search in setting order, so the first of any duplicate ids wins; null means no key has
// that id.
const PublisherKey* PublisherKeys::Find(const KeyId& id) const {
  for (const PublisherKey& key : keys_) {
    if (key.id == id)
      return &key;
  }
  return nullptr;
}

std::optional<SignatureFile> SignatureFile::Parse(std::string_view text, std::string* error) {
  const auto fail = [error](const char* why) -> std::optional<SignatureFile> {
    if (error)
      *error = why;
    return std::nullopt;
  };
  // The size cap is checked before any splitting, so oversized input builds no line vector.
  if (text.size() > kMaxSignatureFileBytes)
    return fail("larger than a signature file can be");
  std::vector<std::string_view> lines;
  // Splits on '\n' and strips one trailing '\r' per line, so CRLF files parse the same; a final
  // newline adds no line, and blank lines at the end are dropped next.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  // Exactly four lines must remain; the comment lines are checked only for their prefixes, and the
  // untrusted comment's text is not kept.
  if (lines.size() != 4)
    return fail("not four lines");
  if (!lines[0].starts_with(kUntrustedPrefix))
    return fail("no untrusted comment line");
  if (!lines[2].starts_with(kTrustedPrefix))
    return fail("no trusted comment line");

  SignatureFile file;
  const std::optional<std::vector<unsigned char>> signature = DecodeBase64(Trim(lines[1]));
  if (!signature || signature->size() != kSignatureBytes)
    return fail("the signature line is not a signature");
  // Byte 1 of the tag selects the form: 'd' signs the file's bytes, 'D' their BLAKE2b-512; any
  // other tag is refused.
  if ((*signature)[0] != 'E' || ((*signature)[1] != 'd' && (*signature)[1] != 'D'))
    return fail("unknown signature algorithm");
  file.prehashed = (*signature)[1] == 'D';
  std::copy_n(signature->begin() + 2, file.keyId.size(), file.keyId.begin());
  std::copy_n(signature->begin() + 2 + file.keyId.size(), file.signature.size(),
              file.signature.begin());
  // The trusted comment is kept exactly as it is, untrimmed, because the global signature covers
  // those bytes.
  file.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const std::optional<std::vector<unsigned char>> global = DecodeBase64(Trim(lines[3]));
  // The global line must decode to exactly 64 bytes, with no tag or key id in front.
  if (!global || global->size() != file.globalSignature.size())
    return fail("the global signature line is not a signature");
  std::copy(global->begin(), global->end(), file.globalSignature.begin());
  return file;
}

std::optional<std::string> SignatureFile::SignedFileName() const {
  constexpr std::string_view kField = "file:";
  std::string_view rest = trustedComment;
  // Scans tab-separated fields from left to right and returns the first that starts with "file:";
  // e.g. "timestamp:1\tfile:pkg.tar" gives "pkg.tar", and a bare "file:" field gives an empty
  // name.
  for (;;) {
    const size_t tab = rest.find('\t');
    const std::string_view field = rest.substr(0, tab);
    if (field.starts_with(kField))
      return std::string(field.substr(kField.size()));
    if (tab == std::string_view::npos)
      return std::nullopt;
    rest.remove_prefix(tab + 1);
  }
}

std::optional<Prehash> PrehashFile(const std::string& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  // Non-regular files are refused here as in MappedFile, so both signature forms read only regular
  // files.
  if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  PackageDigest digest(DigestKind::kBlake2b512);
  // The file goes into the digest from offset 0 for its size at fstat time; a read failure gives
  // nullopt.
  if (!digest.UpdateFromFile(fd.Get(), 0, info.st_size))
    return std::nullopt;
  // The digest comes back as hexadecimal text and is turned into bytes here.
  return PrehashFromHex(digest.Finish());
}

std::optional<Prehash> PrehashFromHex(const std::string& hex) {
  Prehash prehash{};
  // Exactly two digits per byte (128 characters) are needed; e.g. "0aff..." gives bytes 0x0a and
  // 0xff.
  if (hex.size() != prehash.size() * 2)
    return std::nullopt;
  for (size_t i = 0; i < prehash.size(); ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    prehash[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return prehash;
}

SignatureVerdict VerifySignature(const SignatureFile& signature, const PublisherKeys& keys,
                                 const std::string& packagePath,
                                 const std::optional<Prehash>& prehash, std::string* detail) {
  const auto say = [detail](const char* text) {
    if (detail)
      *detail = text;
  };
  const PublisherKey* key = keys.Find(signature.keyId);
  if (key == nullptr) {
    say("signed by an unknown key");
    return SignatureVerdict::kUnknownKey;
  }
  bool verified = false;
  if (signature.prehashed) {
    // A prehash the caller supplies saves reading the package again; the file is hashed only when
    // none is given.
    const std::optional<Prehash> hash = prehash ? prehash : PrehashFile(packagePath);
    if (!hash) {
      say("the package cannot be read");
      return SignatureVerdict::kUnreadable;
    }
    verified = Ed25519Verifies(*key, signature.signature.data(), hash->data(), hash->size());
  } else {
    // The plain form signs the whole file, so it is mapped and passed in one piece rather than
    // read into a buffer.
    const MappedFile file(packagePath);
    if (!file.Ok()) {
      say("the package cannot be read");
      return SignatureVerdict::kUnreadable;
    }
    verified = Ed25519Verifies(*key, signature.signature.data(), file.Data(), file.Size());
  }
  if (!verified) {
    say("the signature does not match the package");
    return SignatureVerdict::kMismatch;
  }
  // The global signature is checked only after the package matches. Its message is the 64
  // signature bytes followed by the trusted comment text, so an altered comment fails here even
  // when the package is intact.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (!Ed25519Verifies(*key, signature.globalSignature.data(), global.data(), global.size())) {
    say("the global signature does not match the trusted comment");
    return SignatureVerdict::kMismatch;
  }
  say("valid");
  return SignatureVerdict::kValid;
}

std::string LastPathSegment(const std::string& url) {
  // Query and fragment are cut first, then everything up to the last '/'; e.g.
  // "/a/my%20pkg.zip?x=1" gives "my pkg.zip".
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  const std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string decoded;
  for (size_t i = 0; i < segment.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it; otherwise it stays as it is, e.g. in
    // "%zz" or near the end.
    if (segment[i] == '%' && i + 2 < segment.size()) {
      const int high = HexValue(segment[i + 1]);
      const int low = HexValue(segment[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high << 4 | low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(segment[i]);
  }
  return decoded;
}

}  // namespace Utils
