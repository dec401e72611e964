#include "platform/crash_hook.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <exception>

namespace platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<CrashFilter> g_filter{nullptr};
std::atomic<bool> g_filterRan{false};

// A crash inside the filter, or a second thread crashing, must not run it again.
void RunFilterOnce() {
  CrashFilter filter = g_filter.load();
  if (filter && !g_filterRan.exchange(true))
    filter();
}

void OnFatalSignal(int signal) {
  RunFilterOnce();
  // Restore the default action; the signal is blocked while this handler runs, so the
  // re-raised one is delivered on return and ends the process the normal way.
  struct sigaction restore {};
  restore.sa_handler = SIG_DFL;
  sigemptyset(&restore.sa_mask);
  sigaction(signal, &restore, nullptr);
  raise(signal);
}

void OnTerminate() {
  RunFilterOnce();
  std::abort();
}

void InstallAlternateStack() {
  static char stack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = sizeof stack;
  sigaltstack(&alternate, nullptr);
}

}  // namespace

void InstallCrashHook(CrashFilter filter) {
  g_filter.store(filter);
  InstallAlternateStack();
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals)
    sigaction(signal, &action, nullptr);
  std::set_terminate(OnTerminate);
}

}  // namespace platform
