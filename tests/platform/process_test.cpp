/*
 * Tests the child-process wrapper with the fake-child helper and real programs. It covers the
 * working folder, PATH lookup, unchanged arguments, start errors as errno values, clean signal
 * state, the child's own process group, and telling an exit status from a killing signal. RunToEnd
 * is the shared path: open a pipe, start the child with stdout on the write end, close the
 * parent's copy, read to end of file, then wait and take the exit code.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/pipe.h"
#include "platform/text_encoding.h"
#include "platform/win_defs.h"
#include "tests/test_util.h"

namespace {

struct ChildRun {
  int startError = -1;
  std::string output;
  uint32_t exitCode = 0;
};

// Starts `commandLine` with its output on a pipe and collects everything up to its end.
ChildRun RunToEnd(const std::wstring& commandLine, const std::wstring& workingFolder = {}) {
  platform::Pipe output;
  EXPECT_TRUE(output.Open());
  platform::Process process;
  ChildRun run;
  run.startError = process.Start(commandLine, {-1, output.WriteEnd().Get(), -1}, workingFolder);
  // The parent's copy of the write end must be closed once the child has its own. Otherwise a
  // writer stays open, and Read never sees end of file.
  output.WriteEnd().Reset();
  // A failed start leaves no child to read or wait for, so output stays empty and exitCode stays
  // 0.
  if (run.startError != 0)
    return run;
  char buffer[256];
  // Read gives 0 at end of file and a negative value on error, and either one ends the loop.
  for (long n; (n = output.Read(buffer, sizeof(buffer))) > 0;)
    run.output.append(buffer, n);
  // Waiting only after the pipe is drained keeps a child from blocking forever on a full pipe.
  EXPECT_TRUE(process.Wait(platform::kInfinite));
  run.exitCode = process.ExitCode();
  return run;
}

// The helper's path is quoted into one argument so that a build folder containing blanks still
// parses.
std::wstring FakeChild(const std::wstring& arguments) {
  return platform::QuoteArgument(platform::FromNativePath(test::BinPath("fake-child"))) + L" " +
         arguments;
}

TEST(Process, StartsInTheGivenWorkingFolder) {
  test::TempDir folder;
  ChildRun run = RunToEnd(FakeChild(L"pwd"), platform::FromNativePath(folder.Path()));
  ASSERT_EQ(run.startError, 0);
  EXPECT_EQ(run.output, folder.Path() + "\n");
}

TEST(Process, LooksUpABareProgramNameOnThePath) {
  // The bare name echo is found through PATH, and the quoted pair arrives as a single argument.
  ChildRun run = RunToEnd(L"echo \"two words\" x");
  ASSERT_EQ(run.startError, 0);
  EXPECT_EQ(run.output, "two words x\n");
  EXPECT_EQ(run.exitCode, 0u);
}

// Given one by one, the program and its arguments reach the child as they are: quotes,
// backslashes (a trailing one too), blanks, empty arguments and shell characters alike.
TEST(Process, PassesArgumentsOneByOneUnchanged) {
  test::TempDir folder;
  // The program's own path contains quotes and a trailing backslash, which shows it is passed
  // without requoting.
  const std::string program = folder / "a \"quoted\" name\\";
  std::filesystem::copy_file(test::BinPath("fake-child"), program);
  const std::vector<std::string> arguments = {"ends in \\", "\"quoted\"",     "",
                                              "a\\\"b",     "$HOME `id` ;|&", "two  blanks"};
  // argv[0] is the program, and "argv" makes fake-child print each later argument on its own line,
  // which is what expected is built from.
  std::vector<std::wstring> argv = {platform::FromNativePath(program), L"argv"};
  std::string expected;
  for (const std::string& argument : arguments) {
    argv.push_back(platform::Utf8ToWide(argument));
    expected += argument + "\n";
  }
  platform::Pipe output;
  ASSERT_TRUE(output.Open());
  platform::Process process;
  ASSERT_EQ(process.StartWithArguments(argv, {-1, output.WriteEnd().Get(), -1}), 0);
  output.WriteEnd().Reset();
  std::string printed;
  char buffer[256];
  for (long n; (n = output.Read(buffer, sizeof(buffer))) > 0;)
    printed.append(buffer, n);
  EXPECT_TRUE(process.Wait(platform::kInfinite));
  EXPECT_EQ(process.ExitCode(), 0u);
  EXPECT_EQ(printed, expected);

  platform::Process empty;
  // An empty list or an empty program name is refused with EINVAL, and nothing is started.
  EXPECT_EQ(empty.StartWithArguments({}, {}), EINVAL);
  EXPECT_EQ(empty.StartWithArguments({L""}, {}), EINVAL);
  EXPECT_FALSE(empty.Started());
}

TEST(Process, ReportsWhyAChildCouldNotStart) {
  test::TempDir folder;
  // Each way of naming nothing runnable gives ENOENT: a missing path, a name absent from PATH, an
  // empty command line, or a missing working folder.
  EXPECT_EQ(RunToEnd(platform::FromNativePath(folder / "missing")).startError, ENOENT);
  EXPECT_EQ(RunToEnd(L"quorvane-no-such-program-on-path").startError, ENOENT);
  EXPECT_EQ(RunToEnd(L"").startError, ENOENT);
  EXPECT_EQ(RunToEnd(FakeChild(L"pwd"), platform::FromNativePath(folder / "gone")).startError,
            ENOENT);

  platform::Process process;
  ASSERT_EQ(process.Start(FakeChild(L"exit 0"), {}), 0);
  // A Process that already holds a running child refuses a second Start with EBUSY.
  EXPECT_EQ(process.Start(FakeChild(L"exit 0"), {}), EBUSY);
  EXPECT_TRUE(process.Wait(platform::kInfinite));
}

TEST(Process, ChildStartsWithNoBlockedOrIgnoredSignals) {
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigset_t previousMask;
  // The parent blocks SIGUSR1 and ignores SIGUSR2 so the child's report shows whether Start resets
  // them. Both are restored before any ASSERT can return early.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &previousMask), 0);
  auto previousHandler = signal(SIGUSR2, SIG_IGN);

  ChildRun run = RunToEnd(FakeChild(L"signals"));

  signal(SIGUSR2, previousHandler);
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  ASSERT_EQ(run.startError, 0);
  unsigned long long blocked = 0, ignored = 0;
  // The masks are hex bit sets in which bit n-1 stands for signal n.
  ASSERT_EQ(std::sscanf(run.output.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2)
      << run.output;
  EXPECT_EQ(blocked, 0u);
  // The C library keeps its own two internal signals (32 and 33) ignored across a spawn.
  EXPECT_EQ(ignored & ((1ull << (SIGUSR1 - 1)) | (1ull << (SIGUSR2 - 1))), 0u) << run.output;
}

TEST(Process, ChildHasAProcessGroupOfItsOwn) {
  platform::Pipe output;
  ASSERT_TRUE(output.Open());
  platform::Process process;
  ASSERT_EQ(process.Start(FakeChild(L"pgid"), {-1, output.WriteEnd().Get(), -1}), 0);
  output.WriteEnd().Reset();
  std::string printed;
  char buffer[64];
  for (long n; (n = output.Read(buffer, sizeof(buffer))) > 0;)
    printed.append(buffer, n);
  EXPECT_TRUE(process.Wait(platform::kInfinite));
  // A Ctrl+C meant for this process's group does not reach the child.
  EXPECT_NE(printed, std::to_string(getpgrp()) + "\n");
  // The child's group id equals its own pid, so it leads a new group.
  EXPECT_EQ(printed, std::to_string(process.Id()) + "\n");
}

// 137 is 128 + SIGKILL (9), so the normal exit and the killed child report the same ExitCode, and
// only EndSignal can tell them apart.
TEST(Process, TellsASignalFromAnExitStatus) {
  platform::Process exited;
  ASSERT_EQ(exited.Start(FakeChild(L"exit 137"), {}), 0);
  platform::Process killed;
  ASSERT_EQ(killed.Start(FakeChild(L"sleep 60000"), {}), 0);
  // While the child is still running, EndSignal reports 0, as after a normal exit.
  EXPECT_EQ(killed.EndSignal(), 0) << "still running";
  ASSERT_TRUE(killed.Kill());

  ASSERT_TRUE(exited.Wait(platform::kInfinite));
  ASSERT_TRUE(killed.Wait(platform::kInfinite));
  EXPECT_EQ(exited.ExitCode(), 137u);
  EXPECT_EQ(exited.EndSignal(), 0);
  EXPECT_EQ(killed.ExitCode(), 128u + SIGKILL);
  EXPECT_EQ(killed.EndSignal(), SIGKILL);
}

TEST(Process, WithoutAChildThereIsNothingToWaitFor) {
  platform::Process process;
  EXPECT_FALSE(process.Started());
  // With no child, Wait succeeds at once, every result reads as 0, and Kill has nothing to signal.
  EXPECT_TRUE(process.Wait(0));
  EXPECT_EQ(process.ExitCode(), 0u);
  EXPECT_EQ(process.EndSignal(), 0);
  EXPECT_FALSE(process.Kill());
}

}  // namespace
