// Data built into the executable, found by a type name and a number ("ZIPRES", 147), as
// resources are on other systems. The build turns each file into a generated source whose
// EmbeddedResourceRegistration enters it in the table before main runs.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace platform {

// The bytes of the resource; empty when the executable holds none of that type and id.
std::span<const std::byte> FindEmbeddedResource(std::string_view type, int id);

class EmbeddedResourceRegistration {
 public:
  // `type` and `bytes` must live as long as the program (string literals and static data).
  EmbeddedResourceRegistration(const char* type, int id, const void* bytes, size_t size);
  EmbeddedResourceRegistration(const EmbeddedResourceRegistration&) = delete;
  EmbeddedResourceRegistration& operator=(const EmbeddedResourceRegistration&) = delete;
};

}  // namespace platform
