// Installs the crash hook, then crashes the way its argument names. The hook's filter
// prints "filter" so the test can count how often it ran.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

#include "platform/crash_hook.h"

namespace {

bool g_crashAgain = false;

void Filter() {
  ::write(STDOUT_FILENO, "filter\n", 7);
  if (g_crashAgain)
    std::raise(SIGSEGV);  // a crash inside the filter must not re-run it
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  platform::InstallCrashHook(&Filter);
  const char* mode = argv[1];
  if (std::strcmp(mode, "segv") == 0)
    std::raise(SIGSEGV);
  if (std::strcmp(mode, "fpe") == 0)
    std::raise(SIGFPE);
  if (std::strcmp(mode, "abort") == 0)
    std::abort();
  if (std::strcmp(mode, "throw") == 0)
    throw std::runtime_error("nobody catches this");
  if (std::strcmp(mode, "nested") == 0) {
    g_crashAgain = true;
    std::raise(SIGBUS);
  }
  return 0;
}
