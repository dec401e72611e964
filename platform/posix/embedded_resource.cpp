/*
 * Keeps a process-wide list of byte ranges registered by type and id and finds them by exact
 * match; registration objects add to it and lookups scan it, both under one mutex.
 */
#include "platform/embedded_resource.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

struct EmbeddedResource {
  std::string_view type;
  int id = 0;
  std::span<const std::byte> bytes;
};

// Registrations run during static initialisation, in no set order: the table is built on
// first use.
struct ResourceTable {
  std::mutex mutex;
  std::vector<EmbeddedResource> resources;
};

ResourceTable& Table() {
  // A function-local static is built on its first call, so registrations from other files' static
  // initialisers find it ready whatever their order.
  static ResourceTable table;
  return table;
}

}  // namespace

EmbeddedResourceRegistration::EmbeddedResourceRegistration(const char* type, int id,
                                                           const void* bytes, size_t size) {
  ResourceTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.resources.push_back({type, id, {static_cast<const std::byte*>(bytes), size}});
}

std::span<const std::byte> FindEmbeddedResource(std::string_view type, int id) {
  ResourceTable& table = Table();
  std::lock_guard lock(table.mutex);
  for (const EmbeddedResource& resource : table.resources) {
    if (resource.type == type && resource.id == id)
      return resource.bytes;
  }
  return {};
}

}  // namespace platform
