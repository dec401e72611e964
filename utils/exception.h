// The error ChildProcess throws when a pipe or the process cannot be created. It carries
// no message: the runners only need to know that the child could not be started.
#pragma once

#include <exception>

namespace Utils {

class Exception : public std::exception {
 public:
  const char* what() const noexcept override { return ""; }
};

}  // namespace Utils
