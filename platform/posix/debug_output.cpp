#include "platform/debug_output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

void WriteDebugOutput(std::string_view line) {
  // Callers end most lines in "\r\n" and some in nothing; a terminal wants exactly "\n".
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  std::string text(line);
  text.push_back('\n');
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    rest.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace platform
