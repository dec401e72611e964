// CSkinFrame: a skinned window whose skin location and class name are given to the
// constructor, with a drop shadow when its skin asks for one (the window attributes
// "showshadow", "shadowimage", "shadowcorner", "shadowholeoffset", "shadowsize",
// "shadowsharpness", "shadowdarkness", "shadowposition", "shadowcolor"). Escape never
// closes it.
//
// The windows of the installer derive from it and call CSkinFrame::InitWindow first in
// their own InitWindow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "skin/window/window_impl_base.h"
#include "skin/window/wnd_shadow.h"

namespace SkinUI {

class CSkinFrame : public WindowImplBase {
 public:
  CSkinFrame(int resourceType, int resourceId, std::wstring skinFolder, std::wstring skinFile,
             std::wstring className);
  ~CSkinFrame() override;

  void InitWindow() override;
  // Escape key-downs are swallowed, unless the focused control uses Escape itself (an open
  // drop-down list closes on it).
  intptr_t MessageHandler(uint32_t message, uintptr_t wParam, intptr_t lParam,
                          bool& handled) override;

  const CWndShadow& GetShadow() const { return shadow_; }

 protected:
  std::wstring GetWindowClassName() const override { return className_; }
  std::wstring GetSkinFolder() override { return skinFolder_; }
  std::wstring GetSkinFile() override { return skinFile_; }
  int GetResourceType() const override { return resourceType_; }
  int GetResourceId() const override { return resourceId_; }
  // The shadow hears every message of the window first.
  intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  void CreateShadow();
  bool FocusTakesEscape() const;

  int resourceType_;
  int resourceId_;
  std::wstring skinFolder_;
  std::wstring skinFile_;
  std::wstring className_;
  CWndShadow shadow_;
};

}  // namespace SkinUI
