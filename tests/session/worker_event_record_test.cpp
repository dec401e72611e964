// Stage reports on their way from the pipeline's workers to the window.
#include "session/worker_event_record.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/window_system.h"

namespace {

// A window that adopts every record it is sent.
class RecordWindow : public platform::WindowProcedure {
 public:
  // Creates a 10 by 10 window that sends its messages to HandleMessage; records_ is only a
  // reference, so the records must outlive every message this window handles.
  explicit RecordWindow(WorkerEventRecords& records) : records_(records) {
    platform::WindowOptions options;
    options.rect = {0, 0, 10, 10};
    window_ = platform::CreateWindow(this, options);
  }
  ~RecordWindow() override { Destroy(); }
  // Clearing window_ after destroying makes a second call do nothing, such as the destructor's
  // call after an explicit Destroy.
  void Destroy() {
    if (window_ != nullptr)
      platform::DestroyWindow(window_);
    window_ = nullptr;
  }
  HWND Handle() const { return window_; }

  std::vector<WorkerEventRecord> received;
  int foreign = 0;  // messages that carried none of the records

 private:
  intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    if (message != WM_WORKER_EVENT)
      return platform::DefWindowProc(window, message, wParam, lParam);
    // Adopt hands back ownership only for an lParam these records posted; the record is copied
    // into received and freed when the pointer leaves scope. Anything else, a null lParam
    // included, counts as foreign.
    if (std::unique_ptr<WorkerEventRecord> record = records_.Adopt(lParam))
      received.push_back(*record);
    else
      ++foreign;
    return 0;
  }

  WorkerEventRecords& records_;
  HWND window_ = nullptr;
};

TEST(WorkerEventRecords, ReportsFromWorkersArriveInOrderOnTheWindowsThread) {
  ASSERT_TRUE(platform::UseHeadlessWindows());
  WorkerEventRecords records;
  RecordWindow window(records);
  // All 100 reports are posted from another thread, each carrying its index in value and text, so
  // their order can be checked afterwards.
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      EXPECT_TRUE(records.Post(window.Handle(), 2002, i / 100.0, L"t" + std::to_wstring(i)));
  });
  worker.join();
  // Delivery happens only here, after the join, on the test's own thread, which is the window's
  // thread.
  platform::headless::RunUntilIdle();
  ASSERT_EQ(window.received.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(window.received[i].code, 2002);
    EXPECT_EQ(window.received[i].value, i / 100.0);
    EXPECT_EQ(window.received[i].text, L"t" + std::to_wstring(i));
  }
}

// What the window never takes is freed with the records (the leak checker watches this).
TEST(WorkerEventRecords, NothingIsLostOrLeakedWhenTheWindowGoesFirst) {
  ASSERT_TRUE(platform::UseHeadlessWindows());
  auto records = std::make_unique<WorkerEventRecords>();
  RecordWindow window(*records);
  const HWND handle = window.Handle();
  // This record stays queued: RunUntilIdle below runs after the window is gone, so nothing ever
  // adopts it and only records.reset() frees it.
  EXPECT_TRUE(records->Post(handle, 1001, 1.0, L"queued, never taken"));
  window.Destroy();
  EXPECT_FALSE(records->Post(handle, 1002, 0.5, L"the window is gone"));
  platform::headless::RunUntilIdle();
  EXPECT_TRUE(window.received.empty());
  records.reset();
}

TEST(WorkerEventRecords, AMessageCarryingNoneOfTheRecordsIsRefused) {
  ASSERT_TRUE(platform::UseHeadlessWindows());
  WorkerEventRecords records;
  RecordWindow window(records);
  // A record built here rather than by Post, and a null lParam below, both reach HandleMessage and
  // must be refused, giving a foreign count of 2.
  WorkerEventRecord stranger{2003, 0.0, L""};
  platform::PostMessage(window.Handle(), WM_WORKER_EVENT, 0, reinterpret_cast<intptr_t>(&stranger));
  platform::PostMessage(window.Handle(), WM_WORKER_EVENT, 0, 0);
  platform::headless::RunUntilIdle();
  EXPECT_EQ(window.foreign, 2);
  EXPECT_TRUE(window.received.empty());
}

}  // namespace
