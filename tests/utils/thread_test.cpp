/*
 * Tests Utils::Thread, which is created suspended with a function, an argument and a name, and
 * runs the function only after Resume. Join waits for the end, and ThreadId gives -1 afterwards. A
 * thread joined or destroyed before Resume never runs. The tests also check the name the system
 * sees, that destruction waits for a running function, and that the function may destroy its own
 * object or join itself. The last test checks that begin and end are logged around the function.
 */
#include "utils/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "tests/test_util.h"

namespace {

// What the thread saw of itself while it ran.
struct Observed {
  std::atomic<bool> ran{false};
  std::string name;
  void* argument = nullptr;
};

// The kernel keeps each thread's name in /proc/self/task/<id>/comm, followed by a newline that is
// removed here.
std::string OwnName(int threadId) {
  std::string name = test::ReadFile("/proc/self/task/" + std::to_string(threadId) + "/comm");
  if (!name.empty() && name.back() == '\n')
    name.pop_back();
  return name;
}

TEST(Thread, RunsOnlyOnceResumedAndCarriesItsName) {
  // Names longer than 15 bytes are cut to 15. The multi-byte character is dropped whole, leaving
  // 14 bytes, and an empty name becomes 't' plus the thread id.
  struct Case {
    std::wstring name;
    std::string expected;  // empty: "t<thread id>"
  } cases[] = {
      {L"ABDEF", "ABDEF"},
      {L"UnInstaller", "UnInstaller"},
      {L"a-rather-long-worker-name", "a-rather-long-w"},
      {L"fourteen-bytes\u5b89", "fourteen-bytes"},
      {L"", ""},
  };
  for (const auto& c : cases) {
    Observed observed;
    // threadId is captured by reference and set before Resume, so the function reads the real id.
    int threadId = -1;
    Utils::Thread thread(
        [&](void* argument) {
          observed.argument = argument;
          observed.name = OwnName(threadId);
          observed.ran = true;
          return 0;
        },
        &observed, c.name);
    threadId = thread.ThreadId();
    ASSERT_GT(threadId, 0);
    // The thread already has an id, but its function has not run before Resume.
    EXPECT_FALSE(observed.ran);

    thread.Resume();
    thread.Join();
    EXPECT_TRUE(observed.ran);
    EXPECT_EQ(observed.argument, &observed);
    const std::string unnamed = std::string("t").append(std::to_string(threadId));
    EXPECT_EQ(observed.name, c.expected.empty() ? unnamed : c.expected);
    EXPECT_EQ(thread.ThreadId(), -1);
    thread.Join();  // nothing left to wait for
  }
}

TEST(Thread, NeverResumedThreadIsReleasedWithoutRunning) {
  std::atomic<bool> ran{false};
  {
    Utils::Thread thread(
        [&](void*) {
          ran = true;
          return 0;
        },
        nullptr, L"ABDEF");
    EXPECT_GT(thread.ThreadId(), 0);
  }
  EXPECT_FALSE(ran);

  // The comma expression sets ran and then returns 0; a Join before any Resume ends the thread
  // without running it.
  Utils::Thread joined([&](void*) { return ran = true, 0; }, nullptr, L"ABDEF");
  joined.Join();
  joined.Resume();  // too late: there is no thread any more
  EXPECT_FALSE(ran);
  EXPECT_EQ(joined.ThreadId(), -1);
}

TEST(Thread, DestructionWaitsForTheFunction) {
  std::atomic<bool> finished{false};
  {
    Utils::Thread thread(
        [&](void*) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          finished = true;
          return 0;
        },
        nullptr, L"ABDEF");
    thread.Resume();
  }
  EXPECT_TRUE(finished);
}

TEST(Thread, FunctionMayDestroyItsOwnThreadObject) {
  // An owner released from inside its worker's callback: the object goes while its function
  // still runs, and the function's own captures must outlive that.
  auto owner = std::make_shared<std::unique_ptr<Utils::Thread>>();
  auto seen = std::make_shared<std::promise<std::string>>();
  std::future<std::string> result = seen->get_future();
  *owner = std::make_unique<Utils::Thread>(
      [owner, seen, text = std::string(64, 'x')](void*) {
        owner->reset();
        seen->set_value(text);
        return 0;
      },
      nullptr, L"self");
  (*owner)->Resume();
  EXPECT_EQ(result.get(), std::string(64, 'x'));

  // Join on the thread itself lets it go rather than wait for itself.
  auto joined = std::make_shared<std::promise<int>>();
  std::future<int> idAfterJoin = joined->get_future();
  // The function refers to thread by reference, which works because it runs only after Resume,
  // when thread is fully built.
  Utils::Thread thread(
      [&thread, joined](void*) {
        thread.Join();
        joined->set_value(thread.ThreadId());
        return 0;
      },
      nullptr, L"self");
  thread.Resume();
  // The -1 read after the inner Join shows the self-join let the thread go without waiting.
  EXPECT_EQ(idAfterJoin.get(), -1);
}

TEST(Thread, LogsBeginAndEndAroundTheFunction) {
  test::ProgramResult result = test::RunProgram({test::BinPath("thread-probe")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The begin, body and end markers must appear in that order in the probe's standard error, and
  // the log lines name Utils::Thread::CallBack as their function.
  size_t begin = result.err.find("THREAD BEGIN");
  size_t body = result.err.find("THREAD BODY\n");
  size_t end = result.err.find("THREAD END");
  ASSERT_NE(begin, std::string::npos) << result.err;
  ASSERT_NE(body, std::string::npos) << result.err;
  ASSERT_NE(end, std::string::npos) << result.err;
  EXPECT_LT(begin, body);
  EXPECT_LT(body, end);
  EXPECT_NE(result.err.find("Utils::Thread::CallBack"), std::string::npos);
}

}  // namespace
