// Runs a filter when the process crashes: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) or an exception nobody caught. The filter runs once, on an alternate stack;
// then the default action follows (core dump, exit status), as if no hook existed.
#pragma once

namespace platform {

using CrashFilter = void (*)();

void InstallCrashHook(CrashFilter filter);

}  // namespace platform
