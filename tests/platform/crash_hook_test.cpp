/*
 * Runs a helper program that crashes in several ways. It checks that the helper's crash filter
 * prints exactly once and that the process then dies by the expected signal, and that a clean exit
 * prints nothing.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "tests/test_util.h"

namespace {

TEST(CrashHook, FilterRunsOnceThenTheDefaultActionEndsTheProcess) {
  struct Case {
    const char* mode;
    int signal;
  } cases[] = {
      {"segv", SIGSEGV},  {"fpe", SIGFPE},     {"abort", SIGABRT},
      {"throw", SIGABRT}, {"nested", SIGSEGV},  // the filter itself crashes: it is not run a second
                                                // time
  };
  for (const auto& c : cases) {
    // These options keep AddressSanitizer from taking the signals itself, so the child's own
    // filter sees them and the default action ends the process; coredumps are turned off.
    auto result = test::RunProgram({test::BinPath("crash-child"), c.mode},
                                   {{"ASAN_OPTIONS",
                                     "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
                                     "handle_abort=0:disable_coredump=1"}});
    EXPECT_EQ(result.out, "filter\n") << c.mode;
    EXPECT_EQ(result.signal, c.signal) << c.mode << "\n" << result.err;
  }
}

TEST(CrashHook, NormalExitRunsNoFilter) {
  auto result = test::RunProgram({test::BinPath("crash-child"), "none"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
}

}  // namespace
