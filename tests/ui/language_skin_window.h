// The test skin with the language row (tests/fixtures/skins/language): the installer's main
// window with a language combo box and texts taken from language strings, its
// "language.json", and dialog skins. LanguageSkinWindow opens one of its skins and runs,
// on request, actions from inside a modal loop over it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/window_system.h"
#include "skin/archive/skin_resources.h"
#include "skin/core/control.h"
#include "skin/window/skin_frame.h"
#include "skin/window/window_impl_base.h"
#include "skin/window/window_styles.h"
#include "tests/test_util.h"

namespace test {

// Makes the packed language skin the process's skin archive, as the installer's own is.
inline void UseLanguageSkinArchive() {
  SkinUI::ResetSkinResources();
  const std::string bytes = ReadFile(std::string(QUORVANE_FIXTURES_DIR) + "/language.7z");
  ASSERT_FALSE(bytes.empty());
  SkinUI::SetResourceArchive(bytes.data(), bytes.size());
}

class LanguageSkinWindow : public SkinUI::CSkinFrame {
 public:
  explicit LanguageSkinWindow(std::wstring skinFile = L"MainWnd.xml")
      : CSkinFrame(SkinUI::kResourceZipResource, 147, L"", std::move(skinFile), L"TestMainWnd") {}

  HWND Open() {
    const HWND window = Create(nullptr, L"test", SkinUI::kWsVisible | SkinUI::kWsOverlappedWindow,
                               0, SkinUI::kCwUseDefault, SkinUI::kCwUseDefault,
                               SkinUI::kCwUseDefault, SkinUI::kCwUseDefault);
    platform::headless::RunUntilIdle();
    return window;
  }

  // Runs `action` when the window's message comes out of the queue: from inside the modal
  // loop of a dialog shown right after.
  void Later(std::function<void()> action) {
    actions_.push_back(std::move(action));
    PostMessage(kWmAction, actions_.size() - 1);
  }

  SkinUI::CControlUI* Find(std::wstring_view name) { return GetManager().FindControl(name); }

 protected:
  intptr_t HandleCustomMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                               bool& handled) override {
    if (message != kWmAction || wParam >= actions_.size())
      return CSkinFrame::HandleCustomMessage(message, wParam, lParam, handled);
    handled = true;
    const std::function<void()> action = std::move(actions_[wParam]);
    action();
    return 0;
  }

 private:
  static constexpr uint32_t kWmAction = platform::kWmUser + 41;

  std::vector<std::function<void()>> actions_;
};

}  // namespace test
