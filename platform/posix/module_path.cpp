#include "platform/module_path.h"

#include <unistd.h>

#include <vector>

#include "platform/text_encoding.h"

namespace platform {

std::wstring ModuleFilePath() {
  // readlink does not say whether the buffer was large enough, so grow it until the
  // answer leaves room to spare.
  for (size_t size = 256; size <= 65536; size *= 2) {
    std::vector<char> buffer(size);
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
      return L"";
    if (static_cast<size_t>(length) < buffer.size()) {
      return FromNativePath(std::string_view(buffer.data(), static_cast<size_t>(length)));
    }
  }
  return L"";
}

}  // namespace platform
