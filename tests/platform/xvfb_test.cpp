// The tests' own X server: a free display each, the screen asked for, a clear word when it
// does not come up, and nothing left running behind the object.
#include "tests/support/lib/xvfb.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_util.h"

namespace {

// True once `pid` is no child of this process any more: it ended and was reaped.
bool Reaped(pid_t pid) {
  return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(Xvfb, TwoServersGetTheirOwnDisplaysWithTheScreensAskedFor) {
  if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "no Xvfb or xdotool";
  auto small = std::make_unique<test::Xvfb>(test::XvfbOptions{.width = 640, .height = 480});
  auto large = std::make_unique<test::Xvfb>(test::XvfbOptions{.arguments = {"-wr"}});
  ASSERT_TRUE(small->Running()) << small->Error();
  ASSERT_TRUE(large->Running()) << large->Error();
  EXPECT_NE(small->DisplayName(), large->DisplayName());
  EXPECT_EQ(small->DisplayName().rfind(':', 0), 0u) << small->DisplayName();

  for (const auto& [server, size] :
       {std::pair{small.get(), "640 480\n"}, std::pair{large.get(), "1280 1024\n"}}) {
    const test::ProgramResult geometry = test::RunProgram(
        {"/usr/bin/xdotool", "getdisplaygeometry"}, {{"DISPLAY", server->DisplayName()}});
    EXPECT_EQ(geometry.exitCode, 0) << geometry.err;
    EXPECT_EQ(geometry.out, size) << server->DisplayName();
  }

  const pid_t smallPid = small->Pid();
  small.reset();
  EXPECT_TRUE(Reaped(smallPid));
  EXPECT_TRUE(large->Running());
}

TEST(Xvfb, AMissingProgramIsReportedAsSuch) {
  test::Xvfb server({.program = "/nonexistent/Xvfb"});
  EXPECT_TRUE(server.Missing());
  EXPECT_FALSE(server.Running());
  EXPECT_EQ(server.DisplayName(), "");
  EXPECT_EQ(server.Error(), "/nonexistent/Xvfb is not installed");
}

// Servers that do not come up: each is reaped, and the error tells how it ended and quotes
// what it printed.
TEST(Xvfb, AServerThatDoesNotComeUpIsReapedAndExplained) {
  struct Case {
    const char* name;
    const char* script;  // stands in for Xvfb; "" runs the real one
    int depth;
    int patience;  // seconds
    std::vector<std::string> expected;
  } cases[] = {
      {"an unusable screen", "", 7, 20, {"x7 ", "exited with status 1", "Couldn't add screen"}},
      {"an early end",
       "echo no screen for you >&2; exit 3",
       24,
       20,
       {"exited with status 3 before it gave a display number", "no screen for you"}},
      {"silence",
       "echo waiting; exec sleep 600",
       24,
       1,
       {"gave no display number within 1 s; it was killed by signal 15", "waiting"}},
      {"a wrong number",
       "echo :x >&3; exec sleep 600",
       24,
       20,
       {"gave \":x\" as its display number; it was killed by signal 15"}},
  };
  test::TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::XvfbOptions options{.depth = c.depth, .patience = std::chrono::seconds(c.patience)};
    if (*c.script) {
      options.program = folder / "fake-xvfb";
      test::WriteFile(options.program, std::string("#!/bin/sh\n") + c.script + "\n");
      chmod(options.program.c_str(), 0700);
    } else if (access(options.program.c_str(), X_OK) != 0) {
      continue;
    }
    const test::Xvfb server(options);
    EXPECT_FALSE(server.Running());
    EXPECT_FALSE(server.Missing());
    EXPECT_TRUE(Reaped(server.Pid()));
    EXPECT_EQ(server.Error().rfind(options.program + " -displayfd 3 ", 0), 0u) << server.Error();
    for (const std::string& text : c.expected)
      EXPECT_NE(server.Error().find(text), std::string::npos) << server.Error();
  }
}

}  // namespace
