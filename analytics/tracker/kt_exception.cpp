#include "analytics/tracker/kt_exception.h"

#include <utility>

namespace keltori::tracking {

namespace {

// Only the file name: the build folder says nothing to whoever reads the message.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

KtException::KtException(std::string message, std::string file, std::string function, int line)
    : message_(std::move(message)),
      file_(BaseName(file)),
      function_(std::move(function)),
      line_(line) {}

}  // namespace keltori::tracking
