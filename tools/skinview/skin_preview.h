// A skin built into a headless window: the previewer's window, its builder
// callback (the installer's own "SequenceLabel" and "SequenceButton") and the control
// tree's listing.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/window_system.h"
#include "skin/core/skin_manager.h"
#include "skin/core/skin_types.h"
#include "skin/window/manager_wnd.h"

namespace SkinView {

enum class SelectResult { kSelected, kUnknownName, kBadIndex };

// Shows page `index` of the tab layout or combo box named `name` of `manager`'s tree.
SelectResult SelectPage(SkinUI::CSkinManagerUI& manager, std::wstring_view name, int index);

class CSkinPreview : public SkinUI::IDialogBuilderCallback {
 public:
  // Needs the headless window system chosen.
  CSkinPreview();
  CSkinPreview(const CSkinPreview&) = delete;
  CSkinPreview& operator=(const CSkinPreview&) = delete;

  // Builds `skin` into the window, sized by the skin's "size". On failure `error` tells why.
  bool Build(std::wstring_view skin, std::wstring& error);
  // Shows page `index` of the tab layout or combo box named `name`.
  SelectResult Select(std::wstring_view name, int index);
  // Lays out and paints whatever is pending.
  void Paint();
  bool WritePng(const std::string& path) const;
  // One line per control in tree order: indent, class, name, item rectangle, visibility.
  void WriteTree(std::ostream& out) const;

  HWND window() const { return window_.GetHWND(); }
  SkinUI::CSkinManagerUI& manager() { return window_.GetManager(); }
  const SkinUI::CSkinManagerUI& manager() const { return window_.GetManager(); }

  std::unique_ptr<SkinUI::CControlUI> CreateControl(std::wstring_view element) override;

 private:
  SkinUI::CManagerWnd window_;
};

}  // namespace SkinView
