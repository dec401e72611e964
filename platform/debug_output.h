// The diagnostic channel: standard error, one write per line so that lines from several
// threads never interleave.
#pragma once

#include <string_view>

namespace platform {

// Writes `line` (UTF-8) and a line end, unless it already ends in one.
void WriteDebugOutput(std::string_view line);

}  // namespace platform
