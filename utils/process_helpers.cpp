/*
 * Wraps platform process, account and session queries, and runs a short message pump. PumpMessages
 * takes its loop from ActivePump. A loop installed with SetMessagePump comes first, then the
 * window system's own loop when one exists. With neither, PumpMessages only sleeps.
 */
#include "utils/process_helpers.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/accounts.h"
#include "platform/process_list.h"
#include "platform/window_system.h"

namespace Utils {
namespace {

constexpr std::chrono::milliseconds kPumpTime(100);

// Atomic, so SetMessagePump and PumpMessages may run on different threads. The loop it points to
// is not owned.
std::atomic<MessagePump*> installedPump{nullptr};

// The window system's own loop, used whenever a window system is in use and no other loop
// was installed.
class WindowSystemPump : public MessagePump {
 public:
  bool GetMessage(PumpedMessage& message) override {
    platform::Message next;
    const bool more = platform::GetMessage(next);
    message = {next.window, next.message, next.wParam, next.lParam};
    return more;
  }
  void Dispatch(const PumpedMessage& message) override {
    platform::DispatchMessage({message.window, message.message, message.wParam, message.lParam});
  }
  bool IsWindow(HWND window) override { return platform::IsWindow(window); }
  void PostQuit(int exitCode) override { platform::PostQuitMessage(exitCode); }
};

MessagePump* ActivePump() {
  // It is built on first use and lives for the whole process, so its address stays valid.
  static WindowSystemPump windowSystemPump;
  MessagePump* pump = installedPump.load();
  if (!pump && platform::HasWindowSystem())
    pump = &windowSystemPump;
  return pump;
}

}  // namespace

uint32_t FindProcessByName(const std::wstring& name) {
  return static_cast<uint32_t>(platform::FindProcessIdByName(name));
}

bool IsProcessAdmin() {
  return platform::IsEffectiveRoot();
}

bool IsAdminAccount(const std::wstring& name) {
  return platform::IsAdminUser(name);
}

bool GetConsoleUserName(std::wstring& name) {
  std::optional<std::wstring> user = platform::ActiveConsoleUser();
  if (!user)
    return false;
  name = std::move(*user);
  return true;
}

void SetMessagePump(MessagePump* pump) {
  installedPump.store(pump);
}

bool PumpMessages(HWND window) {
  MessagePump* pump = ActivePump();
  if (!pump) {
    if (window)
      return false;
    std::this_thread::sleep_for(kPumpTime);
    return true;
  }
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    // The window is checked before each fetch, so a destroyed window ends the pump before another
    // wait on GetMessage.
    if (window && !pump->IsWindow(window))
      return false;
    PumpedMessage message;
    if (!pump->GetMessage(message)) {
      // The quit message was consumed here. Posting it again leaves it for the caller's loop.
      pump->PostQuit(static_cast<int>(message.wParam));
      return false;
    }
    pump->Dispatch(message);
    // Time is checked only after a dispatch, so a GetMessage that blocks can stretch a call well
    // past 100 ms.
    if (std::chrono::steady_clock::now() - start > kPumpTime)
      return true;
  }
}

}  // namespace Utils
