/*
 * Makes repeatable test payloads and their MD5 digests in hexadecimal, using OpenSSL's EVP digest
 * interface.
 */
#include "tests/support/lib/served_package.h"

#include <openssl/evp.h>

#include <cstdio>

namespace test {

std::string PatternContent(size_t size, uint32_t seed) {
  std::string content(size, '\0');
  // The +1 keeps seed 0 from starting at state 0, where the xorshift steps would produce only zero
  // bytes.
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : content) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Each byte takes the low 8 bits of the state after three xorshift steps.
    c = static_cast<char>(state);
  }
  return content;
}

std::string Md5Hex(const std::string& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char byte[3];
  for (unsigned int i = 0; i < length; ++i) {
    // The 3-byte buffer holds two hex digits and the terminator.
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

}  // namespace test
