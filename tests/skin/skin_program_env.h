// The environment for running the skin's programs (quorvane-skinview) from a test.
// Fontconfig keeps its caches for the life of the process, and Pango loads them on a thread
// of its own with synchronisation the thread sanitizer cannot see (the libraries are not
// instrumented): the sanitizers are told so, as the test programs' own main tells them.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

namespace SkinTest {

inline std::map<std::string, std::string> SkinProgramEnvironment() {
  const std::string folder = std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/sanitizers";
  const char* tsan = std::getenv("TSAN_OPTIONS");
  const std::string tsanOptions =
      (tsan != nullptr && *tsan != '\0' ? std::string(tsan) + ":" : std::string()) +
      "suppressions=" + folder + "/tsan.supp";
  return {{"LSAN_OPTIONS", "suppressions=" + folder + "/lsan.supp"}, {"TSAN_OPTIONS", tsanOptions}};
}

}  // namespace SkinTest
