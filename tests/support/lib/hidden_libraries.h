// Running a program as on a machine without some shared libraries: in a private mount
// namespace (unshare, as an unprivileged user too) where each of them is an empty file, so
// that neither the program nor anything it loads can open them.
#pragma once

#include <string>
#include <vector>

namespace test {

// The window libraries a desktop has and a server or container lacks.
const std::vector<std::string>& WindowLibraries();

// `argv` wrapped to run with `sonames` hidden; empty when this machine cannot make a mount
// namespace (the test should skip, saying so).
std::vector<std::string> WithoutLibraries(const std::vector<std::string>& sonames,
                                          const std::vector<std::string>& argv);

}  // namespace test
