// The shared libraries a 64-bit ELF object names as its needs (DT_NEEDED), read from its
// bytes, so that a module can be checked before it is loaded.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// The sonames in the order the object lists them; none when the bytes are not a well-formed
// 64-bit little-endian ELF object of this machine with a dynamic section.
std::optional<std::vector<std::string>> ElfNeededLibraries(std::span<const std::byte> image);

}  // namespace platform
