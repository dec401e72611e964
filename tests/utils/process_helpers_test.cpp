/*
 * Tests lookup of a process by name, the privilege and console-user queries, and
 * Utils::PumpMessages driven through a replaceable Utils::MessagePump. ScriptedPump stands in for
 * the message loop. Its GetMessage plays the queued messages, then either returns the quit message
 * or yields an application message every 5 ms without end. It records what PumpMessages dispatches
 * and what it posts again. Each test installs it with SetMessagePump, and the fixture removes it
 * afterwards.
 */
#include "utils/process_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/text_encoding.h"
#include "utils/child_process.h"

#include "tests/test_util.h"

namespace {

TEST(ProcessHelpers, FindsAChildByItsExactNameUntilItEnds) {
  test::TempDir folder;
  std::string name = "qv-helper-" + std::to_string(getpid());
  // A copy rather than a link, named with this process's id, gives the running child a name no
  // other process has.
  std::filesystem::copy_file(test::BinPath("fake-child"), folder / name);
  Utils::ChildProcess child;
  child.Start(platform::QuoteArgument(platform::FromNativePath(folder / name)) + L" sleep 60000");

  EXPECT_EQ(Utils::FindProcessByName(platform::FromNativePath(name)), child.ProcessId());
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // The upper-case form of the name finds nothing, so matching is case-sensitive.
  EXPECT_EQ(Utils::FindProcessByName(platform::FromNativePath(upper)), 0u);

  child.Kill();
  child.Wait(platform::kInfinite);
  // Once the child is killed and reaped, the lookup returns 0 again.
  EXPECT_EQ(Utils::FindProcessByName(platform::FromNativePath(name)), 0u);
}

TEST(ProcessHelpers, PrivilegeAndSessionAnswers) {
  EXPECT_EQ(Utils::IsProcessAdmin(), geteuid() == 0);
  EXPECT_TRUE(Utils::IsAdminAccount(L"root"));
  EXPECT_FALSE(Utils::IsAdminAccount(L"quorvane-no-such-account"));
  std::wstring user;
  EXPECT_TRUE(Utils::GetConsoleUserName(user));
  EXPECT_FALSE(user.empty());
}

// A message loop that plays a script: a few messages, then either the quit message or an
// endless stream of messages arriving every few milliseconds.
class ScriptedPump : public Utils::MessagePump {
 public:
  std::deque<Utils::PumpedMessage> script;
  bool quitAtEnd = false;
  bool windowExists = true;
  std::vector<uint32_t> dispatched;
  int postedQuit = -1;

  bool GetMessage(Utils::PumpedMessage& message) override {
    if (script.empty()) {
      if (quitAtEnd) {
        // Returning false means quit; the 5 in the third field is the exit code PumpMessages must
        // post again.
        message = {nullptr, platform::kWmQuit, 5, 0};
        return false;
      }
      // The short sleep keeps the endless stream from spinning the processor while PumpMessages
      // runs until its time is up.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      message = {nullptr, platform::kWmApp, 0, 0};
      return true;
    }
    message = script.front();
    script.pop_front();
    return true;
  }
  void Dispatch(const Utils::PumpedMessage& message) override {
    dispatched.push_back(message.message);
  }
  bool IsWindow(HWND) override { return windowExists; }
  void PostQuit(int exitCode) override { postedQuit = exitCode; }
};

class PumpMessages : public testing::Test {
 protected:
  // Clearing the pump keeps the global from pointing at this fixture's member once the fixture is
  // gone.
  void TearDown() override { Utils::SetMessagePump(nullptr); }
  // Any non-null handle will do, since ScriptedPump's IsWindow ignores its argument.
  HWND SomeWindow() { return reinterpret_cast<HWND>(&pump_); }
  ScriptedPump pump_;
};

TEST_F(PumpMessages, WithoutAMessageLoopNoWindowCanExist) {
  // With no pump installed, a null window gives true but any real window is treated as gone.
  EXPECT_TRUE(Utils::PumpMessages(nullptr));
  EXPECT_FALSE(Utils::PumpMessages(SomeWindow()));
}

TEST_F(PumpMessages, QuitMessageEndsThePumpAndIsPostedAgain) {
  pump_.script = {{nullptr, 1001, 0, 0}, {nullptr, 1002, 0, 0}};
  pump_.quitAtEnd = true;
  Utils::SetMessagePump(&pump_);
  // Quit makes PumpMessages return false after it has dispatched the scripted messages in order.
  EXPECT_FALSE(Utils::PumpMessages(nullptr));
  EXPECT_EQ(pump_.dispatched, (std::vector<uint32_t>{1001, 1002}));
  EXPECT_EQ(pump_.postedQuit, 5);
}

TEST_F(PumpMessages, WindowThatIsGoneEndsThePump) {
  pump_.windowExists = false;
  Utils::SetMessagePump(&pump_);
  EXPECT_FALSE(Utils::PumpMessages(SomeWindow()));
  EXPECT_TRUE(pump_.dispatched.empty());
  EXPECT_EQ(pump_.postedQuit, -1);
}

TEST_F(PumpMessages, FlowingMessagesAreDispatchedUntilTheTimeIsUp) {
  pump_.script = {{nullptr, 1001, 0, 0}};
  Utils::SetMessagePump(&pump_);
  // true here means time ran out with the window still there; at least one generated message
  // followed the scripted one.
  EXPECT_TRUE(Utils::PumpMessages(SomeWindow()));
  ASSERT_GE(pump_.dispatched.size(), 2u);
  EXPECT_EQ(pump_.dispatched.front(), 1001u);
  EXPECT_EQ(pump_.postedQuit, -1);
}

}  // namespace
