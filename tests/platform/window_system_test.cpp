// The window system's shared loop, driven through the headless backend.
#include "platform/window_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/current_thread.h"
#include "platform/headless_windows.h"
#include "platform/posix/thread_queue.h"
#include "platform/posix/window_clock.h"
#include "platform/screen.h"
#include "platform/window_backend.h"
#include "tests/test_util.h"
#include "utils/process_helpers.h"

namespace {

using platform::Message;
using platform::Point;
using platform::Rect;
namespace headless = platform::headless;

// A private message number above kWmApp, kept distinct from the kWmApp and kWmApp + 1 messages
// that some tests post alongside it.
constexpr uint32_t kTestMessage = platform::kWmApp + 7;

// Keeps every message and answers as `onMessage` says (the default handling otherwise).
class RecordingProcedure : public platform::WindowProcedure {
 public:
  // Every message handed to HandleMessage, in arrival order; tests clear it so that they see only
  // what follows.
  std::vector<Message> log;
  // An optional per-test hook: a returned value answers the message, and nullopt lets it fall
  // through to DefWindowProc.
  std::function<std::optional<intptr_t>(HWND, uint32_t, uintptr_t, intptr_t)> onMessage;

  intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    // The message is logged before the hook runs, so it is recorded even when the hook answers it
    // or destroys the window.
    log.push_back({window, message, wParam, lParam});
    if (onMessage) {
      if (std::optional<intptr_t> result = onMessage(window, message, wParam, lParam))
        return *result;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
  }

  // Returns copies of the logged messages with the given number, in arrival order.
  std::vector<Message> Of(uint32_t message) const {
    std::vector<Message> found;
    for (const Message& m : log) {
      if (m.message == message)
        found.push_back(m);
    }
    return found;
  }
  // The messages among `interesting`, in the order they came.
  std::vector<uint32_t> Sequence(const std::vector<uint32_t>& interesting) const {
    std::vector<uint32_t> sequence;
    for (const Message& m : log) {
      if (std::find(interesting.begin(), interesting.end(), m.message) != interesting.end())
        sequence.push_back(m.message);
    }
    return sequence;
  }
};

// Paints the whole surface in `color` (0xRRGGBB) whatever the dirty area is, so that a
// frame shows exactly what was presented.
class FillingProcedure : public RecordingProcedure {
 public:
  // Read at paint time, so changing it before an invalidate changes what the next presented frame
  // shows.
  uint32_t color = 0xFF0000;
  FillingProcedure() {
    // The hook captures this, which is why TearDown clears every hook before the windows are
    // destroyed.
    onMessage = [this](HWND window, uint32_t message, uintptr_t,
                       intptr_t) -> std::optional<intptr_t> {
      if (message != platform::kWmPaint)
        return std::nullopt;
      platform::PaintContext context;
      // When BeginPaint fails there is no surface to draw on; returning 0 still reports the paint
      // as handled.
      if (!platform::BeginPaint(window, context))
        return 0;
      cairo_t* cr = cairo_create(context.surface);
      // Each 8-bit channel is scaled into cairo's 0..1 range; for 0xFF0000 that is red 1.0, green
      // 0.0 and blue 0.0.
      cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                           (color & 0xFF) / 255.0);
      cairo_paint(cr);
      cairo_destroy(cr);
      platform::EndPaint(window, context);
      return 0;
    };
  }
};

uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  // Flushing makes pending cairo drawing visible in the raw data before it is read.
  cairo_surface_flush(surface);
  // Rows are stride bytes apart, and the stride can exceed width * 4, so the start of a row is
  // found from the stride.
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  // The pixel is read as a native 32-bit word; in cairo's image formats that is 0xAARRGGBB, so
  // masking with 0xFFFFFF drops the alpha and leaves 0xRRGGBB.
  return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

// Whether the thread `tid` of this process is asleep (blocked in a wait).
bool IsSleeping(int tid) {
  // The Linux per-thread status file, where the state letter follows the command name that is
  // written in parentheses.
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Searching from the end finds the last ')', so a command name that contains parentheses does no
  // harm; the state is two characters later, after a space. For "123 (loop) S" the ')' is at index
  // 9 and the state at index 11.
  const size_t close = content.rfind(')');
  // An unreadable or too short file gives false, so the caller keeps waiting.
  return close != std::string::npos && content.size() > close + 2 && content[close + 2] == 'S';
}

// Spins, yielding each time, until the thread blocks; a thread that never blocks keeps the caller
// here for good.
void WaitUntilSleeping(int tid) {
  while (!IsSleeping(tid))
    std::this_thread::yield();
}

class WindowSystem : public testing::Test {
 protected:
  void SetUp() override {
    // Every test starts on the headless backend, so the window functions need no display.
    ASSERT_TRUE(platform::UseHeadlessWindows());
    ASSERT_TRUE(platform::HasWindowSystem());
    // A quit left pending by an earlier test would show up here as its exit code instead of
    // nullopt.
    EXPECT_EQ(headless::RunUntilIdle(), std::nullopt) << "an earlier test left a quit behind";
  }
  void TearDown() override {
    // The handlers may point into the finished test's locals.
    for (auto& procedure : procedures_)
      procedure->onMessage = nullptr;
    // Destruction still sends messages to the procedures, which is why their hooks are cleared
    // first.
    for (HWND window : windows_)
      platform::DestroyWindow(window);
    // Handles whatever the destruction queued, so the next test starts with an empty queue.
    headless::RunUntilIdle();
  }

  // A procedure that outlives every window of the test.
  template <typename Procedure = RecordingProcedure>
  Procedure& NewProcedure() {
    // The procedures live on the heap, so references already handed out stay valid as the vector
    // grows.
    procedures_.push_back(std::make_unique<Procedure>());
    // The cast is exact because the element just pushed was made as a Procedure.
    return static_cast<Procedure&>(*procedures_.back());
  }

  // The defaults give a hidden top-level window of 40 x 30 at 100,50. Only windows that were
  // created are recorded, so TearDown never gets a null handle.
  HWND Create(RecordingProcedure& procedure, Rect rect = {100, 50, 140, 80}, HWND owner = nullptr,
              platform::WindowKind kind = platform::WindowKind::kTopLevel) {
    platform::WindowOptions options;
    options.rect = rect;
    options.owner = owner;
    options.kind = kind;
    HWND window = platform::CreateWindow(&procedure, options);
    if (window)
      windows_.push_back(window);
    return window;
  }
  HWND CreateShown(RecordingProcedure& procedure, Rect rect = {100, 50, 140, 80}) {
    HWND window = Create(procedure, rect);
    platform::ShowWindow(window, true, false);
    // Handles the messages that showing queued, so tests start from a window that has been painted
    // and presented.
    headless::RunUntilIdle();
    return window;
  }

  // Owns every procedure of the test; they are freed with the fixture after TearDown, so they
  // outlive every window.
  std::vector<std::unique_ptr<RecordingProcedure>> procedures_;
  // Windows to destroy in TearDown; some may already be gone, and DestroyWindow then refuses them.
  std::vector<HWND> windows_;
};

TEST_F(WindowSystem, LifecycleSendsCreateSizeDestroyInOrderAndHandlesAreNeverReused) {
  auto& owner = NewProcedure();
  auto& owned = NewProcedure();
  HWND ownerWindow = Create(owner);
  ASSERT_NE(ownerWindow, nullptr);
  // Creation sends exactly three messages before CreateWindow returns: create, the min/max query,
  // then size.
  ASSERT_EQ(owner.log.size(), 3u);
  EXPECT_EQ(owner.log[0].message, platform::kWmCreate);
  EXPECT_EQ(owner.log[1].message, platform::kWmGetMinMaxInfo);
  EXPECT_EQ(owner.log[2].message, platform::kWmSize);
  // The size message carries the client size 40 x 30 of the default rectangle 100,50 - 140,80.
  EXPECT_EQ(owner.log[2].lParam, platform::MakeLParam(40, 30));
  EXPECT_FALSE(platform::IsWindowVisible(ownerWindow));

  HWND ownedWindow = Create(owned, {0, 0, 10, 10}, ownerWindow, platform::WindowKind::kPopup);
  std::vector<uint32_t> order;
  // Adding 1000 marks the owner's messages, so the order of the two windows can be told apart in
  // one list.
  owner.onMessage = owned.onMessage = [&](HWND window, uint32_t message, uintptr_t,
                                          intptr_t) -> std::optional<intptr_t> {
    if (message == platform::kWmDestroy || message == platform::kWmNcDestroy)
      order.push_back(message + (window == ownerWindow ? 1000 : 0));
    return std::nullopt;
  };
  // Destroying the owner also destroys the pop-up it owns.
  ASSERT_TRUE(platform::DestroyWindow(ownerWindow));
  // The owned pop-up goes first.
  EXPECT_EQ(order,
            (std::vector<uint32_t>{platform::kWmDestroy, platform::kWmNcDestroy,
                                   1000 + platform::kWmDestroy, 1000 + platform::kWmNcDestroy}));
  EXPECT_FALSE(platform::IsWindow(ownerWindow));
  EXPECT_FALSE(platform::IsWindow(ownedWindow));
  // A second destroy of the same handle is refused.
  EXPECT_FALSE(platform::DestroyWindow(ownerWindow));

  auto& next = NewProcedure();
  HWND nextWindow = Create(next);
  // The new window gets a handle unlike either destroyed one, so an old handle cannot reach a new
  // window.
  EXPECT_NE(nextWindow, ownerWindow);
  EXPECT_NE(nextWindow, ownedWindow);

  auto& refusing = NewProcedure();
  refusing.onMessage = [](HWND, uint32_t message, uintptr_t, intptr_t) -> std::optional<intptr_t> {
    // Answering -1 to the create message makes CreateWindow fail and return null, yet the window
    // still gets its destroy messages.
    if (message == platform::kWmCreate)
      return -1;
    return std::nullopt;
  };
  EXPECT_EQ(Create(refusing), nullptr);
  EXPECT_EQ(
      refusing.Sequence({platform::kWmCreate, platform::kWmDestroy, platform::kWmNcDestroy}),
      (std::vector<uint32_t>{platform::kWmCreate, platform::kWmDestroy, platform::kWmNcDestroy}));
}

TEST_F(WindowSystem, DestroyedWindowLosesItsMessagesAndTimersAndItsHandleIsRefused) {
  auto& procedure = NewProcedure();
  HWND window = CreateShown(procedure);
  // A posted message, a timer and a pending paint are all queued before destruction, so the test
  // sees whether destruction drops each kind.
  ASSERT_TRUE(platform::PostMessage(window, kTestMessage, 1, 0));
  ASSERT_TRUE(platform::SetTimer(window, 3, 10));
  platform::InvalidateRect(window, nullptr);
  ASSERT_TRUE(platform::DestroyWindow(window));
  // Discards the messages sent during destruction, so any later entry would be one that outlived
  // the window.
  procedure.log.clear();

  // Moving the window clock past the 10 ms period would make the timer due if it were still set.
  platform::AdvanceWindowClock(100);
  Message left;
  // An empty queue makes PeekMessage return false; otherwise the number of the leftover message is
  // printed.
  EXPECT_FALSE(platform::PeekMessage(left)) << "message " << left.message << " is left";
  headless::AdvanceTime(100);
  EXPECT_TRUE(procedure.log.empty());
  // From here every call on the dead handle is refused: posts and timer calls return false, while
  // sends and dispatches return 0 without reaching the procedure.
  EXPECT_FALSE(platform::PostMessage(window, kTestMessage, 2, 0));
  EXPECT_FALSE(platform::SetTimer(window, 3, 10));
  EXPECT_FALSE(platform::KillTimer(window, 3));
  EXPECT_EQ(platform::SendMessage(window, kTestMessage, 0, 0), 0);
  EXPECT_FALSE(platform::DeliverInput(window, platform::kWmMouseMove, 0, 0));
  EXPECT_EQ(platform::DispatchMessage({window, kTestMessage, 0, 0}), 0);
  EXPECT_TRUE(procedure.log.empty());
}

TEST_F(WindowSystem, SendMessageCallsTheProcedureOnlyOnItsOwnThread) {
  auto& procedure = NewProcedure();
  procedure.onMessage = [](HWND, uint32_t message, uintptr_t wParam,
                           intptr_t) -> std::optional<intptr_t> {
    if (message == kTestMessage)
      return static_cast<intptr_t>(wParam * 2);
    return std::nullopt;
  };
  HWND window = Create(procedure);
  // On the window's own thread the procedure is called at once and its answer returned: 21 * 2 =
  // 42.
  EXPECT_EQ(platform::SendMessage(window, kTestMessage, 21, 0), 42);
  ASSERT_EQ(procedure.Of(kTestMessage).size(), 1u);

  intptr_t fromOtherThread = -1;
  // From another thread the procedure is not called and the send returns 0, so the log still holds
  // only the first message.
  std::thread([&] { fromOtherThread = platform::SendMessage(window, kTestMessage, 5, 0); }).join();
  EXPECT_EQ(fromOtherThread, 0);
  EXPECT_EQ(procedure.Of(kTestMessage).size(), 1u);
}

TEST_F(WindowSystem, PostsFromSeveralThreadsArriveInOrderPerPosterAndWakeTheWaitingLoop) {
  auto& procedure = NewProcedure();
  HWND window = Create(procedure);
  // Four posters of 300 messages each make 1200 messages in all.
  constexpr int kPosters = 4;
  constexpr int kEach = 300;
  // Captured by value in each poster, which uses it to watch the loop thread's state.
  const int loopThread = platform::CurrentThreadId();
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([=] {
      // The first post lands while the loop sleeps in GetMessage.
      WaitUntilSleeping(loopThread);
      for (int i = 0; i < kEach; ++i)
        EXPECT_TRUE(platform::PostMessage(window, kTestMessage, poster, i));
    });
  }
  // next[p] is the lParam expected next from poster p; each poster sends its index as wParam and
  // its counter 0..299 as lParam.
  std::vector<int> next(kPosters, 0);
  int received = 0;
  Message message;
  // Stops after the last expected message; a quit would also end the loop, and received would then
  // fall short.
  while (received < kPosters * kEach && platform::GetMessage(message)) {
    // Anything but the test message is skipped without dispatch.
    if (message.message != kTestMessage)
      continue;
    EXPECT_EQ(message.window, window);
    EXPECT_EQ(message.lParam, next[message.wParam]) << "poster " << message.wParam;
    // Taking the next value from the received lParam makes one out-of-order message fail once, not
    // on every later message.
    next[message.wParam] = static_cast<int>(message.lParam) + 1;
    ++received;
  }
  for (std::thread& poster : posters)
    poster.join();
  EXPECT_EQ(received, kPosters * kEach);
}

TEST_F(WindowSystem, PostsRacingDestructionAreEitherDeliveredBeforeOrRefused) {
  auto& procedure = NewProcedure();
  HWND window = Create(procedure);
  std::atomic<int> accepted{0};
  std::thread poster([&] {
    // The poster keeps posting until its first refusal, which comes once the window is destroyed,
    // so it ends by itself.
    for (int i = 0; platform::PostMessage(window, kTestMessage, 0, i); ++i)
      accepted.fetch_add(1);
  });
  Message message;
  int dispatched = 0;
  // After 50 test messages are handled, the window is destroyed while the poster may still be
  // posting.
  while (dispatched < 50 && platform::GetMessage(message)) {
    platform::DispatchMessage(message);
    if (message.message == kTestMessage)
      ++dispatched;
  }
  platform::DestroyWindow(window);
  poster.join();
  // Clearing the log after the join and then running the queue shows that no message accepted
  // before destruction reaches the destroyed window.
  procedure.log.clear();
  headless::RunUntilIdle();
  EXPECT_TRUE(procedure.log.empty());
  // At least the 50 dispatched messages were accepted.
  EXPECT_GE(accepted.load(), 50);
}

TEST_F(WindowSystem, QuitEndsTheLoopAfterEarlierPostsAndANestedLoopPassesItOutward) {
  auto& procedure = NewProcedure();
  HWND window = Create(procedure);
  int nestedExitCode = -1;
  procedure.onMessage = [&](HWND, uint32_t message, uintptr_t,
                            intptr_t) -> std::optional<intptr_t> {
    if (message != kTestMessage)
      return std::nullopt;
    // A modal loop inside a dispatched message.
    Message inner;
    // The inner loop runs until GetMessage returns false on the quit; inner then holds that quit,
    // whose wParam is the exit code.
    while (platform::GetMessage(inner))
      platform::DispatchMessage(inner);
    nestedExitCode = static_cast<int>(inner.wParam);
    // Posting the quit again passes it on to the outer loop, which would otherwise keep waiting.
    platform::PostQuitMessage(nestedExitCode);
    return 0;
  };
  // The queue holds the test message, kWmApp, a quit with code 7, then kWmApp + 1. The nested loop
  // inside the test message takes both kWmApp messages before the quit, although one was posted
  // after it.
  platform::PostMessage(window, kTestMessage, 0, 0);
  platform::PostMessage(window, platform::kWmApp, 0, 0);
  platform::PostQuitMessage(7);
  platform::PostMessage(window, platform::kWmApp + 1, 0, 0);

  Message message;
  while (platform::GetMessage(message))
    platform::DispatchMessage(message);
  // The outer loop ends on the reposted quit, so its code is the nested loop's 7.
  EXPECT_EQ(message.message, platform::kWmQuit);
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_EQ(nestedExitCode, 7);
  // Every posted message came before the quit.
  EXPECT_EQ(procedure.Sequence({platform::kWmApp, platform::kWmApp + 1}),
            (std::vector<uint32_t>{platform::kWmApp, platform::kWmApp + 1}));
}

TEST_F(WindowSystem, PumpMessagesPassesQuitOnAndEndsWhenItsWindowIsGone) {
  auto& procedure = NewProcedure();
  procedure.onMessage = [](HWND window, uint32_t message, uintptr_t,
                           intptr_t) -> std::optional<intptr_t> {
    if (message == kTestMessage)
      platform::DestroyWindow(window);
    return std::nullopt;
  };
  HWND window = Create(procedure);
  platform::PostMessage(window, kTestMessage, 0, 0);
  // PumpMessages returns false once the message it dispatched has destroyed its window.
  EXPECT_FALSE(Utils::PumpMessages(window));
  EXPECT_FALSE(platform::IsWindow(window));

  platform::PostQuitMessage(4);
  // With a quit pending PumpMessages returns false and leaves the quit in the queue, where
  // RunUntilIdle reports its code 4.
  EXPECT_FALSE(Utils::PumpMessages(nullptr));
  EXPECT_EQ(headless::RunUntilIdle(), 4);
}

TEST_F(WindowSystem, TimersFireRestartStopAndCoalesce) {
  auto& procedure = NewProcedure();
  HWND window = Create(procedure);
  // Counts the timer messages for one id and then clears the log, so each call sees only the ticks
  // since the call before.
  auto ticks = [&](uintptr_t id) {
    size_t count = 0;
    for (const Message& m : procedure.Of(platform::kWmTimer))
      count += m.wParam == id;
    procedure.log.clear();
    return count;
  };
  const uint32_t start = platform::GetTickCount();
  ASSERT_TRUE(platform::SetTimer(window, 1, 100));
  // At 99 ms the 100 ms timer has not fired; one more millisecond makes it fire once.
  headless::AdvanceTime(99);
  EXPECT_EQ(ticks(1), 0u);
  headless::AdvanceTime(1);
  EXPECT_EQ(ticks(1), 1u);
  headless::AdvanceTime(1000);
  // 1000 ms more at a period of 100 ms gives 10 ticks, one per period.
  EXPECT_EQ(ticks(1), 10u);
  // The tick count moved by exactly 99 + 1 + 1000 = 1100 ms.
  EXPECT_EQ(platform::GetTickCount() - start, 1100u);

  // Setting it again starts the period over.
  headless::AdvanceTime(60);
  // Restarted 60 ms into a period: 60 ms later the old schedule would have fired, but the new one
  // needs 40 ms more.
  ASSERT_TRUE(platform::SetTimer(window, 1, 100));
  headless::AdvanceTime(60);
  EXPECT_EQ(ticks(1), 0u);
  headless::AdvanceTime(40);
  EXPECT_EQ(ticks(1), 1u);

  // A loop that was busy for ten periods gets one tick, not ten.
  platform::AdvanceWindowClock(1000);
  // AdvanceWindowClock moved the clock by ten periods without running the loop; running it now
  // yields one tick.
  headless::RunUntilIdle();
  EXPECT_EQ(ticks(1), 1u);

  ASSERT_TRUE(platform::KillTimer(window, 1));
  // The timer is already gone, so a second KillTimer of the same id is refused.
  EXPECT_FALSE(platform::KillTimer(window, 1));
  headless::AdvanceTime(1000);
  EXPECT_EQ(ticks(1), 0u);
}

TEST_F(WindowSystem, PostedMessagesComeFirstThenPaintThenTimers) {
  auto& procedure = NewProcedure<FillingProcedure>();
  HWND window = CreateShown(procedure);
  procedure.log.clear();
  headless::RunUntilIdle();
  EXPECT_TRUE(procedure.log.empty()) << "a valid window gets no paint";

  // A due timer, a pending paint and a posted message are all queued before the loop runs, and
  // they are delivered posted first, then paint, then timer.
  platform::SetTimer(window, 9, 10);
  platform::AdvanceWindowClock(10);
  platform::InvalidateRect(window, nullptr);
  platform::PostMessage(window, kTestMessage, 0, 0);
  headless::RunUntilIdle();
  EXPECT_EQ(procedure.Sequence({kTestMessage, platform::kWmPaint, platform::kWmTimer}),
            (std::vector<uint32_t>{kTestMessage, platform::kWmPaint, platform::kWmTimer}));

  // A hidden window is painted once it is shown.
  platform::KillTimer(window, 9);
  // A hidden window that is invalidated gets no paint until it is shown, and then exactly one.
  platform::ShowWindow(window, false, false);
  platform::InvalidateRect(window, nullptr);
  procedure.log.clear();
  headless::RunUntilIdle();
  EXPECT_TRUE(procedure.Of(platform::kWmPaint).empty());
  platform::ShowWindow(window, true, false);
  headless::RunUntilIdle();
  EXPECT_EQ(procedure.Of(platform::kWmPaint).size(), 1u);
}

TEST_F(WindowSystem, OnlyTheDirtyAreaIsPresented) {
  test::TempDir dir;
  auto& procedure = NewProcedure<FillingProcedure>();
  HWND window = CreateShown(procedure, {0, 0, 40, 30});
  // Showing painted and presented the whole 40 x 30 client area.
  EXPECT_EQ(headless::LastPresentedArea(window), (Rect{0, 0, 40, 30}));

  // The next paint fills blue, so red pixels remain from the first frame only if just the dirty
  // area is presented.
  procedure.color = 0x0000FF;
  const Rect dirty{10, 5, 25, 20};
  platform::InvalidateRect(window, &dirty);
  headless::RunUntilIdle();
  EXPECT_EQ(headless::LastPresentedArea(window), dirty);
  platform::SurfacePtr frame = headless::PresentedFrame(window);
  ASSERT_NE(frame, nullptr);
  // Writes the presented frame as a PNG into the temporary directory; only success is checked.
  ASSERT_TRUE(headless::WriteFramePng(window, dir / "frame.png"));
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      // Blue is expected inside the dirty rectangle and red everywhere else.
      ASSERT_EQ(PixelAt(frame.get(), x, y), dirty.Contains({x, y}) ? 0x0000FFu : 0xFF0000u)
          << x << "," << y;
    }
  }

  // A resized window is painted whole in its new size.
  ASSERT_TRUE(platform::MoveWindow(window, {5, 5, 65, 45}));
  headless::RunUntilIdle();
  frame = headless::PresentedFrame(window);
  EXPECT_EQ(cairo_image_surface_get_width(frame.get()), 60);
  EXPECT_EQ(cairo_image_surface_get_height(frame.get()), 40);
  // The bottom-right pixel of the new size is blue, so the whole resized surface was repainted,
  // not only the old area.
  EXPECT_EQ(PixelAt(frame.get(), 59, 39), 0x0000FFu);
}

TEST_F(WindowSystem, DisplayNewsRepaintsAndMovesTheWindow) {
  auto& procedure = NewProcedure<FillingProcedure>();
  HWND window = CreateShown(procedure, {0, 0, 40, 30});
  procedure.log.clear();
  // Both events are delivered from another thread; the window changes are checked after the loop
  // has run.
  std::thread([=] {
    EXPECT_TRUE(platform::DeliverExposed(window, {0, 0, 5, 5}));
    EXPECT_TRUE(platform::DeliverMoved(window, {10, 20, 60, 50}));
  }).join();
  headless::RunUntilIdle();
  // The new rectangle 10,20 - 60,50 is 50 x 30: the window moved and grew 10 pixels wider.
  EXPECT_EQ(platform::GetWindowRect(window), (Rect{10, 20, 60, 50}));
  ASSERT_EQ(procedure.Of(platform::kWmMove).size(), 1u);
  EXPECT_EQ(procedure.Of(platform::kWmMove)[0].lParam, platform::MakeLParam(10, 20));
  ASSERT_EQ(procedure.Of(platform::kWmSize).size(), 1u);
  EXPECT_EQ(procedure.Of(platform::kWmSize)[0].lParam, platform::MakeLParam(50, 30));
  // The exposed corner and then the resized whole, in one paint.
  EXPECT_EQ(procedure.Of(platform::kWmPaint).size(), 1u);
  // The presented area is the whole new 50 x 30 client, which also holds the exposed 0,0 - 5,5
  // corner, so one paint serves both.
  EXPECT_EQ(headless::LastPresentedArea(window), (Rect{0, 0, 50, 30}));
}

TEST_F(WindowSystem, FocusMovesWithMessagesAndKeysGoToTheFocusWindow) {
  auto& first = NewProcedure();
  auto& second = NewProcedure();
  HWND a = CreateShown(first, {0, 0, 50, 50});
  HWND b = CreateShown(second, {60, 0, 110, 50});
  // Moving the focus from a to b sends kill-focus to a with b as wParam, and set-focus to b with a
  // as wParam.
  platform::SetFocus(a);
  platform::SetFocus(b);
  EXPECT_EQ(platform::GetFocus(), b);
  ASSERT_EQ(first.Of(platform::kWmKillFocus).size(), 1u);
  EXPECT_EQ(first.Of(platform::kWmKillFocus)[0].wParam, reinterpret_cast<uintptr_t>(b));
  ASSERT_EQ(second.Of(platform::kWmSetFocus).size(), 1u);
  EXPECT_EQ(second.Of(platform::kWmSetFocus)[0].wParam, reinterpret_cast<uintptr_t>(a));

  first.log.clear();
  // The keys are aimed at a, but b holds the focus, so every key message goes to b and a's log
  // stays empty.
  headless::KeyDown(a, platform::kVkShift);
  headless::PressKey(a, 'Q');
  headless::KeyUp(a, platform::kVkShift);
  headless::PressKey(a, 'Q');
  headless::TypeText(a, L"h\u00e9");
  headless::RunUntilIdle();
  EXPECT_TRUE(first.log.empty());
  std::wstring typed;
  for (const Message& m : second.Of(platform::kWmChar))
    typed += static_cast<wchar_t>(m.wParam);
  // Shift held makes the first Q upper case and the second lower case; typed text arrives as its
  // own characters, the accented one included.
  EXPECT_EQ(typed, L"Qqh\u00e9");

  // A disabled window loses the focus and gets no input.
  platform::EnableWindow(b, false);
  // Disabling the window that has the focus leaves no focus window.
  EXPECT_EQ(platform::GetFocus(), nullptr);
  second.log.clear();
  // Neither the click nor the key reaches the disabled window.
  headless::Click(b, {5, 5});
  headless::PressKey(b, 'X');
  headless::RunUntilIdle();
  EXPECT_TRUE(second.Of(platform::kWmLButtonDown).empty());
  EXPECT_TRUE(second.Of(platform::kWmKeyDown).empty());
  EXPECT_FALSE(platform::IsWindowEnabled(b));

  platform::SetFocus(a);
  platform::DestroyWindow(a);
  // Destroying the window that has the focus also leaves no focus window.
  EXPECT_EQ(platform::GetFocus(), nullptr);
}

TEST_F(WindowSystem, CaptureTakesThePointerAndTheLeftWindowHearsOfIt) {
  auto& first = NewProcedure();
  auto& second = NewProcedure();
  HWND a = CreateShown(first, {0, 0, 50, 50});
  HWND b = CreateShown(second, {60, 10, 110, 60});

  headless::MouseMove(a, {5, 5});
  headless::MouseMove(b, {5, 5});
  headless::RunUntilIdle();
  // Moving the pointer from a over to b tells a that the pointer left it.
  EXPECT_EQ(first.Of(platform::kWmMouseLeave).size(), 1u);

  // While a holds the capture, pointer input over b goes to a.
  platform::SetCapture(a);
  EXPECT_EQ(platform::GetCapture(), a);
  first.log.clear();
  second.log.clear();
  headless::MouseDown(b, {5, 5});
  headless::RunUntilIdle();
  EXPECT_TRUE(second.log.empty());
  ASSERT_EQ(first.Of(platform::kWmLButtonDown).size(), 1u);
  const Message press = first.Of(platform::kWmLButtonDown)[0];
  // (5,5) in b is (65,15) on the screen, (65,15) in a.
  EXPECT_EQ(platform::LParamX(press.lParam), 65);
  EXPECT_EQ(platform::LParamY(press.lParam), 15);
  // The button state in wParam includes the left button while it is down.
  EXPECT_EQ(press.wParam & platform::kMkLButton, platform::kMkLButton);

  platform::ReleaseCapture();
  EXPECT_EQ(platform::GetCapture(), nullptr);
  // Releasing the capture tells the window that held it.
  ASSERT_EQ(first.Of(platform::kWmCaptureChanged).size(), 1u);
  headless::MouseUp(b, {5, 5});
  headless::RunUntilIdle();
  // Without the capture, the release goes to b, where the pointer is.
  EXPECT_EQ(second.Of(platform::kWmLButtonUp).size(), 1u);

  headless::DoubleClick(b, {1, 1});
  headless::RunUntilIdle();
  // The first up comes from the release above, since this log was not cleared; the double click
  // then gives down, up, double-click, up, with its second press reported as a double-click
  // instead of a down.
  EXPECT_EQ(second.Sequence(
                {platform::kWmLButtonDown, platform::kWmLButtonUp, platform::kWmLButtonDblClk}),
            (std::vector<uint32_t>{platform::kWmLButtonUp, platform::kWmLButtonDown,
                                   platform::kWmLButtonUp, platform::kWmLButtonDblClk,
                                   platform::kWmLButtonUp}));
}

TEST_F(WindowSystem, AWaitingLoopWakesForATimerWhenTheClockMoves) {
  auto& procedure = NewProcedure();
  HWND window = Create(procedure);
  ASSERT_TRUE(platform::SetTimer(window, 2, 50));
  const int loopThread = platform::CurrentThreadId();
  // The mover waits until the loop thread blocks in GetMessage, moves the clock to the timer's due
  // time and wakes every waiting queue, and the blocked GetMessage then returns the timer.
  std::thread mover([=] {
    WaitUntilSleeping(loopThread);
    platform::AdvanceWindowClock(50);
    platform::ThreadQueue::WakeAll();
  });
  Message message;
  ASSERT_TRUE(platform::GetMessage(message));
  mover.join();
  EXPECT_EQ(message.message, platform::kWmTimer);
  EXPECT_EQ(message.wParam, 2u);
}

TEST_F(WindowSystem, ClipboardAndWorkAreaComeFromTheHeadlessScreen) {
  // Choosing the headless backend again with a screen size starts a fresh headless screen, whose
  // clipboard is empty.
  platform::SetClipboardText(L"C:\\Vaelquist");
  EXPECT_EQ(platform::GetClipboardText(), L"C:\\Vaelquist");
  ASSERT_TRUE(platform::UseHeadlessWindows({800, 600}));
  EXPECT_EQ(platform::GetClipboardText(), L"");
  // The work area equals the whole 800 x 600 screen.
  EXPECT_EQ(platform::GetWorkArea(nullptr), (Rect{0, 0, 800, 600}));
}

// A top-level window whose caption is the band y < 10 and whose borders are 3 pixels wide,
// with a nowhere spot at client 20,20.
class FramedProcedure : public RecordingProcedure {
 public:
  FramedProcedure() {
    onMessage = [](HWND window, uint32_t message, uintptr_t,
                   intptr_t lParam) -> std::optional<intptr_t> {
      if (message != platform::kWmNcHitTest)
        return std::nullopt;
      // The hit-test point comes in screen coordinates; subtracting the window's origin gives
      // window-relative x and y.
      const Rect rect = platform::GetWindowRect(window);
      const int x = platform::LParamX(lParam) - rect.left;
      const int y = platform::LParamY(lParam) - rect.top;
      // The checks run in order, so the nowhere spot comes before all the others, and the corner
      // comes before the left border and the caption.
      if (x == 20 && y == 20)
        return platform::kHtNowhere;
      // For a 100 x 60 window the corner is x >= 97 and y >= 57.
      if (x >= rect.Width() - 3 && y >= rect.Height() - 3)
        return platform::kHtBottomRight;
      if (x < 3)
        return platform::kHtLeft;
      if (y < 10)
        return platform::kHtCaption;
      return platform::kHtClient;
    };
  }
};

TEST_F(WindowSystem, APressIsHitTestedAndTheCaptionOrABorderDragsTheWindow) {
  auto& procedure = NewProcedure<FramedProcedure>();
  HWND window = CreateShown(procedure, {100, 100, 200, 160});
  procedure.log.clear();

  // In the client area the press arrives as before, after the hit test at the screen point.
  headless::Click(window, {50, 30});
  headless::RunUntilIdle();
  ASSERT_EQ(procedure.Of(platform::kWmNcHitTest).size(), 2u);  // the move and the press
  // Client point 50,30 plus the origin 100,100 gives the screen point 150,130.
  EXPECT_EQ(procedure.Of(platform::kWmNcHitTest)[1].lParam, platform::MakeLParam(150, 130));
  EXPECT_EQ(procedure.Of(platform::kWmLButtonDown).size(), 1u);
  EXPECT_EQ(procedure.Of(platform::kWmLButtonDown)[0].lParam, platform::MakeLParam(50, 30));

  // On the caption: the window follows the pointer until the button is up, and the press,
  // the moves and the release never reach it as pointer messages.
  procedure.log.clear();
  headless::MouseDown(window, {40, 5});
  headless::MouseMove(window, {60, 15});
  headless::MouseMove(window, {10, 0});  // 30 left and 5 up of the press
  headless::MouseUp(window, {10, 0});
  headless::RunUntilIdle();
  // The window moved by the pointer's offset from the press, -30,-5: 100,100 - 200,160 became
  // 70,95 - 170,155.
  EXPECT_EQ(platform::GetWindowRect(window), (Rect{70, 95, 170, 155}));
  EXPECT_TRUE(procedure.Of(platform::kWmLButtonDown).empty());
  EXPECT_TRUE(procedure.Of(platform::kWmMouseMove).empty());
  EXPECT_TRUE(procedure.Of(platform::kWmLButtonUp).empty());
  EXPECT_EQ(procedure.Sequence({platform::kWmEnterSizeMove, platform::kWmExitSizeMove}),
            (std::vector<uint32_t>{platform::kWmEnterSizeMove, platform::kWmExitSizeMove}));
  // The drag moves the window with kWmMove messages and never resizes it.
  EXPECT_EQ(procedure.Of(platform::kWmMove).size(), 3u);
  EXPECT_TRUE(procedure.Of(platform::kWmSize).empty());

  // The bottom-right corner resizes; a move over it shows the sizing cursor and counts as
  // leaving the client area.
  procedure.log.clear();
  // In the 100 x 60 window, 99,59 lies in the bottom-right corner band.
  headless::MouseMove(window, {99, 59});
  headless::RunUntilIdle();
  EXPECT_EQ(headless::CurrentCursor(window), platform::Cursor::kSizeNWSE);
  EXPECT_TRUE(procedure.Of(platform::kWmMouseMove).empty());
  EXPECT_EQ(procedure.Of(platform::kWmMouseLeave).size(), 1u);
  headless::MouseDown(window, {99, 59});
  // Moving the pointer +10,-5 from the press widens the window by 10 and shortens it by 5 while
  // the top-left stays put: 70,95 - 180,150.
  headless::MouseMove(window, {109, 54});
  headless::MouseUp(window, {109, 54});
  headless::RunUntilIdle();
  EXPECT_EQ(platform::GetWindowRect(window), (Rect{70, 95, 180, 150}));
  ASSERT_EQ(procedure.Of(platform::kWmSize).size(), 1u);
  // The single size message carries the new client size 110 x 55.
  EXPECT_EQ(procedure.Of(platform::kWmSize)[0].lParam, platform::MakeLParam(110, 55));

  // Back in the client area the arrow returns; a press "nowhere" counts as a client press
  // (procedures that leave the hit test alone answer 0).
  procedure.log.clear();
  headless::Click(window, {20, 20});
  headless::RunUntilIdle();
  // Over the client area the arrow replaces the sizing cursor shown over the corner.
  EXPECT_EQ(headless::CurrentCursor(window), platform::Cursor::kArrow);
  ASSERT_EQ(procedure.Of(platform::kWmLButtonDown).size(), 1u);
  EXPECT_EQ(procedure.Of(platform::kWmLButtonDown)[0].lParam, platform::MakeLParam(20, 20));
}

TEST_F(WindowSystem, ADragEndsWithItsWindowAndCaptureAndPopupsSkipTheHitTest) {
  auto& procedure = NewProcedure<FramedProcedure>();
  HWND window = CreateShown(procedure, {0, 0, 100, 60});
  // A press on the caption starts a drag, and hiding the window ends it, so the later move arrives
  // as a pointer move and the rectangle stays put.
  headless::MouseDown(window, {40, 5});
  headless::RunUntilIdle();
  platform::ShowWindow(window, false, false);  // hiding ends the drag
  platform::ShowWindow(window, true, false);
  procedure.log.clear();
  headless::MouseMove(window, {50, 30});
  headless::RunUntilIdle();
  EXPECT_EQ(procedure.Of(platform::kWmMouseMove).size(), 1u);
  EXPECT_EQ(platform::GetWindowRect(window), (Rect{0, 0, 100, 60}));
  headless::MouseUp(window, {50, 30});

  // While a window has the capture, a press on its caption is a plain press.
  platform::SetCapture(window);
  procedure.log.clear();
  headless::Click(window, {40, 5});
  headless::RunUntilIdle();
  EXPECT_TRUE(procedure.Of(platform::kWmNcHitTest).empty());
  EXPECT_EQ(procedure.Of(platform::kWmLButtonDown).size(), 1u);
  platform::ReleaseCapture();

  auto& popupProcedure = NewProcedure<FramedProcedure>();
  // Pop-ups are not hit-tested, so a press in the caption band of a pop-up arrives as a plain
  // press.
  HWND popup = Create(popupProcedure, {0, 0, 50, 50}, window, platform::WindowKind::kPopup);
  platform::ShowWindow(popup, true, false);
  headless::Click(popup, {40, 5});
  headless::RunUntilIdle();
  EXPECT_TRUE(popupProcedure.Of(platform::kWmNcHitTest).empty());
  EXPECT_EQ(popupProcedure.Of(platform::kWmLButtonDown).size(), 1u);
}

TEST_F(WindowSystem, MinimiseMaximiseAndRestoreKeepTheRectangleAndTellTheWindow) {
  // An 800 x 600 screen gives the maximised window a known size.
  ASSERT_TRUE(platform::UseHeadlessWindows({800, 600}));
  auto& procedure = NewProcedure<FillingProcedure>();
  HWND window = CreateShown(procedure, {100, 50, 300, 200});
  procedure.log.clear();

  // The procedure leaves system commands to DefWindowProc, which maximises the window and sends a
  // size message.
  platform::SendMessage(window, platform::kWmSysCommand, platform::kScMaximize, 0);
  EXPECT_TRUE(platform::IsZoomed(window));
  EXPECT_EQ(platform::GetWindowRect(window), (Rect{0, 0, 800, 600}));
  ASSERT_EQ(procedure.Of(platform::kWmSize).size(), 1u);
  EXPECT_EQ(procedure.Of(platform::kWmSize)[0].wParam, platform::kSizeMaximized);
  EXPECT_EQ(procedure.Of(platform::kWmSize)[0].lParam, platform::MakeLParam(800, 600));

  // Minimised: not painted, no input, and restored to the maximised state.
  procedure.log.clear();
  platform::SendMessage(window, platform::kWmSysCommand, platform::kScMinimize, 0);
  EXPECT_TRUE(platform::IsIconic(window));
  // While minimised, the window no longer reports itself as zoomed.
  EXPECT_FALSE(platform::IsZoomed(window));
  ASSERT_EQ(procedure.Of(platform::kWmSize).size(), 1u);
  EXPECT_EQ(procedure.Of(platform::kWmSize)[0].wParam, platform::kSizeMinimized);
  platform::InvalidateRect(window, nullptr);
  headless::Click(window, {5, 5});
  headless::RunUntilIdle();
  EXPECT_TRUE(procedure.Of(platform::kWmPaint).empty());
  EXPECT_TRUE(procedure.Of(platform::kWmLButtonDown).empty());

  // Restoring from minimised returns the window to the maximised state it had before.
  platform::RestoreWindow(window);
  EXPECT_FALSE(platform::IsIconic(window));
  EXPECT_TRUE(platform::IsZoomed(window));
  headless::RunUntilIdle();
  EXPECT_EQ(procedure.Of(platform::kWmPaint).size(), 1u);
  EXPECT_EQ(procedure.Of(platform::kWmSize).back().wParam, platform::kSizeMaximized);

  procedure.log.clear();
  // Restoring from maximised brings back the first rectangle 100,50 - 300,200, which is 200 x 150.
  platform::SendMessage(window, platform::kWmSysCommand, platform::kScRestore, 0);
  EXPECT_FALSE(platform::IsZoomed(window));
  EXPECT_EQ(platform::GetWindowRect(window), (Rect{100, 50, 300, 200}));
  ASSERT_EQ(procedure.Of(platform::kWmSize).size(), 1u);
  EXPECT_EQ(procedure.Of(platform::kWmSize)[0].wParam, platform::kSizeRestored);
  EXPECT_EQ(procedure.Of(platform::kWmSize)[0].lParam, platform::MakeLParam(200, 150));
}

TEST_F(WindowSystem, TheRegionClipsWhatThePresentedFrameShows) {
  auto& procedure = NewProcedure<FillingProcedure>();
  HWND window = CreateShown(procedure, {0, 0, 40, 30});
  EXPECT_EQ(platform::GetWindowRegion(window), std::nullopt);
  // The region is one pixel larger than the 40 x 30 window on the right and bottom because the
  // region leaves out its right and bottom edges; its corners are 16 x 16.
  const auto region = platform::WindowRegion::RoundRect({0, 0, 41, 31}, {16, 16});
  platform::SetWindowRegion(window, region);
  EXPECT_EQ(platform::GetWindowRegion(window), region);
  platform::SurfacePtr frame = headless::PresentedFrame(window);
  ASSERT_NE(frame, nullptr);
  // Reads the top byte of a native 32-bit pixel, which is the alpha in cairo's ARGB32 format.
  auto alpha = [&](int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(frame.get()) + y * cairo_image_surface_get_stride(frame.get());
    return reinterpret_cast<const uint32_t*>(row)[x] >> 24;
  };
  // The corner pixels fall outside the rounded corners and are transparent, while the middles of
  // the edges and the centre are opaque.
  EXPECT_EQ(alpha(0, 0), 0u);
  EXPECT_EQ(alpha(39, 29), 0u);
  EXPECT_EQ(alpha(20, 0), 255u);
  EXPECT_EQ(alpha(20, 15), 255u);
  EXPECT_EQ(alpha(39, 15), 255u);

  platform::SetWindowRegion(window, std::nullopt);
  frame = headless::PresentedFrame(window);
  // Without a region the corner shows the red fill again.
  EXPECT_EQ(PixelAt(frame.get(), 0, 0), 0xFF0000u);
}

TEST_F(WindowSystem, AShadowWindowShowsAWholeAlphaSurfaceAndLetsThePointerThrough) {
  // The headless screen starts without a compositor; this test turns one on.
  EXPECT_FALSE(platform::HasCompositor());
  headless::SetCompositor(true);
  EXPECT_TRUE(platform::HasCompositor());

  auto& parentProcedure = NewProcedure();
  auto& shadowProcedure = NewProcedure();
  HWND parent = CreateShown(parentProcedure, {50, 50, 90, 80});
  // The shadow's rectangle 45,45 - 97,87 is 52 x 42, the size its surface must have.
  HWND shadow = Create(shadowProcedure, {45, 45, 97, 87}, parent, platform::WindowKind::kShadow);
  platform::ShowWindow(shadow, true, true);
  EXPECT_EQ(platform::GetFocus(), nullptr) << "a shadow never takes the focus";

  // A 52 x 42 surface painted black at half opacity.
  platform::SurfacePtr pixels(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 52, 42));
  cairo_t* cr = cairo_create(pixels.get());
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_paint(cr);
  cairo_destroy(cr);
  ASSERT_TRUE(platform::UpdateLayeredWindow(shadow, pixels.get()));
  platform::SurfacePtr frame = headless::PresentedFrame(shadow);
  ASSERT_NE(frame, nullptr);
  // On a little-endian machine byte 3 of the first pixel is its alpha, and half of 255 becomes
  // 128.
  EXPECT_EQ(cairo_image_surface_get_data(frame.get())[3], 128);  // alpha of pixel 0,0
  EXPECT_EQ(headless::LastPresentedArea(shadow), (Rect{0, 0, 52, 42}));

  platform::SurfacePtr wrongSize(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10));
  // A surface of the wrong size is refused, and so is the same surface for a window that is not a
  // shadow.
  EXPECT_FALSE(platform::UpdateLayeredWindow(shadow, wrongSize.get()));
  EXPECT_FALSE(platform::UpdateLayeredWindow(parent, pixels.get()));

  // The click passes through the shadow: it gets neither a press nor a hit test.
  headless::Click(shadow, {3, 3});
  headless::RunUntilIdle();
  EXPECT_TRUE(shadowProcedure.Of(platform::kWmLButtonDown).empty());
  EXPECT_TRUE(shadowProcedure.Of(platform::kWmNcHitTest).empty());
}

TEST_F(WindowSystem, OtherProgramsReachAWindowOnlyWithTheMessagesItAllows) {
  auto& procedure = NewProcedure();
  HWND window = CreateShown(procedure);
  procedure.log.clear();
  // Before the window allows it, an external message is dropped.
  headless::PostExternalMessage(window, platform::kWmInstallerActivate, 1, 2);
  headless::RunUntilIdle();
  EXPECT_TRUE(procedure.Of(platform::kWmInstallerActivate).empty()) << "not allowed yet";

  platform::AllowExternalMessage(window, platform::kWmInstallerActivate);
  // Of the four external messages only the allowed one arrives; kWmClose is dropped too, so the
  // window survives.
  for (uint32_t message : {platform::kWmClose, platform::kWmApp + 1, platform::kWmKeyDown,
                           platform::kWmInstallerActivate})
    headless::PostExternalMessage(window, message, 0xFFFFFFFF, 0x80000000);
  headless::RunUntilIdle();
  EXPECT_TRUE(platform::IsWindow(window));
  ASSERT_EQ(procedure.log.size(), 1u);
  EXPECT_EQ(procedure.log[0].message, platform::kWmInstallerActivate);
  // The full wParam and lParam values pass through unchanged.
  EXPECT_EQ(procedure.log[0].wParam, 0xFFFFFFFFu);
  EXPECT_EQ(procedure.log[0].lParam, 0x80000000);
}

TEST_F(WindowSystem, IconsAndTheScreenSizeWithoutADisplay) {
  auto& procedure = NewProcedure();
  HWND window = Create(procedure);
  EXPECT_EQ(headless::WindowIcon(window), std::nullopt);
  // A 2 x 1 icon needs exactly two ARGB pixels.
  platform::IconImage icon{2, 1, {0xFF112233, 0x80FFFFFF}};
  platform::SetWindowIcon(window, icon);
  ASSERT_TRUE(headless::WindowIcon(window));
  EXPECT_EQ(headless::WindowIcon(window)->argb, icon.argb);
  // A 3 x 3 icon needs nine pixels; with only two it is refused, and the earlier icon stays.
  platform::SetWindowIcon(window, {3, 3, {1, 2}});  // too few pixels: refused
  EXPECT_EQ(headless::WindowIcon(window)->width, 2);
  // The test program embeds no icon.
  EXPECT_TRUE(platform::LoadIconResource(145).empty());

  // Without a display the primary screen size is reported as 0 x 0.
  const platform::ScreenSize screen = platform::PrimaryScreenSize();
  EXPECT_EQ(screen.width, 0);
  EXPECT_EQ(screen.height, 0);
}

}  // namespace
