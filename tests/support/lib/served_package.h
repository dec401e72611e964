// Contents for the packages a test serves, and their checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace test {

// `size` bytes that differ from position to position (so a byte put at the wrong offset
// shows in the checksum), the same for the same seed.
std::string PatternContent(size_t size, uint32_t seed = 1);

// MD5 of `content` as 32 lower-case hexadecimal characters.
std::string Md5Hex(const std::string& content);

}  // namespace test
