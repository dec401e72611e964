/*
 * Tests drive Utils::ChildProcess against helper programs: fake-child, whose first argument picks
 * a behaviour such as print, exit, sleep, argv or fds, and status-child, which plays a script.
 * Each test starts a child with one command line and reads its standard output through ReadOutput
 * until the end. It then checks Wait, ExitCode and EndSignal. ExitCode gives kStillActive until a
 * Wait has seen the end, and a reaped child can no longer be killed. The last test checks that the
 * object gives back its descriptors whether it never started, was waited for, or was destroyed
 * with its child still running.
 */
#include "utils/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/text_encoding.h"
#include "platform/win_defs.h"
#include "tests/test_util.h"

namespace {

std::wstring FakeChild(const std::wstring& arguments) {
  // The helper path is quoted so a folder with spaces still parses as one argument; the caller's
  // arguments follow as written and are split by the usual rules.
  return platform::QuoteArgument(platform::FromNativePath(test::BinPath("fake-child"))) + L" " +
         arguments;
}

// Everything the child writes to its standard output, up to the end of the pipe.
std::string ReadAll(Utils::ChildProcess& child) {
  std::string output;
  char buffer[1024];
  long count;
  // ReadOutput gives a positive byte count while data flows, zero at the end and a negative value
  // on failure; the loop stops at the first non-positive result, which must then be zero.
  while ((count = child.ReadOutput(buffer, sizeof(buffer))) > 0)
    output.append(buffer, count);
  EXPECT_EQ(count, 0) << "a read error instead of the end of the output";
  return output;
}

// Splits on newlines only; a last line without a newline is still kept, and empty lines stay as
// empty strings, which the argument test relies on for its empty argument.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

// Counts this process's open descriptors through /proc; the iterator's own descriptor is counted
// the same way in each call, so two counts compare fairly.
size_t OpenDescriptorCount() {
  auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<size_t>(std::distance(entries, {}));
}

// Waiting first and reading afterwards shows the output stays in the pipe after the child ends;
// exit 255 checks the top of the exit status range comes back unchanged.
TEST(ChildProcess, ChildThatHasAlreadyEndedGivesItsOutputThenTheEnd) {
  struct Case {
    std::wstring arguments;
    std::string output;
    uint32_t exitCode;
  } cases[] = {
      {L"print State=Success InstPath=/opt/q", "State=Success\nInstPath=/opt/q\n", 0},
      {L"exit 0", "", 0},
      {L"exit 7", "", 7},
      {L"exit 255", "", 255},
  };
  for (const auto& c : cases) {
    Utils::ChildProcess child;
    child.Start(FakeChild(c.arguments));
    ASSERT_TRUE(child.Wait(platform::kInfinite));
    EXPECT_EQ(child.ExitCode(), c.exitCode);
    EXPECT_EQ(child.EndSignal(), 0);
    EXPECT_EQ(ReadAll(child), c.output);
    char byte;
    EXPECT_EQ(child.ReadOutput(&byte, 1), 0) << "the end stays the end";
  }
}

// The child writes a large amount to standard error before its one line on standard output; the
// fds test shows standard error is /dev/null, so no unread pipe can fill and stall the child.
TEST(ChildProcess, ChildFloodingStandardErrorDoesNotBlock) {
  Utils::ChildProcess child;
  child.Start(FakeChild(L"flood-stderr 16 done"));
  EXPECT_EQ(ReadAll(child), "done\n");
  ASSERT_TRUE(child.Wait(platform::kInfinite));
  EXPECT_EQ(child.ExitCode(), 0u);
}

// Wait(0) and Wait(20) must return false promptly instead of blocking for the long sleep.
TEST(ChildProcess, StillActiveWhileRunningThenTheSignalThatEndedIt) {
  Utils::ChildProcess child;
  child.Start(FakeChild(L"sleep 60000"));
  EXPECT_EQ(child.ExitCode(), platform::kStillActive);
  EXPECT_FALSE(child.Wait(0));
  EXPECT_FALSE(child.Wait(20));
  ASSERT_TRUE(child.Kill());
  ASSERT_TRUE(child.Wait(platform::kInfinite));
  // A signal end shows as 128 plus the signal number, here 128 + 9 = 137, while EndSignal gives
  // the signal itself.
  EXPECT_EQ(child.ExitCode(), 128u + 9u);  // SIGKILL
  EXPECT_EQ(child.EndSignal(), SIGKILL);
  EXPECT_EQ(ReadAll(child), "");
  EXPECT_FALSE(child.Kill()) << "a reaped child is never signalled";
}

TEST(ChildProcess, OutputEndsWithTheChildNotWithWhatItLeftBehind) {
  // The child leaves a process behind that holds the output open, then writes its last
  // bytes and ends.
  test::TempDir folder;
  const std::string child = folder / "child";
  // The test writes the script and later reads the '.left' pid file at this link's path plus a
  // suffix, so all of them sit in the temporary folder.
  std::filesystem::create_symlink(test::BinPath("status-child"), child);
  test::WriteFile(child + ".script", "write first\\n\nleave 10000 late\\n\nflood 20000 last\\n\n");
  Utils::ChildProcess process;
  process.Start(platform::FromNativePath(child));
  std::string expected = "first\n";
  for (int i = 0; i < 20000; ++i)
    expected += "last\n";
  // Exactly 'first' and 20000 'last' lines, with no 'late' from the process left behind: reading
  // ends once the child itself has ended, though that process still holds the pipe.
  EXPECT_EQ(ReadAll(process), expected);
  EXPECT_EQ(process.ExitCode(), 0u);
  // The process left behind is killed by the pid read from the '.left' file, so it does not
  // outlive the test.
  kill(static_cast<pid_t>(std::atol(test::ReadFile(child + ".left").c_str())), SIGKILL);
}

// Both a missing program and an empty command line make Start throw Utils::Exception rather than
// return.
TEST(ChildProcess, ProcessThatCannotBeCreatedThrows) {
  test::TempDir folder;
  for (const std::wstring& commandLine :
       {platform::FromNativePath(folder / "missing-package") + L" /S", std::wstring(L"")}) {
    Utils::ChildProcess child;
    EXPECT_THROW(child.Start(commandLine), Utils::Exception) << commandLine;
  }
  // The runners catch it as a standard exception.
  Utils::ChildProcess child;
  // A second Start on an object that already has a child throws, and the first child is still
  // there to be waited for.
  child.Start(FakeChild(L"exit 0"));
  try {
    child.Start(FakeChild(L"exit 0"));
    ADD_FAILURE() << "a second start was accepted";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "");
  }
  EXPECT_TRUE(child.Wait(platform::kInfinite));
}

TEST(ChildProcess, ArgumentsArriveExactlyWhateverTheirLength) {
  // Each argument goes through QuoteArgument and must come back unchanged as one UTF-8 line from
  // the argv mode, including the empty one, trailing backslashes, quotes, a tab and non-ASCII
  // text.
  std::vector<std::wstring> arguments = {
      L"/S",
      L"-instdir=/home/user/My Programs/Vaelquist",
      L"a \"quoted\" word",
      L"",
      L"back\\slash\\",
      L"\\\"",
      L"tab\there",
      L"\u5b89\u88c5",
      std::wstring(3000, L'x'),
  };
  for (int i = 0; i < 200; ++i)
    arguments.push_back(L"-k" + std::to_wstring(i) + L"=v");
  std::wstring commandLine = FakeChild(L"argv");
  std::vector<std::string> expected;
  for (const auto& argument : arguments) {
    commandLine += L" " + platform::QuoteArgument(argument);
    expected.push_back(platform::WideToUtf8(argument));
  }
  // With the 3000-character argument and 200 short ones the line passes 4000 characters, so the
  // test shows lines of that length still arrive whole.
  ASSERT_GT(commandLine.size(), 4000u);

  Utils::ChildProcess child;
  child.Start(commandLine);
  EXPECT_EQ(Lines(ReadAll(child)), expected);
  EXPECT_TRUE(child.Wait(platform::kInfinite));
}

TEST(ChildProcess, CommandLineAsTheInstallerWritesIt) {
  Utils::ChildProcess child;
  // A quote pair inside a token is removed and its space kept, so -inslang="zh CN" is one
  // argument, while the unquoted /D= value is split at its space into two.
  child.Start(FakeChild(LR"(argv /S -inslang="zh CN" -instdir="/opt/my dir" /D=/opt/my dir)"));
  EXPECT_EQ(Lines(ReadAll(child)),
            (std::vector<std::string>{"/S", "-inslang=zh CN", "-instdir=/opt/my dir", "/D=/opt/my",
                                      "dir"}));
  EXPECT_TRUE(child.Wait(platform::kInfinite));
}

TEST(ChildProcess, ChildGetsOnlyItsStandardHandles) {
  // A descriptor some library opened without close-on-exec must not reach the child.
  int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 3);
  Utils::ChildProcess child;
  // The fds mode prints one line per open descriptor: the number, a space, then what it points at.
  child.Start(FakeChild(L"fds"));
  std::string output = ReadAll(child);
  // The stray descriptor stays open until the child has been started and read, so it was open
  // during Start.
  close(stray);
  EXPECT_TRUE(child.Wait(platform::kInfinite));

  std::set<std::string> descriptors;
  std::string targets[3];
  for (const auto& line : Lines(output)) {
    std::string fd = line.substr(0, line.find(' '));
    descriptors.insert(fd);
    if (fd.size() == 1 && fd[0] >= '0' && fd[0] <= '2')
      targets[fd[0] - '0'] = line.substr(2);
  }
  EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2"})) << output;
  // rfind at position 0 checks that the target starts with 'pipe:', so standard input and output
  // are pipes, while standard error is /dev/null.
  EXPECT_EQ(targets[0].rfind("pipe:", 0), 0u) << output;
  EXPECT_EQ(targets[1].rfind("pipe:", 0), 0u) << output;
  EXPECT_EQ(targets[2], "/dev/null");
}

TEST(ChildProcess, DestructionClosesEveryHandle) {
  size_t before = OpenDescriptorCount();
  { Utils::ChildProcess unused; }
  {
    Utils::ChildProcess ended;
    ended.Start(FakeChild(L"print x"));
    ended.Wait(platform::kInfinite);
  }
  {
    Utils::ChildProcess running;  // destroyed while its child still runs: no wait
    running.Start(FakeChild(L"sleep 100"));
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
