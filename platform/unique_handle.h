// Ownership of a handle from a C library: a std::unique_ptr whose deleter calls the
// library's release function.
//
//   platform::UniqueHandle<CURL, curl_easy_cleanup> curl(curl_easy_init());
//   platform::UniqueFile file(std::fopen(path, "rb"));
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

template <auto Free>
struct HandleDeleter {
  template <typename T>
  void operator()(T* handle) const {
    Free(handle);
  }
};

template <typename T, auto Free>
using UniqueHandle = std::unique_ptr<T, HandleDeleter<Free>>;

// The C library's own functions may not be named as template arguments; these stand in.
inline void CloseFile(std::FILE* file) {
  std::fclose(file);
}
inline void FreeMemory(void* memory) {
  std::free(memory);
}

using UniqueFile = UniqueHandle<std::FILE, CloseFile>;
// Memory from malloc, e.g. what realpath returns.
template <typename T>
using UniqueMemory = UniqueHandle<T, FreeMemory>;

}  // namespace platform
